// The stretch modes, StretchDIBits' bottom-origin source, the colour
// adjustment and clipping, on tiny bitmaps with exact expected pixels.
#include <gtest/gtest.h>

#include "tests/gdi/gdi_test_util.h"

using namespace gdi_test;

namespace {

using Rows = std::vector<std::vector<std::uint32_t>>;

// A surface DC over a black image of the display's format.
struct Surface {
  // The image must be declared before the DC: members are built in declaration order, and the DC
  // is created from the image's address. Destruction deletes the DC first, while the image still
  // exists.
  QImage image;
  HDC dc;
  Surface(int w, int h) : image(CreateBackingImage(w, h)), dc(CreateSurfaceDC(&image)) {}
  ~Surface() { DeleteDC(dc); }
  Rows Pixels() const { return Colors(image); }
};

// Sets the process-wide display model for one scope. The destructor puts back a default
// DisplayModel, not the previous one, so guards must not be nested. Declare it before any Surface,
// whose image takes the display's format.
struct ModelGuard {
  explicit ModelGuard(const DisplayModel& m) { SetDisplayModel(m); }
  ~ModelGuard() { SetDisplayModel(DisplayModel{}); }
};

// The formats the fill test runs through. The other tests stay on Rgb32, where each channel keeps
// its full 8 bits and exact colours can be compared.
const DisplayModel kModels[] = {DisplayModel::Rgb32(), DisplayModel::Rgb24(), DisplayModel::Rgb16(),
                                DisplayModel::Palette8()};

// Draws the whole of src into a dw x dh surface with one stretch mode and returns the pixels. The
// width comes from the first row, so src must not be empty and its rows must be equally long.
Rows StretchWith(int mode, const Rows& src, int dw, int dh) {
  const int sw = static_cast<int>(src[0].size()), sh = static_cast<int>(src.size());
  Dib24 dib(sw, src);
  Surface s(dw, dh);
  SetStretchBltMode(s.dc, mode);
  // The call returns the number of source scan lines, so the result is compared with sh and not
  // with the destination height dh.
  EXPECT_EQ(StretchDIBits(s.dc, 0, 0, dw, dh, 0, 0, sw, sh, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY), sh);
  return s.Pixels();
}

TEST(StretchModes, ShrinkingKeepsOrDropsThinLines) {
  ModelGuard guard(DisplayModel::Rgb32());
  const Rows blackLine = {{W, K, W, W}};  // a 1-pixel black line on white
  const Rows whiteLine = {{K, W, K, K}};
  const Rows blackRow = {{W, W}, {K, K}, {W, W}, {W, W}};
  // Shrinking 4 to 2 makes the groups {0, 1} and {2, 3}. For W K W W, BLACKONWHITE ANDs each group
  // (K, W), WHITEONBLACK ORs it (W, W), COLORONCOLOR keeps the first pixel (W, W) and HALFTONE
  // averages, 127.5 rounding up to 0x80. In the uneven 3 to 2 case, (0 + 75) / 1.5 is 50, 0x32,
  // and (255 + 75) / 1.5 is 220, 0xDC.
  struct Case {
    int mode;
    Rows src;
    int dw, dh;
    Rows expected;
  } cases[] = {
      {BLACKONWHITE, blackLine, 2, 1, {{K, W}}},
      {COLORONCOLOR, blackLine, 2, 1, {{W, W}}},
      {WHITEONBLACK, blackLine, 2, 1, {{W, W}}},
      {WHITEONBLACK, whiteLine, 2, 1, {{W, K}}},
      {COLORONCOLOR, whiteLine, 2, 1, {{K, K}}},
      {BLACKONWHITE, whiteLine, 2, 1, {{K, K}}},
      {HALFTONE, blackLine, 2, 1, {{0x808080, W}}},
      {BLACKONWHITE, blackRow, 2, 2, {{K, K}, {W, W}}},
      {COLORONCOLOR, blackRow, 2, 2, {{W, W}, {W, W}}},
      {HALFTONE, blackRow, 1, 2, {{0x808080}, {W}}},
      // 3 -> 2: heads 0 and 1; the second group is pixels 1 and 2.
      {BLACKONWHITE, {{W, W, K}}, 2, 1, {{W, K}}},
      // Area average over uneven coverage: 3 -> 2 gives (a + b/2) / 1.5.
      {HALFTONE, {{0x000000, 0x969696, 0xFFFFFF}}, 2, 1, {{0x323232, 0xDCDCDC}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StretchWith(c.mode, c.src, c.dw, c.dh), c.expected) << "mode " << c.mode << " to " << c.dw << "x" << c.dh;
  }
}

// 8-bit DIBs (the palette displays' pictures) go through their colour table
// in every mode.
TEST(StretchModes, EightBitDibsShrinkThroughTheirColourTable) {
  ModelGuard guard(DisplayModel::Rgb32());
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, 4, 1, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  // Index 0 is white and index 1 black, so working on raw indices instead of colours would show: 0
  // AND 1 is 0, which is white, where BLACKONWHITE has to give black.
  info.bmiColors[0] = RGBQUAD{255, 255, 255, 0};
  info.bmiColors[1] = RGBQUAD{0, 0, 0, 0};
  // Four 8-bit pixels fill exactly one 4-byte aligned scan line, so the row needs no padding.
  const std::uint8_t bits[4] = {0, 1, 0, 0};  // white, black, white, white
  struct Case {
    int mode;
    std::vector<std::uint32_t> expected;
  } cases[] = {{BLACKONWHITE, {K, W}}, {WHITEONBLACK, {W, W}}, {COLORONCOLOR, {W, W}}, {HALFTONE, {0x808080, W}}};
  for (const Case& c : cases) {
    Surface s(2, 1);
    SetStretchBltMode(s.dc, c.mode);
    StretchDIBits(s.dc, 0, 0, 2, 1, 0, 0, 4, 1, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(s.Pixels()[0], c.expected) << c.mode;
  }
}

TEST(StretchModes, EnlargingReplicatesOrInterpolates) {
  ModelGuard guard(DisplayModel::Rgb32());
  for (int mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR}) {
    EXPECT_EQ(StretchWith(mode, {{K, W}}, 4, 1), (Rows{{K, K, W, W}})) << mode;
    // Growing 2 to 3 takes source row y * 2 / 3 rounded down, which is 0, 0, 1. Sampling at pixel
    // centres would put the middle row on the boundary between the two.
    EXPECT_EQ(StretchWith(mode, {{K}, {W}}, 1, 3), (Rows{{K}, {K}, {W}})) << mode;
  }
  // Between pixel centres; the outer halves repeat the edge pixels.
  EXPECT_EQ(StretchWith(HALFTONE, {{K, W}}, 4, 1), (Rows{{K, 0x404040, 0xBFBFBF, W}}));
  // Destination centres fall at 0.25, 0.75, 1.25 and 1.75, source centres at 0.5 and 1.5. At 0.75
  // white weighs a quarter, 63.75 or 0x40; at 1.25 it weighs three quarters, 191.25 or 0xBF.
  EXPECT_EQ(StretchWith(HALFTONE, {{K}, {W}}, 1, 4), (Rows{{K}, {0x404040}, {0xBFBFBF}, {W}}));
}

TEST(StretchModes, HalftoneKeepsGreyGreyAndFlatAreasFlat) {
  ModelGuard guard(DisplayModel::Rgb32());
  Rows greys;
  for (int y = 0; y < 5; ++y) {
    greys.emplace_back();
    // Multiplying by 0x010101 copies one value into all three channels, so the source is pure grey
    // and any tint in the result comes from channels being rounded differently.
    for (int x = 0; x < 7; ++x) greys.back().push_back(0x010101u * static_cast<std::uint32_t>((x * 37 + y * 11) % 256));
  }
  // From 7 x 5 these sizes shrink both axes, enlarge both, leave the width alone while shrinking
  // the height, and shrink one axis while enlarging the other.
  for (auto [dw, dh] : {std::pair{3, 2}, std::pair{11, 9}, std::pair{7, 2}, std::pair{2, 8}}) {
    for (const auto& row : StretchWith(HALFTONE, greys, dw, dh))
      for (std::uint32_t c : row)
        EXPECT_TRUE((c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == (c >> 16)) << std::hex << c;
  }
  // Far shrinks spread their rounding over many small weights.
  Rows stripes(2);
  // Row 0 alternates black and white, row 1 is one flat colour. The height stays 2, so the rows
  // must not mix, and each result pixel averages 3000 columns.
  for (int x = 0; x < 3000; ++x) {
    stripes[0].push_back(x % 2 ? W : K);
    stripes[1].push_back(0x3C7BE1);
  }
  const auto tiny = StretchWith(HALFTONE, stripes, 1, 2);
  // The flat row must come back exactly: if the 3000 rounded weights did not add up to the whole,
  // the colour would drift. The striped row averages 127.5, so a tolerance of 1 is allowed there.
  EXPECT_EQ(tiny[1][0], 0x3C7BE1u);
  EXPECT_NEAR(static_cast<int>(tiny[0][0] & 0xFF), 128, 1);
  const Rows flat(6, std::vector<std::uint32_t>(9, 0x3C7BE1));
  for (auto [dw, dh] : {std::pair{4, 5}, std::pair{1, 1}, std::pair{13, 17}})
    EXPECT_EQ(StretchWith(HALFTONE, flat, dw, dh),
              Rows(static_cast<std::size_t>(dh), std::vector<std::uint32_t>(static_cast<std::size_t>(dw), 0x3C7BE1)));
}

// The source rectangle of StretchDIBits is addressed from the bottom row:
// rows 0..3 top first hold 0x10..0x40; ySrc 1 with height 2 is rows 1 and 2.
TEST(StretchDIBits, SourceYCountsFromTheBottom) {
  ModelGuard guard(DisplayModel::Rgb32());
  Dib24 dib(2, {{0x10, 0x11}, {0x20, 0x21}, {0x30, 0x31}, {0x40, 0x41}});
  Surface s(2, 2);
  SetStretchBltMode(s.dc, COLORONCOLOR);
  StretchDIBits(s.dc, 0, 0, 2, 2, 0, 1, 2, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(s.Pixels(), (Rows{{0x20, 0x21}, {0x30, 0x31}}));
  // Takes the right column of the two bottom rows, 0x31 and 0x41, into destination column 0.
  // Column 1 still holds 0x21 and 0x31 from the call before.
  StretchDIBits(s.dc, 0, 0, 1, 2, 1, 0, 1, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(s.Pixels(), (Rows{{0x31, 0x21}, {0x41, 0x31}}));
  // A source rectangle hanging over the DIB's top and left edges: only the
  // destination pixels with a source are drawn.
  Surface hang(2, 2);
  // Columns -1 and 0 and, from the bottom, rows 3 and 4 are asked for. Only column 0 of row 3, the
  // DIB's top row, exists, and it lands in the lower right pixel.
  StretchDIBits(hang.dc, 0, 0, 2, 2, -1, 3, 2, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(hang.Pixels(), (Rows{{K, K}, {K, 0x10}}));
  // SetDIBitsToDevice: the whole picture one to one, and scan lines 1..2 only.
  Surface t(2, 4);
  SetDIBitsToDevice(t.dc, 0, 0, 2, 4, 0, 0, 0, 4, dib.bits.data(), &dib.info, DIB_RGB_COLORS);
  EXPECT_EQ(t.Pixels(), (Rows{{0x10, 0x11}, {0x20, 0x21}, {0x30, 0x31}, {0x40, 0x41}}));
  Surface u(2, 4);
  // Two 24-bit pixels take 6 bytes, padded to 8 per scan line, so this points at the second line
  // from the bottom. SetDIBitsToDevice expects its bits to begin at the start scan, not at scan 0.
  const std::uint8_t* scan1 = dib.bits.data() + 8;
  SetDIBitsToDevice(u.dc, 0, 0, 2, 4, 0, 0, 1, 2, scan1, &dib.info, DIB_RGB_COLORS);
  EXPECT_EQ(u.Pixels(), (Rows{{K, K}, {0x20, 0x21}, {0x30, 0x31}, {K, K}}));
}

// Halftone one to one, so only the adjustment changes the pixels.
Rows Adjusted(const Rows& src, void (*set)(COLORADJUSTMENT&, SHORT), SHORT value) {
  const int w = static_cast<int>(src[0].size()), h = static_cast<int>(src.size());
  Dib24 dib(w, src);
  Surface s(w, h);
  COLORADJUSTMENT ca;
  // Reading the current values first fills the whole structure, so the setter changes a single
  // field and the others keep their defaults.
  GetColorAdjustment(s.dc, &ca);
  set(ca, value);
  EXPECT_TRUE(SetColorAdjustment(s.dc, &ca));
  SetStretchBltMode(s.dc, HALFTONE);
  StretchDIBits(s.dc, 0, 0, w, h, 0, 0, w, h, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
  return s.Pixels();
}

// No mask is needed for red because the top byte of these colours is zero. The channel helpers
// return signed ints so that differences such as red minus blue can be compared even when
// negative.
int R(std::uint32_t c) { return static_cast<int>(c >> 16); }
int G(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int B(std::uint32_t c) { return static_cast<int>(c & 0xFF); }

TEST(ColorAdjustment, DefaultsAndZeroIsTheIdentity) {
  ModelGuard guard(DisplayModel::Rgb32());
  HDC dc = CreateCompatibleDC(nullptr);
  COLORADJUSTMENT ca;
  ASSERT_TRUE(GetColorAdjustment(dc, &ca));
  // Twelve 16-bit fields make 24 bytes.
  EXPECT_EQ(ca.caSize, 24);
  EXPECT_EQ(ca.caFlags, 0);
  EXPECT_EQ(ca.caIlluminantIndex, 0);
  EXPECT_EQ(ca.caRedGamma, 10000);
  EXPECT_EQ(ca.caGreenGamma, 10000);
  EXPECT_EQ(ca.caBlueGamma, 10000);
  EXPECT_EQ(ca.caReferenceBlack, 0);
  EXPECT_EQ(ca.caReferenceWhite, 10000);
  // The OR of the four signed values is zero only if each of them is zero.
  EXPECT_EQ(ca.caContrast | ca.caBrightness | ca.caColorfulness | ca.caRedGreenTint, 0);
  EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
  DeleteDC(dc);
  const Rows colours = {{0x000000, 0x123456, 0x808080, 0xFF0000}, {0xC08040, 0x00FF7F, 0xFFFFFF, 0x0A0B0C}};
  EXPECT_EQ(Adjusted(
                colours, [](COLORADJUSTMENT& a, SHORT v) { a.caBrightness = v; }, 0),
            colours);
}

TEST(ColorAdjustment, EachMovesTheRightWayAndOutOfRangeIsTheEnd) {
  ModelGuard guard(DisplayModel::Rgb32());
  // Dark lies below mid-grey and light above it, so contrast must push them in opposite
  // directions. No channel is at 0 or 255, which leaves room for the strict comparisons below.
  const std::uint32_t dark = 0x402010, light = 0xC0B0A0, reddish = 0xA06040;
  const Rows src = {{dark, light, reddish, 0x808080}};
  using Setter = void (*)(COLORADJUSTMENT&, SHORT);
  const Setter brightness = [](COLORADJUSTMENT& a, SHORT v) { a.caBrightness = v; };
  const Setter contrast = [](COLORADJUSTMENT& a, SHORT v) { a.caContrast = v; };
  const Setter colorfulness = [](COLORADJUSTMENT& a, SHORT v) { a.caColorfulness = v; };
  const Setter tint = [](COLORADJUSTMENT& a, SHORT v) { a.caRedGreenTint = v; };

  const auto up = Adjusted(src, brightness, 100)[0], down = Adjusted(src, brightness, -100)[0];
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(G(up[i]), G(src[0][i]));
    EXPECT_LT(G(down[i]), G(src[0][i]));
  }
  const auto more = Adjusted(src, contrast, 100)[0], less = Adjusted(src, contrast, -100)[0];
  EXPECT_LT(R(more[0]), R(dark));
  EXPECT_GT(R(more[1]), R(light));
  EXPECT_GT(R(less[0]), R(dark));
  EXPECT_LT(R(less[1]), R(light));
  // Full colourfulness widens the gap between red and blue, which starts at 0xA0 - 0x40 = 96. The
  // lowest setting must remove colour entirely, leaving three equal channels.
  const auto vivid = Adjusted(src, colorfulness, 100)[0], grey = Adjusted(src, colorfulness, -100)[0];
  EXPECT_GT(R(vivid[2]) - B(vivid[2]), R(reddish) - B(reddish));
  EXPECT_TRUE(R(grey[2]) == G(grey[2]) && G(grey[2]) == B(grey[2]));
  // Tint is checked on the neutral grey pixel, where a positive value raises red and lowers green,
  // and a negative one does the reverse.
  const auto red = Adjusted(src, tint, 100)[0], green = Adjusted(src, tint, -100)[0];
  EXPECT_GT(R(red[3]), 0x80);
  EXPECT_LT(G(red[3]), 0x80);
  EXPECT_LT(R(green[3]), 0x80);
  EXPECT_GT(G(green[3]), 0x80);
  // Monotonic: +50 lies between 0 and +100.
  const auto half = Adjusted(src, brightness, 50)[0];
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(G(src[0][i]) < G(half[i]) && G(half[i]) < G(up[i]));
  // Outside -100..100: drawn as the nearest end.
  for (Setter s : {brightness, contrast, colorfulness, tint}) {
    EXPECT_EQ(Adjusted(src, s, 150), Adjusted(src, s, 100));
    // -32768 is the lowest SHORT and has no positive counterpart in 16 bits. Adjusted also expects
    // SetColorAdjustment to accept such values, so they are limited, not refused.
    EXPECT_EQ(Adjusted(src, s, -32768), Adjusted(src, s, -100));
  }
  // Only halftone applies it.
  Dib24 dib(4, src);
  Surface s(4, 1);
  COLORADJUSTMENT ca;
  GetColorAdjustment(s.dc, &ca);
  ca.caBrightness = 100;
  SetColorAdjustment(s.dc, &ca);
  SetStretchBltMode(s.dc, COLORONCOLOR);
  StretchDIBits(s.dc, 0, 0, 4, 1, 0, 0, 4, 1, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(s.Pixels(), src);
}

// Every operation draws only inside the clip box and the surface, whichever
// edge it crosses; the pixels it does draw come from the right source place.
TEST(Clipping, EveryOperationAtEveryEdge) {
  ModelGuard guard(DisplayModel::Rgb32());
  const Rows src = {
      {0x11, 0x12, 0x13, 0x14}, {0x21, 0x22, 0x23, 0x24}, {0x31, 0x32, 0x33, 0x34}, {0x41, 0x42, 0x43, 0x44}};
  Dib24 dib(4, src);
  HDC display = CreateDisplayDC();
  HBITMAP bmp = CreateCompatibleBitmap(display, 4, 4);
  // The bitmap gets the same pixels as the DIB, so one expected result serves all four operations.
  // It is filled before being selected into a DC, as SetDIBits requires.
  SetDIBits(display, bmp, 0, 4, dib.bits.data(), &dib.info, DIB_RGB_COLORS);
  HDC mem = CreateCompatibleDC(display);
  HBITMAP old = SelectObject(mem, bmp);
  EXPECT_FALSE(DeleteObject(bmp));  // selected: refused

  using Draw = void (*)(HDC dc, HDC mem, const Dib24& dib, int x, int y);
  const Draw draws[] = {
      [](HDC dc, HDC m, const Dib24&, int x, int y) { BitBlt(dc, x, y, 4, 4, m, 0, 0, SRCCOPY); },
      [](HDC dc, HDC m, const Dib24&, int x, int y) { StretchBlt(dc, x, y, 4, 4, m, 0, 0, 4, 4, SRCCOPY); },
      [](HDC dc, HDC, const Dib24& d, int x, int y) {
        StretchDIBits(dc, x, y, 4, 4, 0, 0, 4, 4, d.bits.data(), &d.info, DIB_RGB_COLORS, SRCCOPY);
      },
      [](HDC dc, HDC, const Dib24& d, int x, int y) {
        SetDIBitsToDevice(dc, x, y, 4, 4, 0, 0, 0, 4, d.bits.data(), &d.info, DIB_RGB_COLORS);
      },
  };
  // Right and bottom are exclusive: columns 1 to 3 and rows 1 to 2 may change, leaving a border on
  // every side of the 5 x 4 surface to reveal stray pixels.
  const RECT clip{1, 1, 4, 3};
  // The copies are one to one, so HALFTONE has nothing to blend and must give the same pixels as
  // COLORONCOLOR.
  for (int mode : {COLORONCOLOR, HALFTONE}) {
    for (const Draw& draw : draws) {
      for (auto [x, y] :
           {std::pair{-2, 0}, std::pair{2, 0}, std::pair{0, -2}, std::pair{0, 1}, std::pair{-3, -3}, std::pair{4, 4}}) {
        // A fresh black surface for each case keeps pixels of an earlier draw from passing for
        // this one's.
        Surface s(5, 4);
        SetDeviceClip(s.dc, clip);
        SetStretchBltMode(s.dc, mode);
        draw(s.dc, mem, dib, x, y);
        const Rows got = s.Pixels();
        for (int py = 0; py < 4; ++py) {
          for (int px = 0; px < 5; ++px) {
            const bool inClip = px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom;
            // Subtracting the drawing position gives the source pixel. With the picture at (-2,
            // 0), surface pixel (1, 1) must show source column 3 of row 1, 0x24. At (-3, -3) and
            // (4, 4) nothing falls inside the clip.
            const int sx = px - x, sy = py - y;
            const bool covered = sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
            const std::uint32_t want =
                inClip && covered ? src[static_cast<std::size_t>(sy)][static_cast<std::size_t>(sx)] : K;
            EXPECT_EQ(got[static_cast<std::size_t>(py)][static_cast<std::size_t>(px)], want)
                << px << "," << py << " at " << x << "," << y;
          }
        }
      }
    }
  }
  // BLACKNESS (the view's background) fills within the clip only.
  Surface s(3, 3);
  // The surface is made white first, since black spilling outside the clip would not show on a
  // new, black one.
  BitBlt(s.dc, 0, 0, 3, 3, nullptr, 0, 0, WHITENESS);
  SetDeviceClip(s.dc, RECT{1, 0, 3, 2});
  BitBlt(s.dc, -5, -5, 100, 100, nullptr, 0, 0, BLACKNESS);
  EXPECT_EQ(s.Pixels(), (Rows{{W, K, K}, {W, K, K}, {W, W, W}}));

  // Putting the old bitmap back releases bmp from the DC; until then DeleteObject refuses it, as
  // checked above.
  SelectObject(mem, old);
  EXPECT_TRUE(DeleteObject(bmp));
  DeleteDC(mem);
  DeleteDC(display);
}

// Extreme rectangles (as a runaway zoom could ask for) finish at once and
// draw only what lands in the surface.
TEST(Clipping, ExtremeRectanglesFinishAndStayInside) {
  ModelGuard guard(DisplayModel::Rgb32());
  Dib24 dib(2, {{W, W}, {W, W}});
  Surface s(3, 3);
  // Fits a 32-bit int, but twice it does not, so sums of positions and sizes need wider
  // arithmetic. A loop over a big x big rectangle would take 4e18 steps.
  const int big = 2000000000;
  for (int mode : {COLORONCOLOR, BLACKONWHITE, HALFTONE}) {
    SetStretchBltMode(s.dc, mode);
    // The destination ends just before pixel 0. In the next call the source ends just before the
    // DIB, and in the third it starts far beyond it, so none of the three has a pixel to draw.
    StretchDIBits(s.dc, -big, -big, big, big, 0, 0, 2, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
    StretchDIBits(s.dc, 1, 1, 1, 1, -big, -big, big, big, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
    StretchDIBits(s.dc, 0, 0, big, big, big, big, 2, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
  }
  // A huge source rectangle over a tiny DIB averages the pixels that exist.
  Dib24 pair(2, {{K, W}});
  SetStretchBltMode(s.dc, HALFTONE);
  // Only columns 0 and 1 of the huge source exist, one black and one white, giving 0x80. Counting
  // the absent columns as black would pull the average down to 0.
  StretchDIBits(s.dc, 0, 2, 1, 1, 0, 0, big, 1, pair.bits.data(), &pair.info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(ColorAt(s.image, 0, 2), 0x808080u);
  // Clears the earlier drawing so that the final comparison sees only the next call.
  BitBlt(s.dc, 0, 0, 3, 3, nullptr, 0, 0, BLACKNESS);
  // Origin plus logical position is 4,000,000,000, past the 32-bit range; the picture must stay
  // off the surface and not wrap round onto it.
  SetViewportOrgEx(s.dc, big, big, nullptr);
  StretchDIBits(s.dc, big, big, 2, 2, 0, 0, 2, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(s.Pixels(), (Rows{{K, K, K}, {K, K, K}, {K, K, K}}));
}

TEST(Fills, BlacknessWhitenessAndInversionOnEveryFormat) {
  for (const DisplayModel& model : kModels) {
    // The model has to be set before the surface is made, because the backing image takes its
    // format from it.
    ModelGuard guard(model);
    Surface s(3, 2);
    BitBlt(s.dc, 0, 0, 3, 2, nullptr, 0, 0, WHITENESS);
    BitBlt(s.dc, 1, 0, 1, 2, nullptr, 0, 0, BLACKNESS);
    // The 5 x 5 rectangle overhangs the 3 x 2 surface, so only pixel (2, 1) is inverted, from
    // white to black. On the palette display too, the inverse of white has to come out as black.
    BitBlt(s.dc, 2, 1, 5, 5, nullptr, 0, 0, DSTINVERT);
    EXPECT_EQ(s.Pixels(), (Rows{{W, K, W}, {W, K, K}})) << model.bitsPerPixel;
  }
}

TEST(Clipping, ViewportOriginShiftsLogicalCoordinates) {
  ModelGuard guard(DisplayModel::Rgb32());
  Surface s(4, 4);
  SetDeviceClip(s.dc, RECT{1, 1, 3, 4});
  SetViewportOrgEx(s.dc, -10, -20, nullptr);  // scrolled to (10, 20)
  RECT box;
  // The clip is set in device coordinates but reported in logical ones, device minus origin: left
  // is 1 + 10 = 11 and top is 1 + 20 = 21.
  EXPECT_EQ(GetClipBox(s.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 11);
  EXPECT_EQ(box.top, 21);
  EXPECT_EQ(box.right, 13);
  EXPECT_EQ(box.bottom, 24);
  // Logical (12, 22) plus the origin (-10, -20) is device pixel (2, 2), which lies inside the
  // clip.
  BitBlt(s.dc, 12, 22, 1, 1, nullptr, 0, 0, WHITENESS);
  EXPECT_EQ(ColorAt(s.image, 2, 2), W);
  // Left equals right, so the box has no width and counts as empty although it is one row high.
  SetDeviceClip(s.dc, RECT{2, 2, 2, 3});
  EXPECT_EQ(GetClipBox(s.dc, &box), NULLREGION);
}

}  // namespace

// DIB transfers into device bitmaps: bottom-up addressing, band writes,
// reading back, and the conversion into each device format.
#include <gtest/gtest.h>

#include "tests/gdi/gdi_test_util.h"

using namespace gdi_test;

namespace {

struct ModelGuard {
  explicit ModelGuard(const DisplayModel& m) { SetDisplayModel(m); }
  ~ModelGuard() { SetDisplayModel(DisplayModel{}); }
};

TEST(DisplayCaps, FollowTheModel) {
  struct Case {
    DisplayModel model;
    int bits;
    bool palette;
  } cases[] = {{DisplayModel::Palette8(800, 600), 8, true},
               {DisplayModel::Rgb16(800, 600), 16, false},
               {DisplayModel::Rgb24(800, 600), 24, false},
               {DisplayModel::Rgb32(800, 600), 32, false}};
  for (const Case& c : cases) {
    ModelGuard guard(c.model);
    HDC dc = CreateDisplayDC();
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bits);
    EXPECT_EQ((GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0, c.palette);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), c.palette ? 256 : 0);
    EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), c.palette ? 20 : 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    DeleteDC(dc);
  }
}

// A 3x5 picture written in bands the way the loaders write it: each band's
// buffer is itself bottom-up and starts at scan line total - nextRow.
TEST(SetDIBits, StartScanLinesCountFromTheBottom) {
  ModelGuard guard(DisplayModel::Rgb32());
  HDC dc = CreateDisplayDC();
  HBITMAP bmp = CreateCompatibleBitmap(dc, 3, 5);
  ASSERT_NE(bmp, nullptr);
  const std::vector<std::uint32_t> rowColors = {0x110000, 0x220000, 0x330000, 0x440000, 0x550000};
  std::vector<std::vector<std::uint32_t>> all;
  for (auto c : rowColors) all.push_back({c, c + 1, c + 2});
  Dib24 dib(3, all);
  // Band of the top two rows: scan lines 3 and 4, buffer holds scan 3 first.
  const int stride = 12;
  EXPECT_EQ(SetDIBits(dc, bmp, 3, 2, dib.bits.data() + 3 * stride, &dib.info, DIB_RGB_COLORS), 2);
  const QImage& img = *DeviceBitmapImage(bmp);
  EXPECT_EQ(ColorAt(img, 0, 0), 0x110000u);
  EXPECT_EQ(ColorAt(img, 2, 1), 0x220002u);
  EXPECT_EQ(ColorAt(img, 0, 2), 0x000000u);  // not written yet: black
  // The rest: scan lines 0..2.
  EXPECT_EQ(SetDIBits(dc, bmp, 0, 3, dib.bits.data(), &dib.info, DIB_RGB_COLORS), 3);
  EXPECT_EQ(Colors(img), all);
  // Lines past the DIB's height are not written.
  EXPECT_EQ(SetDIBits(dc, bmp, 4, 5, dib.bits.data(), &dib.info, DIB_RGB_COLORS), 1);
  EXPECT_EQ(SetDIBits(dc, bmp, 5, 1, dib.bits.data(), &dib.info, DIB_RGB_COLORS), 0);

  // Reading back gives the same bottom-up bytes (padding zeroed).
  BITMAPINFO back{};
  back.bmiHeader = dib.info.bmiHeader;
  std::vector<std::uint8_t> out(dib.bits.size());
  SetDIBits(dc, bmp, 0, 5, dib.bits.data(), &dib.info, DIB_RGB_COLORS);
  EXPECT_EQ(GetDIBits(dc, bmp, 0, 5, out.data(), &back, DIB_RGB_COLORS), 5);
  for (int y = 0; y < 5; ++y)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[y * 12 + i], dib.bits[y * 12 + i]);
  DeleteObject(bmp);
  DeleteDC(dc);
}

// Each device format keeps what it can of a colour: 16 bits keep the high
// 5-6-5 bits, 8 bits take the nearest system colour.
TEST(SetDIBits, ConvertsIntoEachDeviceFormat) {
  const std::vector<std::uint32_t> input = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x123456, 0xFEFDFC};
  struct Case {
    DisplayModel model;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {DisplayModel::Rgb32(), input},
      {DisplayModel::Rgb24(), input},
      // Kept bits are widened by repeating their high bits: 0x12 -> 0x10, 0x56 -> 0x52, 0x80 -> 0x84 (5 bits).
      {DisplayModel::Rgb16(), {0xFF0000, 0x00FF00, 0x0000FF, 0x848284, 0x103452, 0xFFFFFF}},
      // Only the 20 static colours exist yet: 0x123456 is nearest dark blue, 0xFEFDFC white (not cream).
      {DisplayModel::Palette8(), {0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x000080, 0xFFFFFF}},
  };
  for (const Case& c : cases) {
    ModelGuard guard(c.model);
    HDC dc = CreateDisplayDC();
    HBITMAP bmp = CreateCompatibleBitmap(dc, 6, 1);
    Dib24 dib(6, {input});
    ASSERT_EQ(SetDIBits(dc, bmp, 0, 1, dib.bits.data(), &dib.info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(Colors(*DeviceBitmapImage(bmp))[0], c.expected) << c.model.bitsPerPixel;
    DeleteObject(bmp);
    DeleteDC(dc);
  }
}

// The pixels read in place: each format's own encoding top row first, rows
// padded to 4 bytes, unwritten rows black; the image the window layer gets
// is the same memory.
TEST(DeviceBitmapBits, GiveEachFormatsPixelsInPlace) {
  const std::vector<std::uint32_t> input = {0xFF0000, 0x123456, 0xFFFFFF};
  struct Case {
    DisplayModel model;
    LONG stride;
    std::vector<std::uint8_t> top, bottom;  // the bytes of each row's three pixels
  } cases[] = {
      {DisplayModel::Rgb32(),
       12,
       {0, 0, 0xFF, 0xFF, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF}},
      {DisplayModel::Rgb24(), 12, {0, 0, 0xFF, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF}, std::vector<std::uint8_t>(9, 0)},
      {DisplayModel::Rgb16(), 8, {0x00, 0xF8, 0xAA, 0x11, 0xFF, 0xFF}, std::vector<std::uint8_t>(6, 0)},
      // System entries: red and white are static colours at the top, dark blue entry 4.
      {DisplayModel::Palette8(), 4, {249, 4, 255}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    ModelGuard guard(c.model);
    HDC dc = CreateDisplayDC();
    HBITMAP bmp = CreateCompatibleBitmap(dc, 3, 2);
    Dib24 dib(3, {input});
    dib.info.bmiHeader.biHeight = 2;  // the top row of a two-row picture
    ASSERT_EQ(SetDIBits(dc, bmp, 1, 1, dib.bits.data(), &dib.info, DIB_RGB_COLORS), 1);
    DeviceBitmapLayout layout;
    const BYTE* bits = DeviceBitmapBits(bmp, &layout);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(layout.width, 3);
    EXPECT_EQ(layout.height, 2);
    EXPECT_EQ(layout.stride, c.stride);
    EXPECT_EQ(layout.bitsPerPixel, c.model.bitsPerPixel);
    EXPECT_EQ(std::vector<std::uint8_t>(bits, bits + c.top.size()), c.top) << c.model.bitsPerPixel;
    EXPECT_EQ(std::vector<std::uint8_t>(bits + c.stride, bits + c.stride + c.bottom.size()), c.bottom)
        << c.model.bitsPerPixel;
    const QImage* image = DeviceBitmapImage(bmp);
    EXPECT_EQ(image->constBits(), bits);
    EXPECT_EQ(image->bytesPerLine(), c.stride);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // Neither a null handle nor a memory DC's stock bitmap has pixels to read.
  HDC dc = CreateDisplayDC();
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 2, 2);
  HBITMAP stock = SelectObject(memory, bmp);
  DeviceBitmapLayout layout;
  EXPECT_EQ(DeviceBitmapBits(stock, &layout), nullptr);
  EXPECT_EQ(DeviceBitmapBits(nullptr, &layout), nullptr);
  SelectObject(memory, stock);
  DeleteObject(bmp);
  DeleteDC(memory);
  DeleteDC(dc);
}

// A picture-sized bitmap is finished (its first black) by threads of its own
// after it is returned; rows written at once must not be blackened after
// them, every other row reads black, and the 24- and 32-bit formats hand
// out their rows for direct decoding.
TEST(Bitmaps, LargeBitmapsAreBlackAndKeepRowsWrittenAtOnce) {
  const int width = 1500, height = 1200;  // several megabytes in every format
  const std::uint32_t top = 0x102030, bottom = 0x405060;
  struct Case {
    DisplayModel model;
    std::uint32_t topSeen, bottomSeen;
    bool directRows;
  } cases[] = {{DisplayModel::Rgb32(), top, bottom, true},
               {DisplayModel::Rgb24(), top, bottom, true},
               {DisplayModel::Rgb16(), 0x102031, 0x425163, false}};
  for (const Case& c : cases) {
    ModelGuard guard(c.model);
    HDC dc = CreateDisplayDC();
    HBITMAP bmp = CreateCompatibleBitmap(dc, width, height);
    ASSERT_NE(bmp, nullptr);
    // The bottom band first: the fill reaches it last.
    // Bands of a picture of the bitmap's height, as the loaders write them.
    Dib24 bottomBand(width, std::vector<std::vector<std::uint32_t>>(40, std::vector<std::uint32_t>(width, bottom)));
    BITMAPINFO whole = bottomBand.info;
    whole.bmiHeader.biHeight = height;
    ASSERT_EQ(SetDIBits(dc, bmp, 0, 40, bottomBand.bits.data(), &whole, DIB_RGB_COLORS), 40);
    Dib24 topRow(width, {std::vector<std::uint32_t>(width, top)});
    ASSERT_EQ(SetDIBits(dc, bmp, height - 1, 1, topRow.bits.data(), &whole, DIB_RGB_COLORS), 1);
    LONG stride = 0;
    EXPECT_EQ(DeviceBitmapRows(bmp, 0, height, &stride) != nullptr, c.directRows) << c.model.bitsPerPixel;
    EXPECT_EQ(DeviceBitmapRows(bmp, 1, height, &stride), nullptr);  // past the bottom
    const QImage& image = *DeviceBitmapImage(bmp);
    for (int y : {0, 1, height / 2, height - 41, height - 40, height - 1}) {
      const std::uint32_t want = y == 0 ? c.topSeen : y >= height - 40 ? c.bottomSeen : 0;
      for (int x : {0, width / 3, width - 1}) ASSERT_EQ(ColorAt(image, x, y), want) << c.model.bitsPerPixel << " " << y;
    }
    if (c.model.bitsPerPixel == 32) {
      EXPECT_EQ(image.pixel(7, height / 2), 0xFF000000u);  // opaque black
    }
    DeleteObject(bmp);
    // One that goes while its fill may still run.
    EXPECT_TRUE(DeleteObject(CreateCompatibleBitmap(dc, width, height)));
    DeleteDC(dc);
  }
}

TEST(Palettes, CreateAndReadEntries) {
  LOGPALETTE lp{};
  lp.palVersion = 0x300;
  lp.palNumEntries = 3;
  lp.palPalEntry[1] = PALETTEENTRY{10, 20, 30, 0};
  HPALETTE pal = CreatePalette(&lp);
  ASSERT_NE(pal, nullptr);
  PALETTEENTRY e[4]{};
  EXPECT_EQ(GetPaletteEntries(pal, 1, 4, e), 2u);
  EXPECT_EQ(e[0].peRed, 10);
  EXPECT_EQ(e[0].peBlue, 30);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 3u);
  EXPECT_TRUE(DeleteObject(pal));
  lp.palVersion = 0x200;
  EXPECT_EQ(CreatePalette(&lp), nullptr);
}

TEST(Bitmaps, BadSizesGiveNoBitmap) {
  HDC dc = CreateDisplayDC();
  EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 10), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 100000, 100000), nullptr);
  DeleteDC(dc);
}

}  // namespace

// Shrinks of a device bitmap are kept with it: a repaint of the unchanged
// picture gives exactly the pixels a fresh stretch gives, and any write into
// the bitmap, or any change of what the pixels depend on, draws afresh.
#include "platform/gdi/stretch_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>

#include "tests/gdi/gdi_test_util.h"

using namespace gdi_test;

namespace {

using Rows = std::vector<std::vector<std::uint32_t>>;

struct ModelGuard {
  explicit ModelGuard(const DisplayModel& m) { SetDisplayModel(m); }
  ~ModelGuard() { SetDisplayModel(DisplayModel{}); }
};

struct CacheSwitch {
  explicit CacheSwitch(bool on) { EnableStretchCache(on); }
  ~CacheSwitch() { EnableStretchCache(true); }
};

constexpr int kPictureW = 97, kPictureH = 61;
constexpr int kSurfaceW = 40, kSurfaceH = 24;

// Mostly black and white, as the lines the AND/OR modes keep are.
Rows RandomRows(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  Rows rows(static_cast<std::size_t>(h));
  for (auto& row : rows)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = random() & 0xFFFFFF;
      row.push_back((c & 3) == 0 ? c : ((c & 4) ? W : K));
    }
  return rows;
}

// A device bitmap selected into a memory DC, as the view draws from it.
struct Picture {
  HDC display = CreateDisplayDC();
  HBITMAP bitmap = nullptr;
  HDC memory = nullptr;
  HBITMAP old = nullptr;

  explicit Picture(const Rows& rows) {
    bitmap = CreateCompatibleBitmap(display, kPictureW, kPictureH);
    Write(0, rows);
    memory = CreateCompatibleDC(display);
    old = SelectObject(memory, bitmap);
  }
  ~Picture() {
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    DeleteDC(display);
  }
  // Image rows [top, top + rows.size()) through SetDIBits, as a loader's band.
  void Write(int top, const Rows& rows) const {
    Dib24 dib(kPictureW, rows);
    dib.info.bmiHeader.biHeight = kPictureH;  // the band's rows of the whole picture
    const int n = static_cast<int>(rows.size());
    ASSERT_EQ(SetDIBits(display, bitmap, static_cast<UINT>(kPictureH - top - n), static_cast<UINT>(n), dib.bits.data(),
                        &dib.info, DIB_RGB_COLORS),
              n);
  }
  // Inverts every pixel behind the GDI's back (through the pointer for
  // reading), so no write is counted: a stretch that still shows the old
  // pixels was copied from what was kept. 32-bit bitmaps only.
  void InvertBehindTheGdi() const {
    DeviceBitmapLayout layout;
    auto* bits = const_cast<BYTE*>(DeviceBitmapBits(bitmap, &layout));
    for (int y = 0; y < layout.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(bits + static_cast<std::ptrdiff_t>(y) * layout.stride);
      for (int x = 0; x < layout.width; ++x) row[x] ^= 0xFFFFFFu;
    }
  }
};

struct Shot {
  int mode;
  int xs, ys, sw, sh;  // source rectangle
  int dx, dy, dw, dh;  // destination rectangle
  RECT clip{0, 0, kSurfaceW, kSurfaceH};
  SHORT brightness = 0;  // HALFTONE's adjustment
};

QImage Draw(const Picture& p, const Shot& s, bool cache = true) {
  CacheSwitch on(cache);
  QImage image = CreateBackingImage(kSurfaceW, kSurfaceH);
  HDC dc = CreateSurfaceDC(&image, s.clip);
  SetStretchBltMode(dc, s.mode);
  COLORADJUSTMENT ca;
  GetColorAdjustment(dc, &ca);
  ca.caBrightness = s.brightness;
  SetColorAdjustment(dc, &ca);
  StretchBlt(dc, s.dx, s.dy, s.dw, s.dh, p.memory, s.xs, s.ys, s.sw, s.sh, SRCCOPY);
  DeleteDC(dc);
  return image;
}

const Shot kWhole{BLACKONWHITE, 0, 0, kPictureW, kPictureH, 3, 2, 29, 17};

// Every mode and display format, source rectangles over the edges, a
// destination partly off the surface, one axis enlarged, and clips smaller
// and larger than what was kept: the kept pixels are the fresh ones, and
// nothing outside the clip is touched.
TEST(StretchCache, KeptStretchesEqualFreshOnes) {
  const Shot shots[] = {
      kWhole,
      {WHITEONBLACK, -5, -3, kPictureW + 13, kPictureH + 9, 0, 0, 33, 21},
      {COLORONCOLOR, 10, 5, 60, 40, 2, 2, 25, 13},
      {HALFTONE, 0, 0, kPictureW, kPictureH, 1, 1, 37, 22, RECT{0, 0, kSurfaceW, kSurfaceH}, 30},
      {BLACKONWHITE, 0, 0, 30, kPictureH, 0, 0, 38, 20},  // wider, but shorter
      {WHITEONBLACK, 0, 0, kPictureW, kPictureH, -7, 10, 35, 20},
  };
  const RECT part{5, 4, 20, 12};
  for (const DisplayModel& model :
       {DisplayModel::Rgb32(), DisplayModel::Rgb24(), DisplayModel::Rgb16(), DisplayModel::Palette8()}) {
    ModelGuard guard(model);
    Picture picture(RandomRows(kPictureW, kPictureH, 7));
    for (const Shot& shot : shots) {
      Shot clipped = shot;
      clipped.clip = part;
      const QImage fresh = Draw(picture, shot, false), freshPart = Draw(picture, clipped, false);
      // Kept: the part, then the whole (more than the part), then within it.
      const QImage drawn[] = {Draw(picture, clipped), Draw(picture, shot), Draw(picture, shot), Draw(picture, clipped)};
      const QImage* want[] = {&freshPart, &fresh, &fresh, &freshPart};
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(drawn[k], *want[k]) << model.bitsPerPixel << " mode " << shot.mode << " " << k;
    }
  }
}

TEST(StretchCache, AnUnchangedPictureIsCopiedFromWhatWasKept) {
  ModelGuard guard(DisplayModel::Rgb32());
  Picture picture(RandomRows(kPictureW, kPictureH, 3));
  // A whole repaint and a partial one of another geometry, both kept.
  Shot band = kWhole;
  band.dx = 0;
  band.dy = 0;
  band.dw = 31;
  band.dh = 9;
  const QImage whole = Draw(picture, kWhole), part = Draw(picture, band);
  picture.InvertBehindTheGdi();
  ASSERT_NE(Draw(picture, kWhole, false), whole);
  EXPECT_EQ(Draw(picture, kWhole), whole);
  EXPECT_EQ(Draw(picture, band), part);
  // A clip inside the kept area is copied from it, and nothing else drawn.
  Shot clipped = kWhole;
  clipped.clip = RECT{6, 5, 17, 11};
  const QImage inside = Draw(picture, clipped);
  for (int y = 0; y < kSurfaceH; ++y)
    for (int x = 0; x < kSurfaceW; ++x) {
      const bool in = x >= 6 && x < 17 && y >= 5 && y < 11;
      ASSERT_EQ(inside.pixel(x, y), in ? whole.pixel(x, y) : 0xFF000000u) << x << "," << y;
    }
  // The same stretch elsewhere places the kept rows there.
  Shot moved = kWhole;
  moved.dx += 5;
  moved.dy += 1;
  EXPECT_EQ(Draw(picture, moved).copy(moved.dx, moved.dy, moved.dw, moved.dh),
            whole.copy(kWhole.dx, kWhole.dy, kWhole.dw, kWhole.dh));
}

// Whatever writes into the bitmap, the next stretch shows it.
TEST(StretchCache, EveryWriteIntoTheBitmapIsSeen) {
  ModelGuard guard(DisplayModel::Rgb32());
  using Writer = void (*)(const Picture& p);
  const Writer writers[] = {
      [](const Picture& p) { p.Write(20, Rows(9, std::vector<std::uint32_t>(kPictureW, 0x3060C0))); },
      [](const Picture& p) {
        // A loader decoding straight into the rows.
        LONG stride = 0;
        BYTE* rows = DeviceBitmapRows(p.bitmap, 30, 5, &stride);
        ASSERT_NE(rows, nullptr);
        for (int y = 0; y < 5; ++y) std::fill_n(reinterpret_cast<std::uint32_t*>(rows + y * stride), 60, 0xFF204060u);
      },
      [](const Picture& p) { BitBlt(p.memory, 10, 10, 50, 30, nullptr, 0, 0, DSTINVERT); },
      [](const Picture& p) { BitBlt(p.memory, 0, 0, kPictureW, 20, nullptr, 0, 0, WHITENESS); },
      [](const Picture& p) {
        Dib24 dib(4, {{0x102030, K, W, 0x405060}, {W, 0x708090, K, W}});
        StretchDIBits(p.memory, 0, 0, 60, 40, 0, 0, 4, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
      },
      [](const Picture& p) {
        Dib24 dib(3, {{0x102030, K, 0x405060}, {K, 0x708090, K}});
        SetDIBitsToDevice(p.memory, 40, 30, 3, 2, 0, 0, 0, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS);
      },
      [](const Picture& p) {
        // A blit from another picture, and one within the bitmap itself.
        Picture other(RandomRows(kPictureW, kPictureH, 99));
        BitBlt(p.memory, 0, 0, 50, 40, other.memory, 0, 0, SRCCOPY);
        BitBlt(p.memory, 40, 20, 50, 40, p.memory, 0, 0, SRCCOPY);
      },
      [](const Picture& p) {
        SetROP2(p.memory, R2_NOT);
        MoveToEx(p.memory, 0, 0, nullptr);
        for (int i = 0; i < 8; ++i) LineTo(p.memory, kPictureW - 1 - 9 * i, kPictureH - 1);
      },
      [](const Picture& p) {
        RECT box{0, 0, kPictureW, kPictureH};
        SetTextColor(p.memory, RGB(0, 0, 0));
        SetBkMode(p.memory, OPAQUE);
        DrawText(p.memory, "MMMMMMMM", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      },
  };
  // On flat grey any changed pixel changes the AND or the OR of its group.
  const Rows grey(kPictureH, std::vector<std::uint32_t>(kPictureW, 0x808080));
  int i = 0;
  for (const Writer& write : writers) {
    bool seen = false;
    for (const int mode : {BLACKONWHITE, WHITEONBLACK, HALFTONE}) {
      Picture picture(grey);
      Shot shot = kWhole;
      shot.mode = mode;
      const QImage before = Draw(picture, shot);
      write(picture);
      const QImage after = Draw(picture, shot);
      if (mode != HALFTONE) seen = seen || after != before;
      EXPECT_EQ(after, Draw(picture, shot, false)) << "writer " << i << " mode " << mode;
    }
    EXPECT_TRUE(seen) << "writer " << i;
    ++i;
  }
}

// A picture arriving band by band, drawn after every band.
TEST(StretchCache, APictureLoadingBandByBandShowsEachBand) {
  ModelGuard guard(DisplayModel::Rgb32());
  const Rows rows = RandomRows(kPictureW, kPictureH, 11);
  Picture picture(Rows(kPictureH, std::vector<std::uint32_t>(kPictureW, K)));
  for (int top = 0; top < kPictureH; top += 8) {
    const int n = std::min(8, kPictureH - top);
    picture.Write(top, Rows(rows.begin() + top, rows.begin() + top + n));
    for (const int mode : {BLACKONWHITE, WHITEONBLACK}) {
      Shot shot = kWhole;
      shot.mode = mode;
      Draw(picture, shot);
      EXPECT_EQ(Draw(picture, shot), Draw(picture, shot, false)) << "band at " << top << " mode " << mode;
    }
  }
}

// Each thing a kept stretch depends on, changed after it was kept (and the
// pixels changed behind the GDI's back, so that using the kept one would show).
TEST(StretchCache, AnotherStretchOfTheSamePictureIsDrawnAfresh) {
  const Shot halftone{HALFTONE, 0, 0, kPictureW, kPictureH, 3, 2, 29, 17};
  Shot rect = kWhole, size = kWhole, mode = kWhole, adjusted = halftone;
  rect.xs = 1;
  size.dw = 28;
  mode.mode = WHITEONBLACK;
  adjusted.brightness = 10;
  struct Case {
    Shot kept, then;
    DisplayModel model;  // the display when drawing again
  } cases[] = {{kWhole, rect, DisplayModel::Rgb32()},   {kWhole, size, DisplayModel::Rgb32()},
               {kWhole, mode, DisplayModel::Rgb32()},   {halftone, adjusted, DisplayModel::Rgb32()},
               {kWhole, kWhole, DisplayModel::Rgb16()}, {halftone, halftone, DisplayModel::Rgb24()}};
  for (const Case& c : cases) {
    ModelGuard guard(DisplayModel::Rgb32());
    Picture picture(RandomRows(kPictureW, kPictureH, 13));
    Draw(picture, c.kept);
    picture.InvertBehindTheGdi();
    SetDisplayModel(c.model);  // the bitmap stays as it was made
    EXPECT_EQ(Draw(picture, c.then), Draw(picture, c.then, false)) << c.then.mode << " " << c.model.bitsPerPixel;
  }
}

// On a palette display the pixels are system-palette entries, so a new
// system palette changes what the same bitmap shows.
TEST(StretchCache, ANewSystemPaletteIsDrawnAfresh) {
  ModelGuard guard(DisplayModel::Palette8());
  const auto realize = [](std::uint32_t base) {
    LOGPALETTE lp{};
    lp.palVersion = 0x300;
    lp.palNumEntries = 64;
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t c = base + static_cast<std::uint32_t>(i) * 0x030201;
      lp.palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0};
    }
    HPALETTE palette = CreatePalette(&lp);
    QImage image = CreateBackingImage(1, 1);
    HDC dc = CreateSurfaceDC(&image);
    HPALETTE old = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    SelectPalette(dc, old, TRUE);
    DeleteDC(dc);
    DeleteObject(palette);
  };
  realize(0x204060);
  Rows rows(kPictureH);
  for (int y = 0; y < kPictureH; ++y)
    for (int x = 0; x < kPictureW; ++x)
      rows[static_cast<std::size_t>(y)].push_back(0x204060 + static_cast<std::uint32_t>((x + y) % 64) * 0x030201);
  Picture picture(rows);
  Shot shot = kWhole;
  shot.mode = HALFTONE;
  const QImage before = Draw(picture, shot);
  realize(0x806040);  // the same entries, other colours
  const QImage after = Draw(picture, shot);
  EXPECT_NE(Colors(after), Colors(before));
  EXPECT_EQ(after, Draw(picture, shot, false));
}

// A bitmap made after another was deleted (most often at the same address)
// shows its own pixels.
TEST(StretchCache, ABitmapMadeAfterADeletedOneShowsItsOwnPixels) {
  ModelGuard guard(DisplayModel::Rgb32());
  QImage first;
  {
    Picture picture(RandomRows(kPictureW, kPictureH, 21));
    first = Draw(picture, kWhole);
  }
  Picture picture(RandomRows(kPictureW, kPictureH, 22));
  const QImage second = Draw(picture, kWhole);
  EXPECT_NE(second, first);
  EXPECT_EQ(second, Draw(picture, kWhole, false));
}

// Once the bitmap has changed, what was kept of its earlier contents goes
// with the next stretch, not only the entry that stretch takes.
TEST(StretchCache, WhatWasKeptOfAnEarlierContentIsLetGo) {
  StretchCache cache;
  StretchKey key;
  key.content = 1;
  key.dw = 40;
  key.dh = 24;
  std::lock_guard<std::mutex> hold(cache.mutex);
  for (const StretchRegion& region : {StretchRegion{0, 0, 40, 12}, StretchRegion{0, 12, 40, 24}}) {
    StretchEntry* entry = cache.Replace(key, nullptr, region, 4);
    ASSERT_NE(entry, nullptr);
    entry->valid = true;
  }
  EXPECT_EQ(cache.BytesHeld(), 2u * 40 * 12 * 4);
  key.content = 2;
  StretchEntry* entry = cache.Replace(key, nullptr, StretchRegion{0, 0, 40, 24}, 4);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(cache.BytesHeld(), 40u * 24 * 4);
  key.content = 1;
  EXPECT_EQ(cache.Find(key, StretchRegion{0, 12, 40, 24}), nullptr);
}

}  // namespace

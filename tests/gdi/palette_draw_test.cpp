// Palette realisation on the emulated system palette, 8-bit drawing through
// it, R2_NOT lines and text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/gdi/gdi_test_util.h"

using namespace gdi_test;

namespace {

struct ModelGuard {
  explicit ModelGuard(const DisplayModel& m) { SetDisplayModel(m); }
  ~ModelGuard() { SetDisplayModel(DisplayModel{}); }
};

HPALETTE MakePalette(const std::vector<std::uint32_t>& colors) {
  LOGPALETTE lp{};
  lp.palVersion = 0x300;
  lp.palNumEntries = static_cast<WORD>(colors.size());
  for (std::size_t i = 0; i < colors.size(); ++i)
    lp.palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(colors[i] >> 16), static_cast<BYTE>(colors[i] >> 8),
                                     static_cast<BYTE>(colors[i]), 0};
  return CreatePalette(&lp);
}

UINT Realize(HPALETTE pal, bool background) {
  QImage image = CreateBackingImage(1, 1);
  HDC dc = CreateSurfaceDC(&image);
  HPALETTE old = SelectPalette(dc, pal, background ? TRUE : FALSE);
  const UINT changed = RealizePalette(dc);
  SelectPalette(dc, old, TRUE);
  DeleteDC(dc);
  return changed;
}

TEST(RealizePalette, CountsChangedEntriesInForegroundAndBackground) {
  ModelGuard guard(DisplayModel::Palette8());
  int notified = 0;
  SetSystemPaletteChangeHandler([&] { ++notified; });
  // Black and white are static colours: only the three others take entries.
  HPALETTE a = MakePalette({0x000000, 0x102030, 0x405060, 0x708090, 0xFFFFFF});
  HPALETTE b = MakePalette({0x102030, 0xA0B0C0, 0xD0E0F0});
  EXPECT_EQ(Realize(a, false), 3u);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(Realize(a, false), 0u);  // the same palette again changes nothing
  EXPECT_EQ(Realize(b, true), 2u);   // background: shares 0x102030, fills two free entries
  EXPECT_EQ(Realize(b, true), 0u);
  EXPECT_EQ(Realize(a, true), 0u);  // a's colours are all still there
  // Foreground b takes the free entries from the start: its three colours
  // land where a's were (two of them differ from what is there).
  EXPECT_EQ(Realize(b, false), 2u);
  EXPECT_EQ(Realize(GetStockPalette(), false), 0u);
  const auto table = SystemPaletteColorTable();
  EXPECT_EQ(table[0] & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(table[7] & 0xFFFFFF, 0xC0C0C0u);
  EXPECT_EQ(table[248] & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(table[255] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(table[10] & 0xFFFFFF, 0x102030u);
  SetSystemPaletteChangeHandler({});
  DeleteObject(a);
  DeleteObject(b);
  {
    ModelGuard trueColor(DisplayModel::Rgb32());
    HPALETTE c = MakePalette({0x123456});
    EXPECT_EQ(Realize(c, false), 0u);
    DeleteObject(c);
  }
}

TEST(RealizePalette, BackgroundFallsBackToNearestWhenFull) {
  ModelGuard guard(DisplayModel::Palette8());
  std::vector<std::uint32_t> many;
  for (std::uint32_t i = 0; i < 236; ++i) many.push_back(0x010000 * (i + 1) + 0x37);
  HPALETTE full = MakePalette(many);
  EXPECT_EQ(Realize(full, false), 236u);
  HPALETTE late = MakePalette({0x5B0238});
  EXPECT_EQ(Realize(late, true), 0u);  // no free entry: the nearest (0x5B0037 of `full`) is used
  EXPECT_EQ(Realize(late, true), 0u);  // mapped as before

  // Another picture takes the palette: the background one's colour now maps
  // to another entry, so its window must repaint, though nothing it asked
  // for entered the system palette.
  int notified = 0;
  SetSystemPaletteChangeHandler([&] { ++notified; });
  std::vector<std::uint32_t> others;
  for (std::uint32_t i = 0; i < 236; ++i) others.push_back(0x000100 * (i + 1) + 0x37);
  HPALETTE taking = MakePalette(others);
  EXPECT_EQ(Realize(taking, false), 236u);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(Realize(late, true), 1u);
  EXPECT_EQ(notified, 1);  // no change of the system palette for the others
  EXPECT_EQ(Realize(late, true), 0u);
  SetSystemPaletteChangeHandler({});
  DeleteObject(taking);
  DeleteObject(full);
  DeleteObject(late);
}

// An 8-bit DIB drawn on the palette display after its palette is realised
// shows its exact colours; colours that are not there go to the nearest.
TEST(PaletteDisplay, EightBitDibsDrawThroughTheRealisedPalette) {
  ModelGuard guard(DisplayModel::Palette8());
  HPALETTE pal = MakePalette({0x102030, 0x405060, 0x708090});
  QImage image = CreateBackingImage(4, 1);
  HDC dc = CreateSurfaceDC(&image);
  HPALETTE old = SelectPalette(dc, pal, FALSE);
  EXPECT_EQ(RealizePalette(dc), 3u);
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, 4, 1, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  info.bmiColors[0] = RGBQUAD{0x30, 0x20, 0x10, 0};
  info.bmiColors[1] = RGBQUAD{0x60, 0x50, 0x40, 0};
  info.bmiColors[2] = RGBQUAD{0x90, 0x80, 0x70, 0};
  info.bmiColors[3] = RGBQUAD{0x05, 0x05, 0xF0, 0};  // not in the system palette: nearest is red
  const std::uint8_t bits[4] = {0, 1, 2, 3};
  SetDIBitsToDevice(dc, 0, 0, 4, 1, 0, 0, 0, 1, bits, &info, DIB_RGB_COLORS);
  EXPECT_EQ(image.pixelIndex(0, 0), 10);
  EXPECT_EQ(image.pixelIndex(1, 0), 11);
  EXPECT_EQ(image.pixelIndex(2, 0), 12);
  EXPECT_EQ(image.pixelIndex(3, 0), 249);
  const QImage shown = PresentableImage(image);
  EXPECT_EQ(shown.pixel(1, 0) & 0xFFFFFF, 0x405060u);
  SelectPalette(dc, old, TRUE);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(pal));
}

// The rubber band's outline: R2_NOT twice restores every pixel on every
// display format, once it inverts the outline's pixels (the index on 8 bits).
TEST(Lines, NotTwiceRestoresOnEveryFormat) {
  for (const DisplayModel& model :
       {DisplayModel::Rgb32(), DisplayModel::Rgb24(), DisplayModel::Rgb16(), DisplayModel::Palette8()}) {
    ModelGuard guard(model);
    QImage image = CreateBackingImage(9, 7);
    std::mt19937 random(7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < image.bytesPerLine(); ++x) image.scanLine(y)[x] = static_cast<std::uint8_t>(random());
    if (image.format() == QImage::Format_RGB32)
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) image.setPixel(x, y, image.pixel(x, y) | 0xFF000000);
    const QImage before = image.copy();
    HDC dc = CreateSurfaceDC(&image);
    SetDeviceClip(dc, RECT{0, 0, 8, 6});  // the outline crosses the clip's right and bottom edges
    const auto outline = [&] {
      const int old = SetROP2(dc, R2_NOT);
      MoveToEx(dc, 1, 1, nullptr);
      LineTo(dc, 8, 1);
      LineTo(dc, 8, 6);
      LineTo(dc, 1, 6);
      LineTo(dc, 1, 1);
      SetROP2(dc, old);
    };
    outline();
    EXPECT_NE(image, before);
    const int bytes = image.depth() / 8;
    int changed = 0;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x)
        changed += std::memcmp(image.constScanLine(y) + x * bytes, before.constScanLine(y) + x * bytes,
                               static_cast<std::size_t>(bytes)) != 0;
    // Inside the clip: the top row's x 1..7 and the left column's y 5..2
    // (each LineTo leaves out its end point).
    EXPECT_EQ(changed, 7 + 4) << model.bitsPerPixel;
    if (model.bitsPerPixel == 8) {
      EXPECT_EQ(image.pixelIndex(1, 1), 255 - before.pixelIndex(1, 1));
    }
    outline();
    EXPECT_EQ(image, before) << model.bitsPerPixel;
    DeleteDC(dc);
  }
}

TEST(Text, CentredWhiteTextStaysInItsRectangle) {
  for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
    ModelGuard guard(model);
    QImage image = CreateBackingImage(300, 60);
    HDC dc = CreateSurfaceDC(&image);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    RECT rect{50, 10, 250, 50};
    EXPECT_GT(DrawText(dc, "Scanning. Please stand by...", -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
    int lit = 0, outside = 0, left = 300, right = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 300; ++x) {
        if (ColorAt(image, x, y) == 0) continue;
        ++lit;
        if (x < 50 || x >= 250 || y < 10 || y >= 50) ++outside;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(outside, 0);
    EXPECT_LE(std::abs((left - 50) - (249 - right)), 3);  // centred
    DeleteDC(dc);
  }
}

}  // namespace

// The fast inner loops give what the plain per-pixel rules give: wide rows
// (vector and streaming conversions) and big halftone stretches (split over
// threads) against small, single-threaded pieces of the same work.
#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <random>

#include "platform/gdi/pixel_rows.h"
#include "platform/gdi/stretch_cache.h"
#include "platform/kernel/vector_loops.h"
#include "tests/gdi/gdi_test_util.h"

using namespace gdi_test;

namespace {

struct ModelGuard {
  explicit ModelGuard(const DisplayModel& m) { SetDisplayModel(m); }
  ~ModelGuard() { SetDisplayModel(DisplayModel{}); }
};

std::vector<std::vector<std::uint32_t>> RandomRows(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::vector<std::uint32_t>> rows(static_cast<std::size_t>(h));
  for (auto& row : rows)
    for (int x = 0; x < w; ++x) row.push_back(random() & 0xFFFFFF);
  return rows;
}

struct VectorLoops {
  explicit VectorLoops(bool on) { EnableVectorLoops(on); }
  ~VectorLoops() { EnableVectorLoops(true); }
};

// AND and OR shrinking split over threads equal the same drawn in bands.
TEST(FastPaths, CombiningShrinksInOnePieceEqualBands) {
  ModelGuard guard(DisplayModel::Rgb32());
  const int sw = 1500, sh = 1100;
  Dib24 dib(sw, RandomRows(sw, sh, 9));
  for (int mode : {BLACKONWHITE, WHITEONBLACK}) {
    QImage whole = CreateBackingImage(333, 251), banded = CreateBackingImage(333, 251);
    HDC a = CreateSurfaceDC(&whole), b = CreateSurfaceDC(&banded);
    SetStretchBltMode(a, mode);
    SetStretchBltMode(b, mode);
    StretchDIBits(a, 0, 0, 333, 251, 0, 0, sw, sh, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
    for (int top = 0; top < 251; top += 5) {
      SetDeviceClip(b, RECT{0, top, 333, top + 5});
      StretchDIBits(b, 0, 0, 333, 251, 0, 0, sw, sh, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
    }
    EXPECT_EQ(whole, banded) << mode;
    DeleteDC(a);
    DeleteDC(b);
  }
}

// The vector AND/OR loops give the plain loops' pixels, from a 24-bit DIB and
// a 32-bit device bitmap, at shrink factors whose runs take one, two and
// several table steps, with source rectangles hanging over the edges (short
// runs at the ends).
TEST(FastPaths, CombiningVectorLoopsEqualPlainLoops) {
  ModelGuard guard(DisplayModel::Rgb32());
  const int sw = 997, sh = 401;
  auto rows = RandomRows(sw, sh, 11);
  for (auto& row : rows)
    for (auto& c : row) c = (c & 7) == 0 ? c : (c & 1 ? 0xFFFFFF : 0);  // mostly black and white, as lines are
  Dib24 dib(sw, rows);
  HDC display = CreateDisplayDC();
  HBITMAP bitmap = CreateCompatibleBitmap(display, sw, sh);
  ASSERT_EQ(SetDIBits(display, bitmap, 0, sh, dib.bits.data(), &dib.info, DIB_RGB_COLORS), sh);
  struct Case {
    int xs, ys, sw, sh, dw, dh;
  };
  const Case cases[] = {{0, 0, sw, sh, 665, 267},
                        {0, 0, sw, sh, 269, 108},
                        {0, 0, sw, sh, 101, 40},
                        {-13, -5, sw + 30, sh + 9, 251, 99},
                        {5, 3, 700, 300, 77, 31}};
  for (int mode : {BLACKONWHITE, WHITEONBLACK})
    for (const Case& c : cases)
      for (bool fromBitmap : {false, true}) {
        QImage images[2];
        for (int vector = 0; vector < 2; ++vector) {
          VectorLoops loops(vector == 1);
          EnableStretchCache(false);  // each drawing computed by its own loops
          images[vector] = CreateBackingImage(c.dw + 4, c.dh + 4);
          HDC dc = CreateSurfaceDC(&images[vector]);
          SetStretchBltMode(dc, mode);
          if (fromBitmap) {
            HDC memory = CreateCompatibleDC(dc);
            HBITMAP old = SelectObject(memory, bitmap);
            StretchBlt(dc, 2, 2, c.dw, c.dh, memory, c.xs, c.ys, c.sw, c.sh, SRCCOPY);
            SelectObject(memory, old);
            DeleteDC(memory);
          } else {
            StretchDIBits(dc, 2, 2, c.dw, c.dh, c.xs, c.ys, c.sw, c.sh, dib.bits.data(), &dib.info, DIB_RGB_COLORS,
                          SRCCOPY);
          }
          DeleteDC(dc);
        }
        EnableStretchCache(true);
        EXPECT_EQ(images[0], images[1]) << mode << " " << c.dw << "x" << c.dh << " bitmap " << fromBitmap;
      }
  DeleteObject(bitmap);
  DeleteDC(display);
}

TEST(FastPaths, WideRowsConvertLikeSinglePixels) {
  const int width = 2101;  // past the streaming threshold, and not a multiple of 4 or 8
  const auto rows = RandomRows(width, 2, 3);
  Dib24 dib(width, rows);
  for (bool vector : {true, false})
    for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Rgb16()}) {
      VectorLoops loops(vector);
      ModelGuard guard(model);
      HDC dc = CreateDisplayDC();
      HBITMAP bmp = CreateCompatibleBitmap(dc, width, 2);
      ASSERT_EQ(SetDIBits(dc, bmp, 0, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS), 2);
      const QImage& image = *DeviceBitmapImage(bmp);
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < width; ++x) {
          const std::uint32_t c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
          if (model.bitsPerPixel == 32) {
            ASSERT_EQ(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x], 0xFF000000u | c) << x;
          } else {
            const auto want = static_cast<std::uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F));
            ASSERT_EQ(reinterpret_cast<const std::uint16_t*>(image.constScanLine(y))[x], want) << x;
          }
        }
      }
      DeleteObject(bmp);
      DeleteDC(dc);
    }
}

// One big halftone stretch (enough work to be split over threads) equals the
// same stretch drawn in clip bands of 7 rows (each small enough for one).
TEST(FastPaths, HalftoneInOnePieceEqualsBands) {
  ModelGuard guard(DisplayModel::Rgb32());
  const int sw = 1200, sh = 900;
  Dib24 dib(sw, RandomRows(sw, sh, 5));
  for (auto [dw, dh] : {std::pair{301, 227}, std::pair{1250, 1000}}) {
    QImage whole = CreateBackingImage(dw, dh), banded = CreateBackingImage(dw, dh);
    HDC a = CreateSurfaceDC(&whole), b = CreateSurfaceDC(&banded);
    for (HDC dc : {a, b}) {
      COLORADJUSTMENT ca;
      GetColorAdjustment(dc, &ca);
      ca.caColorfulness = 30;
      SetColorAdjustment(dc, &ca);
      SetStretchBltMode(dc, HALFTONE);
    }
    StretchDIBits(a, 0, 0, dw, dh, 0, 0, sw, sh, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
    for (int top = 0; top < dh; top += 7) {
      SetDeviceClip(b, RECT{0, top, dw, top + 7});
      StretchDIBits(b, 0, 0, dw, dh, 0, 0, sw, sh, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
    }
    EXPECT_EQ(whole, banded) << dw << "x" << dh;
    // The plain loops give the same pixels as the vector ones.
    {
      VectorLoops plain(false);
      QImage scalar = CreateBackingImage(dw, dh);
      HDC c = CreateSurfaceDC(&scalar);
      COLORADJUSTMENT ca;
      GetColorAdjustment(c, &ca);
      ca.caColorfulness = 30;
      SetColorAdjustment(c, &ca);
      SetStretchBltMode(c, HALFTONE);
      StretchDIBits(c, 0, 0, dw, dh, 0, 0, sw, sh, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
      EXPECT_EQ(scalar, whole) << dw << "x" << dh;
      DeleteDC(c);
    }
    DeleteDC(a);
    DeleteDC(b);
  }
}

// Areas large enough to be written past the caches give the pixels of the
// same work in bands of 5 rows, which are written as usual: stretches from a
// device bitmap (drawn and kept, then copied from what was kept), nearest
// pixel enlarged (repeated rows), and a fill, at destinations off the
// 16-byte grid.
TEST(FastPaths, AreasWrittenPastTheCachesEqualBands) {
  ModelGuard guard(DisplayModel::Rgb32());
  const int sw = 700, sh = 500, w = 403, h = 301;
  Dib24 dib(sw, RandomRows(sw, sh, 11));
  HDC display = CreateDisplayDC();
  HBITMAP bitmap = CreateCompatibleBitmap(display, sw, sh);
  ASSERT_EQ(SetDIBits(display, bitmap, 0, sh, dib.bits.data(), &dib.info, DIB_RGB_COLORS), sh);
  HDC memory = CreateCompatibleDC(display);
  HBITMAP old = SelectObject(memory, bitmap);
  struct Shot {
    int mode;  // -1: a BLACKNESS fill of the destination
    int dx, dy, dw, dh, sx, sy, sw, sh;
  };
  const Shot shots[] = {
      {COLORONCOLOR, 1, 0, 401, 290, 0, 0, sw, sh},
      {COLORONCOLOR, 3, 1, 399, 299, 10, 10, 150, 120},
      {BLACKONWHITE, 2, 3, 400, 297, 0, 0, sw, sh},
      {HALFTONE, 1, 1, 401, 299, 0, 0, sw, sh},
      {-1, 2, 1, 399, 297, 0, 0, 0, 0},
  };
  const auto draw = [&](const Shot& s, const RECT& clip) {
    QImage image = CreateBackingImage(w, h);
    image.fill(0xFFFFFFFFu);
    HDC dc = CreateSurfaceDC(&image, clip);
    if (s.mode < 0) {
      BitBlt(dc, s.dx, s.dy, s.dw, s.dh, nullptr, 0, 0, BLACKNESS);
    } else {
      SetStretchBltMode(dc, s.mode);
      StretchBlt(dc, s.dx, s.dy, s.dw, s.dh, memory, s.sx, s.sy, s.sw, s.sh, SRCCOPY);
    }
    DeleteDC(dc);
    return image;
  };
  for (const Shot& s : shots) {
    QImage banded = CreateBackingImage(w, h);
    for (int top = 0; top < h; top += 5) {
      const QImage band = draw(s, RECT{0, top, w, top + 5});
      for (int y = top; y < std::min(h, top + 5); ++y)
        std::memcpy(banded.scanLine(y), band.constScanLine(y), static_cast<std::size_t>(banded.bytesPerLine()));
    }
    const RECT all{0, 0, w, h};
    EXPECT_EQ(draw(s, all), banded) << "mode " << s.mode;
    EXPECT_EQ(draw(s, all), banded) << "mode " << s.mode << ", from what was kept";
  }
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
  DeleteDC(display);
}

// A backing image of three-byte pixels is shown as Qt shows it, widened a
// strip at a time: the whole image and rectangles that start and end
// inside strips, on a window that has other pixels around them.
TEST(FastPaths, ThreeBytePixelsAreShownAsQtShowsThem) {
  ModelGuard guard(DisplayModel::Rgb24());
  const int w = 157, h = 75;
  QImage backing = CreateBackingImage(w, h);
  ASSERT_EQ(backing.format(), QImage::Format_BGR888);
  std::mt19937 random(5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 3 * w; ++x) backing.scanLine(y)[x] = static_cast<std::uint8_t>(random());
  for (const QRect& device : {QRect(0, 0, w, h), QRect(3, 29, 101, 37), QRect(156, 74, 1, 1)}) {
    QImage ours(w + 10, h + 10, QImage::Format_RGB32), qts(w + 10, h + 10, QImage::Format_RGB32);
    ours.fill(0xFF123456);
    qts.fill(0xFF123456);
    const QRectF logical(QPointF(device.left() + 4, device.top() + 6), QSizeF(device.size()));
    {
      QPainter painter(&ours);
      DrawBacking(painter, logical, backing, QRectF(device), 1.0);
      QPainter reference(&qts);
      reference.drawImage(logical, backing, QRectF(device));
    }
    EXPECT_EQ(ours, qts) << device.x() << "," << device.y() << " " << device.width() << "x" << device.height();
  }
}
}  // namespace

// The view's arithmetic without windows: zoom bound, fit, the drawing
// paths' rectangles, the available area and the progressive bands.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "view/miravel_view_geometry.h"

namespace vg = view_geometry;

namespace {

struct FitCase {
  LONG width, height, startZoom, availX, availY, zoom;
  const char* what;
};

TEST(ViewGeometry, ShrinkZoomToFitTable) {
  const std::vector<FitCase> cases = {
      {300, 200, 100, 800, 600, 100, "smaller than the area: shown at 100, never enlarged"},
      {4000, 3000, 100, 800, 600, 20, "600*100/3000 = 20, and 4000*20/100 = 800 fits"},
      {1000, 1000, 100, 300, 500, 30, "the height step, then the width step"},
      {2000, 100, 100, 800, 600, 40, "only the width limits"},
      {801, 601, 100, 800, 600, 99, "one pixel too large both ways"},
      {100, 100, 505, 800, 600, 505, "a zoom that already fits stays"},
      {50000, 50000, 100, 10, 10, 1, "cannot fit even at the minimum: stops at 1, not 0"},
      {3000, 3000, 100, -40, 5, 1, "a negative area stops at 1"},
      {3, 3, 100, 800, 600, 100, "tiny picture"},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(vg::ShrinkZoomToFit(c.startZoom, c.width, c.height, SIZE{c.availX, c.availY}), c.zoom) << c.what;
  }
}

TEST(ViewGeometry, ZoomBoundKeepsProductsIn32BitsAndNeverReachesZero) {
  const std::vector<LONG> sides = {0, 1, 7, 99, 100, 4000, 65535, 10'000'000, INT32_MAX};
  const std::vector<LONG> zooms = {INT32_MIN, -1, 0, 1, 37, 100, 150, 505, 1'000'000, INT32_MAX};
  for (LONG w : sides) {
    for (LONG h : sides) {
      for (LONG z : zooms) {
        const LONG b = vg::BoundZoom(z, w, h);
        ASSERT_GE(b, 1) << w << "x" << h << " zoom " << z;
        if (w <= vg::kZoomProductLimit && h <= vg::kZoomProductLimit) {
          ASSERT_LE(static_cast<std::int64_t>(w) * b, vg::kZoomProductLimit) << w << " zoom " << z;
          ASSERT_LE(static_cast<std::int64_t>(h) * b, vg::kZoomProductLimit) << h << " zoom " << z;
        }
        if (z >= 1 && b != z) {
          ASSERT_EQ(b, vg::MaxZoom(w, h)) << "a valid zoom is only ever lowered to the bound";
        }
        // Drawing the far corner of the scrolled view at the bound must not
        // overflow (UBSan checks the arithmetic).
        if (w <= 65535 && h <= 65535) {
          const SIZE zoomed = vg::ZoomedSize(w, h, b);
          const RECT area{zoomed.cx, zoomed.cy, zoomed.cx + 4000, zoomed.cy + 3000};
          const vg::PictureTransfer t = vg::DibTransfer(w, h, b, vg::kHalftoneRenderMode, area, POINT{}, false);
          ASSERT_GE(t.srcSize.cx, 1);
          ASSERT_GE(t.srcSize.cy, 1);
          (void)vg::DeviceBitmapTransfer(w, h, b, 0, area, POINT{}, false);
        }
      }
    }
  }
  EXPECT_EQ(vg::BoundZoom(0, 4000, 3000), 1);
  EXPECT_EQ(vg::BoundZoom(100, 4000, 3000), 100);
}

TEST(ViewGeometry, DirectCaseOnlyAtOneHundredOutsideHalfTone) {
  EXPECT_TRUE(vg::IsDirectCase(100, 0));
  EXPECT_TRUE(vg::IsDirectCase(100, 1));
  EXPECT_TRUE(vg::IsDirectCase(100, 2));
  EXPECT_FALSE(vg::IsDirectCase(100, 3));
  EXPECT_FALSE(vg::IsDirectCase(99, 1));
  EXPECT_FALSE(vg::IsDirectCase(150, 0));
}

TEST(ViewGeometry, DibTransfers) {
  // Direct: the whole picture at the offset, whatever the clip box.
  vg::PictureTransfer t = vg::DibTransfer(400, 300, 100, 1, RECT{10, 20, 110, 70}, POINT{3, 4}, false);
  EXPECT_TRUE(t.direct);
  EXPECT_EQ(t.dest.x, 3);
  EXPECT_EQ(t.dest.y, 4);
  EXPECT_EQ(t.destSize.cx, 400);
  EXPECT_EQ(t.destSize.cy, 300);
  EXPECT_EQ(t.src.x, 0);
  EXPECT_EQ(t.src.y, 0);

  // Stretched, clip box inside the picture at zoom 50: the source is twice
  // the box, and its y is counted from the bottom row (300 - 70*2).
  t = vg::DibTransfer(400, 300, 50, 1, RECT{10, 20, 110, 70}, POINT{}, false);
  EXPECT_FALSE(t.direct);
  EXPECT_EQ(t.dest.x, 10);
  EXPECT_EQ(t.dest.y, 20);
  EXPECT_EQ(t.destSize.cx, 100);
  EXPECT_EQ(t.destSize.cy, 50);
  EXPECT_EQ(t.src.x, 20);
  EXPECT_EQ(t.src.y, 160);
  EXPECT_EQ(t.srcSize.cx, 200);
  EXPECT_EQ(t.srcSize.cy, 100);

  // Half tone at 100 is stretched one for one.
  t = vg::DibTransfer(400, 300, 100, 3, RECT{0, 0, 50, 40}, POINT{}, false);
  EXPECT_FALSE(t.direct);
  EXPECT_EQ(t.destSize.cx, 50);
  EXPECT_EQ(t.srcSize.cx, 50);
  EXPECT_EQ(t.src.y, 260);

  // An area reaching past the zoomed picture is cut to the picture.
  t = vg::DibTransfer(100, 80, 200, 1, RECT{0, 0, 300, 300}, POINT{}, false);
  EXPECT_EQ(t.destSize.cx, 200);
  EXPECT_EQ(t.destSize.cy, 160);
  EXPECT_EQ(t.srcSize.cx, 100);
  EXPECT_EQ(t.srcSize.cy, 80);
  EXPECT_EQ(t.src.y, 0);

  // Full screen: the whole picture is the source, centred by the offset.
  const RECT screen{0, 0, 1024, 768};
  const POINT offset = vg::CenteringOffset(4000, 3000, 25, screen);
  EXPECT_EQ(offset.x, 12);
  EXPECT_EQ(offset.y, 9);
  t = vg::DibTransfer(4000, 3000, 25, 1, screen, offset, true);
  EXPECT_EQ(t.dest.x, 12);
  EXPECT_EQ(t.dest.y, 9);
  EXPECT_EQ(t.src.x, 0);
  EXPECT_EQ(t.src.y, 0);
  EXPECT_EQ(t.destSize.cx, 1000);
  EXPECT_EQ(t.destSize.cy, 750);
  EXPECT_EQ(t.srcSize.cx, 4000);
  EXPECT_EQ(t.srcSize.cy, 3000);
}

TEST(ViewGeometry, DeviceBitmapTransfers) {
  // Direct: only the clip box, from the same place in the bitmap.
  vg::PictureTransfer t = vg::DeviceBitmapTransfer(100, 80, 100, 0, RECT{50, 40, 250, 140}, POINT{}, false);
  EXPECT_TRUE(t.direct);
  EXPECT_EQ(t.dest.x, 50);
  EXPECT_EQ(t.dest.y, 40);
  EXPECT_EQ(t.destSize.cx, 100);
  EXPECT_EQ(t.destSize.cy, 80);
  EXPECT_EQ(t.src.x, 50);
  EXPECT_EQ(t.src.y, 40);
  // An empty clip box still moves one pixel.
  t = vg::DeviceBitmapTransfer(100, 80, 100, 0, RECT{5, 5, 5, 5}, POINT{}, false);
  EXPECT_EQ(t.destSize.cx, 1);
  EXPECT_EQ(t.destSize.cy, 1);
  // Stretched: the source origin is the box's origin unzoomed (top-down).
  t = vg::DeviceBitmapTransfer(400, 300, 50, 2, RECT{10, 20, 110, 70}, POINT{}, false);
  EXPECT_FALSE(t.direct);
  EXPECT_EQ(t.src.x, 20);
  EXPECT_EQ(t.src.y, 40);
  EXPECT_EQ(t.srcSize.cx, 200);
  EXPECT_EQ(t.srcSize.cy, 100);
  // Full screen direct: from the bitmap's origin, at the centring offset.
  t = vg::DeviceBitmapTransfer(400, 300, 100, 0, RECT{0, 0, 1024, 768}, POINT{312, 234}, true);
  EXPECT_EQ(t.dest.x, 312);
  EXPECT_EQ(t.dest.y, 234);
  EXPECT_EQ(t.src.x, 0);
  EXPECT_EQ(t.destSize.cx, 400);
}

TEST(ViewGeometry, CenteringOffsetOnlyWhereThereIsRoom) {
  const RECT screen{0, 0, 1024, 768};
  EXPECT_EQ(vg::CenteringOffset(400, 300, 100, screen).x, 312);
  EXPECT_EQ(vg::CenteringOffset(400, 300, 100, screen).y, 234);
  EXPECT_EQ(vg::CenteringOffset(2000, 300, 100, screen).x, 0);
  EXPECT_EQ(vg::CenteringOffset(2000, 300, 100, screen).y, 234);
  EXPECT_EQ(vg::CenteringOffset(1024, 768, 100, screen).x, 0);
}

TEST(ViewGeometry, AvailableSizeAndCentring) {
  // A frame with 4-pixel borders and a 19-pixel caption.
  const RECT frameFor100{-4, -23, 104, 104};
  const RECT mainClient{0, 0, 1000, 700};
  const SIZE a = vg::AvailableSize(frameFor100, mainClient, 30, 20);
  EXPECT_EQ(a.cx, 992);
  EXPECT_EQ(a.cy, 623);
  // Hidden bars give their room back.
  EXPECT_EQ(vg::AvailableSize(frameFor100, mainClient, 0, 0).cy, 673);

  const POINT p = vg::CentredFramePosition(SIZE{408, 327}, mainClient, 30, 20);
  EXPECT_EQ(p.x, 296);
  EXPECT_EQ(p.y, 161);
  // A frame as large as the area sits at the origin.
  const POINT q = vg::CentredFramePosition(SIZE{1000, 650}, mainClient, 30, 20);
  EXPECT_EQ(q.x, 0);
  EXPECT_EQ(q.y, 0);
}

TEST(ViewGeometry, ProgressiveBandsOfATwentieth) {
  RECT band{};
  // 1000 rows: nothing before 50 new rows, then the band between.
  EXPECT_FALSE(vg::ProgressiveBand(0, 49, 640, 1000, 100, &band));
  ASSERT_TRUE(vg::ProgressiveBand(0, 50, 640, 1000, 100, &band));
  EXPECT_EQ(band.left, 0);
  EXPECT_EQ(band.top, 0);
  EXPECT_EQ(band.right, 640);
  EXPECT_EQ(band.bottom, 50);
  EXPECT_FALSE(vg::ProgressiveBand(50, 99, 640, 1000, 100, &band));
  ASSERT_TRUE(vg::ProgressiveBand(50, 180, 640, 1000, 50, &band));
  EXPECT_EQ(band.top, 25);
  EXPECT_EQ(band.right, 320);
  EXPECT_EQ(band.bottom, 90);
  // Before the load thread starts the counter is -1.
  EXPECT_FALSE(vg::ProgressiveBand(0, -1, 640, 1000, 100, &band));
  // Under 20 rows the threshold is 0: every tick gives a (maybe empty) band.
  ASSERT_TRUE(vg::ProgressiveBand(7, 7, 30, 19, 100, &band));
  EXPECT_EQ(band.top, 7);
  EXPECT_EQ(band.bottom, 7);

  const RECT rest = vg::RemainingRows(600, 640, 1000, 50);
  EXPECT_EQ(rest.top, 300);
  EXPECT_EQ(rest.right, 320);
  EXPECT_EQ(rest.bottom, 500);
}

}  // namespace

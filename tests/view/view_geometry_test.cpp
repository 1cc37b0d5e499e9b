// The view's arithmetic without windows: zoom bound, fit, the drawing
// paths' rectangles, the available area and the progressive bands.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/ui/rect.h"
#include "view/miravel_view_geometry.h"

namespace vg = view_geometry;

namespace {

// One row of the fitting table: picture size, the zoom to start from, the room on offer and the
// zoom expected back. Rows are filled by position and the first six fields share one type, so a
// swapped pair still compiles and only shows as a wrong result.
struct FitCase {
  LONG width, height, startZoom, availX, availY, zoom;
  const char* what;
};

// The rows pin the order of the steps and the integer rounding. For 1000 x 1000 in 300 x 500 the
// height gives 500*100/1000 = 50; the width, then 500, is still over 300, so 300*100/1000 = 30
// replaces it. For 801 x 601 in 800 x 600, 600*100/601 rounds down to 99, and 801*99/100 = 792
// fits.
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
  // EXPECT lets the later rows run after one fails, and c.what names the row.
  for (const FitCase& c : cases) {
    EXPECT_EQ(vg::ShrinkZoomToFit(c.startZoom, c.width, c.height, SIZE{c.availX, c.availY}), c.zoom) << c.what;
  }
}

// Every pairing of the sides and zooms below is tried, 810 in all, so zero sides, negative zooms
// and the 32-bit extremes also meet each other.
TEST(ViewGeometry, ZoomBoundKeepsProductsIn32BitsAndNeverReachesZero) {
  const std::vector<LONG> sides = {0, 1, 7, 99, 100, 4000, 65535, 10'000'000, INT32_MAX};
  const std::vector<LONG> zooms = {INT32_MIN, -1, 0, 1, 37, 100, 150, 505, 1'000'000, INT32_MAX};
  for (LONG w : sides) {
    for (LONG h : sides) {
      for (LONG z : zooms) {
        const LONG b = vg::BoundZoom(z, w, h);
        ASSERT_GE(b, 1) << w << "x" << h << " zoom " << z;
        // A side above the limit exceeds it even at zoom 1, the lowest result allowed, so the
        // product can be held to the limit only for sides within it.
        if (w <= vg::kZoomProductLimit && h <= vg::kZoomProductLimit) {
          // Widened to 64 bits so that a bound that came out too high fails here instead of
          // overflowing in the check itself.
          ASSERT_LE(static_cast<std::int64_t>(w) * b, vg::kZoomProductLimit) << w << " zoom " << z;
          ASSERT_LE(static_cast<std::int64_t>(h) * b, vg::kZoomProductLimit) << h << " zoom " << z;
        }
        // Zooms below 1 are left out because they are raised to 1, which need not be the maximum
        // for that size.
        if (z >= 1 && b != z) {
          ASSERT_EQ(b, vg::MaxZoom(w, h)) << "a valid zoom is only ever lowered to the bound";
        }
        // Drawing the far corner of the scrolled view at the bound must not
        // overflow (UBSan checks the arithmetic).
        if (w <= 65535 && h <= 65535) {
          // The area begins exactly where the zoomed picture ends, so it covers none of the
          // picture, yet the source must still be at least one pixel each way. Half tone is passed
          // because it keeps zoom 100 on the stretching path too; the direct case would skip that
          // arithmetic.
          const SIZE zoomed = vg::ZoomedSize(w, h, b);
          const RECT area{zoomed.cx, zoomed.cy, zoomed.cx + 4000, zoomed.cy + 3000};
          const vg::PictureTransfer t = vg::DibTransfer(w, h, b, kRenderHalfTone, area, POINT{}, false);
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

// The arguments are the zoom and the drawing mode; mode 3 is half tone, which is stretched even at
// 100.
TEST(ViewGeometry, DirectCaseOnlyAtOneHundredOutsideHalfTone) {
  EXPECT_TRUE(vg::IsDirectCase(100, 0));
  EXPECT_TRUE(vg::IsDirectCase(100, 1));
  EXPECT_TRUE(vg::IsDirectCase(100, 2));
  EXPECT_FALSE(vg::IsDirectCase(100, 3));
  EXPECT_FALSE(vg::IsDirectCase(99, 1));
  EXPECT_FALSE(vg::IsDirectCase(150, 0));
}

// One drawing request and the rectangles expected for it. Rows are filled by position, so a field
// added or moved here shifts the values of every row in the table.
struct TransferCase {
  const char* what;
  bool fromDib;  // DIB rows, else a device bitmap
  LONG width, height, zoom, mode;
  // The clip box in window coordinates, or the whole screen when fullScreen is set.
  RECT area;
  POINT offset;
  bool fullScreen;
  // Expected:
  bool direct;
  POINT dest;
  SIZE destSize;
  // In picture pixels, unzoomed. A stretched DIB counts y from the bottom row and a bitmap from
  // the top, so the same box at zoom 50 gives y 160 for the first and 40 for the second.
  POINT src;
  SIZE srcSize;
};

// In the stretched rows the box is divided by the zoom: at 50, left 10 becomes 20 and a width of
// 100 becomes 200. A box reaching past the picture is cut first: 100 x 80 at 200 covers 200 x 160,
// so a box of 300 x 300 draws just that much.
TEST(ViewGeometry, TransferRectanglesOfBothPaths) {
  const RECT box{10, 20, 110, 70};
  const RECT screen{0, 0, 1024, 768};
  const std::vector<TransferCase> cases = {
      {"DIB direct: the whole picture at the offset, whatever the clip box",
       true,
       400,
       300,
       100,
       1,
       box,
       {3, 4},
       false,
       true,
       {3, 4},
       {400, 300},
       {0, 0},
       {400, 300}},
      {"DIB stretched at 50: twice the box, y from the bottom row (300 - 70*2)",
       true,
       400,
       300,
       50,
       1,
       box,
       {},
       false,
       false,
       {10, 20},
       {100, 50},
       {20, 160},
       {200, 100}},
      {"DIB half tone at 100 is stretched one for one",
       true,
       400,
       300,
       100,
       3,
       {0, 0, 50, 40},
       {},
       false,
       false,
       {0, 0},
       {50, 40},
       {0, 260},
       {50, 40}},
      {"DIB area past the zoomed picture is cut to it",
       true,
       100,
       80,
       200,
       1,
       {0, 0, 300, 300},
       {},
       false,
       false,
       {0, 0},
       {200, 160},
       {0, 0},
       {100, 80}},
      {"DIB full screen: whole picture, centred",
       true,
       4000,
       3000,
       25,
       1,
       screen,
       {12, 9},
       true,
       false,
       {12, 9},
       {1000, 750},
       {0, 0},
       {4000, 3000}},
      {"bitmap direct: only the clip box, from the same place",
       false,
       100,
       80,
       100,
       0,
       {50, 40, 250, 140},
       {},
       false,
       true,
       {50, 40},
       {100, 80},
       {50, 40},
       {100, 80}},
      {"bitmap direct: an empty clip box still moves one pixel",
       false,
       100,
       80,
       100,
       0,
       {5, 5, 5, 5},
       {},
       false,
       true,
       {5, 5},
       {1, 1},
       {5, 5},
       {1, 1}},
      {"bitmap stretched: the box's origin unzoomed, top-down",
       false,
       400,
       300,
       50,
       2,
       box,
       {},
       false,
       false,
       {10, 20},
       {100, 50},
       {20, 40},
       {200, 100}},
      {"bitmap full screen direct: from the origin, at the offset",
       false,
       400,
       300,
       100,
       0,
       screen,
       {312, 234},
       true,
       true,
       {312, 234},
       {400, 300},
       {0, 0},
       {400, 300}},
  };
  for (const TransferCase& c : cases) {
    const vg::PictureTransfer t =
        c.fromDib ? vg::DibTransfer(c.width, c.height, c.zoom, c.mode, c.area, c.offset, c.fullScreen)
                  : vg::DeviceBitmapTransfer(c.width, c.height, c.zoom, c.mode, c.area, c.offset, c.fullScreen);
    EXPECT_EQ(t.direct, c.direct) << c.what;
    EXPECT_EQ(CPoint(t.dest), CPoint(c.dest)) << c.what;
    EXPECT_EQ(CSize(t.destSize), CSize(c.destSize)) << c.what;
    EXPECT_EQ(CPoint(t.src), CPoint(c.src)) << c.what;
    EXPECT_EQ(CSize(t.srcSize), CSize(c.srcSize)) << c.what;
  }
  // The full-screen offset of the case above.
  EXPECT_EQ(CPoint(vg::CenteringOffset(4000, 3000, 25, screen)), CPoint(12, 9));
}

// Half the room left over on each axis, worked out separately: (1024 - 400)/2 = 312 and (768 -
// 300)/2 = 234. A width of 2000 gives 0, not the negative (1024 - 2000)/2, while its height is
// still centred.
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
  // The frame is measured around a 100 x 100 client, so it adds 108 - 100 = 8 across and 127 - 100
  // = 27 down. That leaves 1000 - 8 = 992 and, with both bars taken off, 700 - 27 - 30 - 20 = 623.
  const SIZE a = vg::AvailableSize(frameFor100, mainClient, 30, 20);
  EXPECT_EQ(a.cx, 992);
  EXPECT_EQ(a.cy, 623);
  // Hidden bars give their room back.
  EXPECT_EQ(vg::AvailableSize(frameFor100, mainClient, 0, 0).cy, 673);

  // The bars come off the height before halving: (1000 - 408)/2 = 296 and (700 - 50 - 327)/2 =
  // 161, rounded down.
  const POINT p = vg::CentredFramePosition(SIZE{408, 327}, mainClient, 30, 20);
  EXPECT_EQ(p.x, 296);
  EXPECT_EQ(p.y, 161);
  // A frame as large as the area sits at the origin.
  const POINT q = vg::CentredFramePosition(SIZE{1000, 650}, mainClient, 30, 20);
  EXPECT_EQ(q.x, 0);
  EXPECT_EQ(q.y, 0);
}

// Orientations 3 and 4 count the rows from the bottom: 1000 - 200 = 800 to 900, or 400 to 450 at
// 50 %. From 5 on the rows become columns, counted from the left for 5 and 8 and from the right
// for 6 and 7.
TEST(ViewGeometry, TurnedRowsFillTheShownPartTheyTurnInto) {
  // The file's rows 100 to 200 of a 640 x 1000 picture, shown 1000 x 640
  // when turned a quarter (at 50 %: 500 x 320) or 640 x 1000 otherwise.
  const struct {
    int orientation;
    RECT expected;
  } cases[] = {
      {1, {0, 50, 320, 100}}, {2, {0, 50, 320, 100}},  {3, {0, 400, 320, 450}}, {4, {0, 400, 320, 450}},
      {5, {50, 0, 100, 320}}, {6, {400, 0, 450, 320}}, {7, {400, 0, 450, 320}}, {8, {50, 0, 100, 320}},
  };
  for (const auto& c : cases) {
    const bool turned = c.orientation >= 5;
    // The size passed is that of the picture as shown, so width and height change places for the
    // quarter turns while the row numbers stay the file's.
    const RECT r = vg::TurnedRows(c.orientation, 100, 200, turned ? 1000 : 640, turned ? 640 : 1000, 50);
    EXPECT_TRUE(r.left == c.expected.left && r.top == c.expected.top && r.right == c.expected.right &&
                r.bottom == c.expected.bottom)
        << c.orientation << ": " << r.left << " " << r.top << " " << r.right << " " << r.bottom;
  }
}

// A band is due once the new rows reach a twentieth of the height, 1000/20 = 50 here. Its edges
// are then zoomed: rows 50 to 180 at 50 % become 25 to 90, and the width 640 becomes 320.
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

  // The rest has no threshold: it runs from the last row drawn to the picture's end, 600 to 1000,
  // which is 300 to 500 at 50 %.
  const RECT rest = vg::RemainingRows(600, 640, 1000, 50);
  EXPECT_EQ(rest.top, 300);
  EXPECT_EQ(rest.right, 320);
  EXPECT_EQ(rest.bottom, 500);
}

}  // namespace

// The picture view's arithmetic (see the header for the rules).
#include "view/miravel_view_geometry.h"

#include <algorithm>
#include <cstdint>

#include "readers/orientation.h"

namespace view_geometry {

// Turns picture sizes, a zoom in per cent and client rectangles into bounded zooms, sizes and
// transfer rectangles, keeping no state between calls. A zoom has to be bounded before it reaches
// the transfer functions, because their stretched case divides by it. Both of these choose between
// direct and stretched drawing by the same test and share one sizing helper, and TransferCover
// then cuts their result down to the pixels really filled. During a load, row counts become bands
// of the zoomed picture, with edges truncated alike so that successive bands of an unturned
// picture join.
LONG MaxZoom(LONG width, LONG height) {
  // The 1 keeps the division below valid while the picture's size is still 0 x 0.
  const LONG longest = std::max<LONG>({width, height, 1});
  return std::max(kMinZoom, kZoomProductLimit / longest);
}

// std::clamp needs its lower bound not to exceed the upper one, which MaxZoom ensures by returning
// at least kMinZoom.
LONG BoundZoom(LONG zoom, LONG width, LONG height) { return std::clamp(zoom, kMinZoom, MaxZoom(width, height)); }

// For 1000 x 800 at zoom 100 in 500 x 600, the height gives 600 * 100 / 800 = 75, then the width,
// still 750, gives 500 * 100 / 1000 = 50. A zero or negative available side ends at kMinZoom
// through BoundZoom.
LONG ShrinkZoomToFit(LONG zoom, LONG width, LONG height, SIZE available) {
  LONG z = BoundZoom(zoom, width, height);
  if (width <= 0 || height <= 0) {
    return z;
  }
  for (;;) {
    if (height * z / 100 > available.cy) {
      z = BoundZoom(available.cy * 100 / height, width, height);
    }
    if (width * z / 100 > available.cx) {
      z = BoundZoom(available.cx * 100 / width, width, height);
    }
    const bool fits = height * z / 100 <= available.cy && width * z / 100 <= available.cx;
    // At the minimum zoom a picture that still does not fit is scrolled.
    if (fits || z == kMinZoom) {
      return z;
    }
  }
}

SIZE ZoomedSize(LONG width, LONG height, LONG zoom) { return SIZE{width * zoom / 100, height * zoom / 100}; }

POINT CenteringOffset(LONG width, LONG height, LONG zoom, const RECT& area) {
  POINT offset;
  const SIZE zoomed = ZoomedSize(width, height, zoom);
  if (area.right - area.left > zoomed.cx) {
    offset.x = (area.right - area.left - zoomed.cx) / 2;
  }
  if (area.bottom - area.top > zoomed.cy) {
    offset.y = (area.bottom - area.top - zoomed.cy) / 2;
  }
  return offset;
}

bool IsDirectCase(LONG zoom, LONG renderMode) { return zoom == 100 && renderMode != kRenderHalfTone; }

namespace {

// The stretched case's destination and source sizes: the area, or the
// zoomed picture where the area reaches beyond it.
void StretchSizes(LONG width, LONG height, LONG zoom, const RECT& area, SIZE& dest, SIZE& src) {
  dest.cx = area.right - area.left;
  // The area is compared in picture pixels: 300 wide at zoom 50 would need 600, so a picture 200
  // wide limits the destination to 100.
  if ((area.right - area.left) * 100 / zoom > width) {
    dest.cx = width * zoom / 100;
  }
  dest.cy = area.bottom - area.top;
  if ((area.bottom - area.top) * 100 / zoom > height) {
    dest.cy = height * zoom / 100;
  }
  // Truncation can leave no source at high zooms: 3 destination pixels at zoom 400 give 300 / 400
  // = 0, which is raised to 1.
  src.cx = std::max<LONG>(1, dest.cx * 100 / zoom);
  src.cy = std::max<LONG>(1, dest.cy * 100 / zoom);
}

}  // namespace

PictureTransfer DibTransfer(LONG width, LONG height, LONG zoom, LONG renderMode, const RECT& area, POINT offset,
                            bool fullScreen) {
  PictureTransfer t;
  t.direct = IsDirectCase(zoom, renderMode);
  if (t.direct) {
    // The direct case ignores the area, so the offset alone places the picture.
    t.dest = offset;
    t.destSize = SIZE{width, height};
    t.src = POINT{0, 0};
    t.srcSize = t.destSize;
    return t;
  }
  StretchSizes(width, height, zoom, area, t.destSize, t.srcSize);
  t.dest = POINT{area.left + offset.x, area.top + offset.y};
  t.src.x = fullScreen ? 0 : area.left * 100 / zoom;
  // DIB rows are bottom-up, so the source rectangle is addressed from the bottom.
  t.src.y = height - std::min(area.bottom * 100 / zoom, height);
  return t;
}

PictureTransfer DeviceBitmapTransfer(LONG width, LONG height, LONG zoom, LONG renderMode, const RECT& area,
                                     POINT offset, bool fullScreen) {
  PictureTransfer t;
  t.direct = IsDirectCase(zoom, renderMode);
  t.dest = POINT{area.left + offset.x, area.top + offset.y};
  if (t.direct) {
    t.destSize.cx = std::min(width, std::max<LONG>(1, area.right - area.left));
    t.destSize.cy = std::min(height, std::max<LONG>(1, area.bottom - area.top));
    // At zoom 100 area coordinates are already picture pixels, so no scaling is needed.
    t.src = fullScreen ? POINT{0, 0} : POINT{area.left, area.top};
    t.srcSize = t.destSize;
    return t;
  }
  StretchSizes(width, height, zoom, area, t.destSize, t.srcSize);
  // Here y counts from the top, unlike in DibTransfer.
  t.src = fullScreen ? POINT{0, 0} : POINT{area.left * 100 / zoom, area.top * 100 / zoom};
  return t;
}

namespace {

RECT Intersection(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// Inverted rectangles count as empty too, since Intersection returns one for rectangles that do
// not meet.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

RECT TransferCover(const PictureTransfer& t, const RECT& area, SIZE zoomed, bool fullScreen) {
  if (area.left < 0 || area.top < 0) {
    return RECT{};
  }
  const RECT dest{t.dest.x, t.dest.y, t.dest.x + t.destSize.cx, t.dest.y + t.destSize.cy};
  RECT cover = Intersection(dest, area);
  if (!fullScreen) {
    cover = Intersection(cover, RECT{0, 0, zoomed.cx, zoomed.cy});
  }
  return IsEmpty(cover) ? RECT{} : cover;
}

int RectsAround(const RECT& box, const RECT& inner, RECT out[4]) {
  const RECT in = Intersection(box, inner);
  if (IsEmpty(box)) {
    return 0;
  }
  if (IsEmpty(in)) {
    out[0] = box;
    return 1;
  }
  int n = 0;
  // Empty bands are dropped, so an inner rectangle covering the whole box yields 0.
  const auto add = [&](LONG left, LONG top, LONG right, LONG bottom) {
    if (right > left && bottom > top) {
      out[n++] = RECT{left, top, right, bottom};
    }
  };
  // The upper and lower bands take the box's full width and the side bands only the rows between,
  // so no two overlap.
  add(box.left, box.top, box.right, in.top);
  add(box.left, in.bottom, box.right, box.bottom);
  add(box.left, in.top, in.left, in.bottom);
  add(in.right, in.top, box.right, in.bottom);
  return n;
}

SIZE AvailableSize(const RECT& frameFor100, const RECT& mainClient, LONG toolBarHeight, LONG statusBarHeight) {
  const LONG mw = mainClient.right - mainClient.left;
  const LONG mh = mainClient.bottom - mainClient.top;
  // The frame's borders are its size less the 100 client pixels: a frame from -4 to 104 in a 1000
  // wide client area leaves 1000 - 108 + 100 = 992.
  return SIZE{mw - frameFor100.right + frameFor100.left + 100,
              mh - frameFor100.bottom + frameFor100.top + 100 - toolBarHeight - statusBarHeight};
}

POINT CentredFramePosition(SIZE frameSize, const RECT& mainClient, LONG toolBarHeight, LONG statusBarHeight) {
  const LONG mw = mainClient.right - mainClient.left;
  const LONG mh = mainClient.bottom - mainClient.top;
  // A frame larger than the room left gets a negative position and overhangs equally on both
  // sides.
  return POINT{(mw - frameSize.cx) / 2, (mh - toolBarHeight - statusBarHeight - frameSize.cy) / 2};
}

bool ProgressiveBand(LONG rowsShown, LONG rowsDone, LONG width, LONG height, LONG zoom, RECT* band) {
  // At height 400 the step is 20 rows. On false the band is left untouched, and Tick keeps its
  // shown count, so small arrivals add up.
  if (rowsDone - rowsShown < height / 20) {
    return false;
  }
  *band = RECT{0, rowsShown * zoom / 100, width * zoom / 100, rowsDone * zoom / 100};
  return true;
}

RECT RemainingRows(LONG rowsShown, LONG width, LONG height, LONG zoom) {
  return RECT{0, rowsShown * zoom / 100, width * zoom / 100, height * zoom / 100};
}

RECT TurnedRows(int orientation, LONG first, LONG last, LONG width, LONG height, LONG zoom) {
  // The width and height are those of the turned picture, so a quarter turn exchanges them to
  // recover the stored sides.
  const bool swaps = OrientationSwapsSides(orientation);
  const auto storedWidth = static_cast<std::uint32_t>(swaps ? height : width);
  const auto storedHeight = static_cast<std::uint32_t>(swaps ? width : height);
  // Without this test the unsigned storedWidth - 1 below would wrap around.
  if (storedWidth == 0 || last <= first) return RECT{0, 0, 0, 0};
  // Opposite corners of the stored band are mapped; a turn may reverse their order, hence the
  // minimum and maximum below.
  const OrientedPoint a = OrientPoint(orientation, storedWidth, storedHeight, 0, static_cast<std::uint32_t>(first));
  const OrientedPoint b =
      OrientPoint(orientation, storedWidth, storedHeight, storedWidth - 1, static_cast<std::uint32_t>(last - 1));
  const auto left = static_cast<LONG>(std::min(a.x, b.x));
  const auto top = static_cast<LONG>(std::min(a.y, b.y));
  // The mapped corners are inclusive pixels, so 1 is added to make the right and bottom edges
  // exclusive.
  const auto right = static_cast<LONG>(std::max(a.x, b.x)) + 1;
  const auto bottom = static_cast<LONG>(std::max(a.y, b.y)) + 1;
  // Rounded outwards: a partly covered pixel of the zoomed picture repaints.
  return RECT{left * zoom / 100, top * zoom / 100, (right * zoom + 99) / 100, (bottom * zoom + 99) / 100};
}

}  // namespace view_geometry

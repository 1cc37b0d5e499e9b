// The zoom commands' arithmetic (see the header for the rules).
#include "view/zoom_geometry.h"

#include <algorithm>
#include <limits>

#include "view/miravel_view_geometry.h"

namespace view_geometry {

namespace {

// Saturates at the nearest end of LONG's range, where a bare cast would change an out-of-range
// value.
LONG ToLong(long long value) {
  return static_cast<LONG>(
      std::clamp<long long>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

}  // namespace

// For a positive zoom, zoom x 1.5 truncated is zoom + zoom / 2, which cannot
// overflow for any bounded zoom.
LONG ZoomedIn(LONG zoom) { return zoom + zoom / 2; }

// Truncation means this does not always undo ZoomedIn: 225 steps in to 337, which steps back to
// 224.
LONG ZoomedOut(LONG zoom) { return std::max<LONG>(kMinZoom, ToLong(static_cast<long long>(zoom) * 2 / 3)); }

// The zoom is a percentage and must not be zero. Multiplying before dividing keeps precision:
// scroll 30 plus client 45 at zoom 150 gives 75 * 100 / 150 = 50.
POINT PicturePointAt(POINT at, POINT scroll, LONG zoom) {
  return POINT{ToLong((static_cast<long long>(scroll.x) + at.x) * 100 / zoom),
               ToLong((static_cast<long long>(scroll.y) + at.y) * 100 / zoom)};
}

// Inverts PicturePointAt up to truncation: point 50 under client 45 at zoom 150 gives 75 - 45 =
// 30. The result is negative when the scaled point is less than `at`.
POINT ScrollKeepingPointAt(POINT point, POINT at, LONG zoom) {
  return POINT{ToLong(static_cast<long long>(zoom) * point.x / 100 - at.x),
               ToLong(static_cast<long long>(zoom) * point.y / 100 - at.y)};
}

POINT PicturePointAtCentre(POINT scroll, SIZE client, LONG zoom) {
  return POINT{ToLong((static_cast<long long>(scroll.x) + client.cx / 2) * 100 / zoom),
               ToLong((static_cast<long long>(scroll.y) + client.cy / 2) * 100 / zoom)};
}

POINT PicturePointAtBandCentre(const RECT& band, POINT scroll, LONG zoom) {
  // Widened before subtracting, since the distance between two LONG edges may not fit a LONG.
  const long long cx = static_cast<long long>(band.left) + (static_cast<long long>(band.right) - band.left) / 2;
  const long long cy = static_cast<long long>(band.top) + (static_cast<long long>(band.bottom) - band.top) / 2;
  return POINT{ToLong((cx + scroll.x) * 100 / zoom), ToLong((cy + scroll.y) * 100 / zoom)};
}

// Same as ScrollKeepingPointAt with `at` at half the client size, matching the halving in
// PicturePointAtCentre.
POINT ScrollToCentre(POINT point, SIZE client, LONG zoom) {
  return POINT{ToLong(static_cast<long long>(zoom) * point.x / 100 - client.cx / 2),
               ToLong(static_cast<long long>(zoom) * point.y / 100 - client.cy / 2)};
}

// The smaller factor wins so the whole band stays visible: a 200 x 100 band in an 800 x 600 client
// at zoom 100 has factors 4 and 6, giving 400 before BoundZoom.
LONG BandZoom(const RECT& band, SIZE client, LONG zoom, LONG width, LONG height) {
  const double fx = static_cast<double>(client.cx) / (static_cast<double>(band.right) - band.left);
  const double fy = static_cast<double>(client.cy) / (static_cast<double>(band.bottom) - band.top);
  // Cut to the bound's range before the conversion, which a huge factor
  // would otherwise overflow.
  const double zoomed = std::min(fx, fy) * zoom;
  const double limited = std::clamp(zoomed, static_cast<double>(kMinZoom), static_cast<double>(kZoomProductLimit));
  return BoundZoom(static_cast<LONG>(limited), width, height);
}

}  // namespace view_geometry

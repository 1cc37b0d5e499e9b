// The zoom commands' arithmetic, apart from the view's windows: the next
// step in, the picture point at a centre and the scroll position that brings
// it back there, and the zoom that makes a dragged band fill the window.
// Divisions truncate toward zero; products go through 64 bits and every zoom
// through view_geometry::BoundZoom, so nothing here can overflow.
#pragma once

#include "platform/kernel/wintypes.h"

namespace view_geometry {

// Half again, truncated: 100, 150, 225, 337, 505; 1 stays 1.
LONG ZoomedIn(LONG zoom);

// The wheel's step back: two thirds, truncated, never below 1 (150 gives
// 100 again, 225 gives 150).
LONG ZoomedOut(LONG zoom);

// The picture point under client point `at` of a view scrolled to `scroll`.
POINT PicturePointAt(POINT at, POINT scroll, LONG zoom);
// The scroll position that puts picture point `point` under client point
// `at` at `zoom` (the scroll view clamps it to its range).
POINT ScrollKeepingPointAt(POINT point, POINT at, LONG zoom);

// The picture point at the centre of a client area of `client` scrolled to
// `scroll`, at `zoom`.
POINT PicturePointAtCentre(POINT scroll, SIZE client, LONG zoom);
// The picture point at the centre of `band` (client coordinates).
POINT PicturePointAtBandCentre(const RECT& band, POINT scroll, LONG zoom);
// The scroll position that shows picture point `point` at the client
// area's centre at `zoom` (the scroll view clamps it to its range).
POINT ScrollToCentre(POINT point, SIZE client, LONG zoom);

// The zoom at which `band` (not empty) fills the client area on its tighter
// axis: min(cw / bw, ch / bh) x zoom, truncated, bounded for the picture.
// A band larger than the client area gives a smaller zoom.
LONG BandZoom(const RECT& band, SIZE client, LONG zoom, LONG width, LONG height);

}  // namespace view_geometry

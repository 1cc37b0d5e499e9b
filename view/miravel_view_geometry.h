// The picture view's arithmetic, kept apart from its windows so that it can
// be checked on its own: the zoom bound, the fit of a picture into an area,
// the two drawing paths' transfer rectangles, and the progressive bands.
// All geometry is 32-bit with divisions truncating toward zero.
#pragma once

#include "app/app_options.h"
#include "platform/kernel/wintypes.h"

namespace view_geometry {

// The zoom stays in [kMinZoom, MaxZoom(W, H)]: every drawing and zoom step
// divides by it, and W x Z, H x Z must leave room in 32 bits for the logical
// coordinates that are multiplied by 100 while drawing (a clip box's bottom
// is at most the zoomed height plus a client height). Half of the 32-bit
// range leaves that room for any client area a screen can have.
constexpr LONG kMinZoom = 1;
constexpr LONG kZoomProductLimit = 0x40000000;  // W x Z and H x Z never exceed this

LONG MaxZoom(LONG width, LONG height);
// The one place that bounds a zoom for a picture of width x height.
LONG BoundZoom(LONG zoom, LONG width, LONG height);

// Shrinks `zoom` (never enlarges it) until width x height zoomed fits in
// `available`: first by the height, then by the width, repeated until both
// fit or the zoom is at its minimum.
LONG ShrinkZoomToFit(LONG zoom, LONG width, LONG height, SIZE available);

// The picture's zoomed size (W x Z / 100, H x Z / 100).
SIZE ZoomedSize(LONG width, LONG height, LONG zoom);

// The full-screen centring offset of a zoomed picture inside `area`; each
// component is 0 when the picture does not leave room on that axis.
POINT CenteringOffset(LONG width, LONG height, LONG zoom, const RECT& area);

// Zoom 100 in any mode but half tone is drawn pixel for pixel; everything
// else is stretched (half tone at 100 is stretched so that its colour
// adjustment applies).
bool IsDirectCase(LONG zoom, LONG renderMode);

// One transfer of picture pixels to the DC: the destination and source
// rectangles of SetDIBitsToDevice / StretchDIBits / BitBlt / StretchBlt.
struct PictureTransfer {
  bool direct = false;
  POINT dest;
  SIZE destSize;
  POINT src;  // for DIBs in the stretched case, y counts from the bottom row
  SIZE srcSize;
};

// From DIB rows. Direct: the whole picture at the offset (the platform clips).
PictureTransfer DibTransfer(LONG width, LONG height, LONG zoom, LONG renderMode, const RECT& area, POINT offset,
                            bool fullScreen);
// From a device bitmap. Only the clip box is transferred.
PictureTransfer DeviceBitmapTransfer(LONG width, LONG height, LONG zoom, LONG renderMode, const RECT& area,
                                     POINT offset, bool fullScreen);

// The part of `area` a transfer fills with picture pixels: its destination
// within the area and, but in full screen (drawn from the picture's corner),
// within the zoomed picture of `zoomed` at the origin, past whose edges
// destination pixels map to no source pixel. Every pixel of it is drawn, so
// the background beneath need not be erased first. Empty for an area left
// or above the origin, whose mapping rounds the other way.
RECT TransferCover(const PictureTransfer& t, const RECT& area, SIZE zoomed, bool fullScreen);

// The parts of `box` outside `inner`, as up to four bands (above, below,
// left of and right of it) written to `out`; returns how many.
int RectsAround(const RECT& box, const RECT& inner, RECT out[4]);

// The client size a view would have in a child frame filling the main
// frame's client area: `frameFor100` is the frame rectangle that a 100 x 100
// client rectangle at the origin needs; the bars take their heights.
SIZE AvailableSize(const RECT& frameFor100, const RECT& mainClient, LONG toolBarHeight, LONG statusBarHeight);

// Top-left of a frame of `frameSize` centred in the MDI client area.
POINT CentredFramePosition(SIZE frameSize, const RECT& mainClient, LONG toolBarHeight, LONG statusBarHeight);

// Progressive display: the band to invalidate when a twentieth of the
// height has arrived since `rowsShown`; false when it is not time yet.
bool ProgressiveBand(LONG rowsShown, LONG rowsDone, LONG width, LONG height, LONG zoom, RECT* band);
// The rows not yet shown when the load has ended.
RECT RemainingRows(LONG rowsShown, LONG width, LONG height, LONG zoom);
// Rows [first, last) as the file stores them, of a picture shown turned by
// `orientation` at width x height: the part of the zoomed picture they fill.
RECT TurnedRows(int orientation, LONG first, LONG last, LONG width, LONG height, LONG zoom);

}  // namespace view_geometry

// Device contexts: the display DC, memory DCs and the state every DC keeps
// (selection, viewport origin, modes). Surface DCs and the clip box within
// a DC's pixels are in dc_pixels.cpp, with the drawing side.
#include <new>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/system_palette.h"

namespace {

// One 1x1 bitmap is shared by the memory DCs and built on first use. If allocation fails, the
// throw leaves the static unset, so the next call tries again. The stock mark keeps DeleteObject
// from freeing it and selection from counting it.
HBITMAP StockBitmap() {
  static HBITMAP__* bitmap = [] {
    HBITMAP__* b = NewDeviceBitmap(1, 1, QImage::Format_RGB32);
    if (!b) throw std::bad_alloc();
    b->stock = true;
    return b;
  }();
  return bitmap;
}

RECT WholeBitmap(HBITMAP bitmap) { return RECT{0, 0, bitmap->pixels.width, bitmap->pixels.height}; }

}  // namespace

HDC NewDC(SurfaceKind kind) {
  auto* dc = new HDC__;
  dc->kind = kind;
  dc->palette = GetStockPalette();
  dc->adjustment = DefaultColorAdjustment();
  return dc;
}

COLORADJUSTMENT DefaultColorAdjustment() {
  COLORADJUSTMENT a{};
  a.caSize = sizeof(COLORADJUSTMENT);
  a.caFlags = 0;
  a.caIlluminantIndex = ILLUMINANT_DEVICE_DEFAULT;
  // With the zeros below, these are the values BuildAdjustTables recognises as the identity.
  a.caRedGamma = a.caGreenGamma = a.caBlueGamma = 10000;
  a.caReferenceBlack = 0;
  a.caReferenceWhite = 10000;
  a.caContrast = a.caBrightness = a.caColorfulness = a.caRedGreenTint = 0;
  return a;
}

HDC CreateDisplayDC() {
  HDC dc = NewDC(SurfaceKind::Display);
  const DisplayModel m = GetDisplayModel();
  dc->clip = RECT{0, 0, m.screenWidth, m.screenHeight};
  return dc;
}

// The DC argument is ignored, null included. Starting with the stock bitmap means SelectObject has
// a previous bitmap to release and return, so callers can select it back later.
HDC CreateCompatibleDC(HDC) {
  HDC dc = NewDC(SurfaceKind::Memory);
  dc->bitmap = StockBitmap();
  dc->clip = WholeBitmap(dc->bitmap);
  return dc;
}

// Gives back the DC's hold on its bitmap and palette but deletes neither. The bitmap can go to
// DeleteObject afterwards, which refuses while the count is above zero.
BOOL DeleteDC(HDC dc) {
  if (!dc) return FALSE;
  if (dc->bitmap && !dc->bitmap->stock) dc->bitmap->selectedCount.fetch_sub(1);
  if (dc->palette && !dc->palette->stock) dc->palette->selectedCount.fetch_sub(1);
  delete dc;
  return TRUE;
}

HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
  if (!dc || !bitmap || dc->kind != SurfaceKind::Memory) return nullptr;
  HBITMAP previous = dc->bitmap;
  // Must come before the count check: a bitmap already selected here has a count of 1 and would be
  // refused.
  if (previous == bitmap) return previous;
  // A bitmap can be selected into one memory DC at a time.
  if (!bitmap->stock && bitmap->selectedCount.load() > 0) return nullptr;
  if (!bitmap->stock) bitmap->selectedCount.fetch_add(1);
  if (!previous->stock) previous->selectedCount.fetch_sub(1);
  WaitForPixels(bitmap);  // drawing from or into it needs its first fill done
  dc->bitmap = bitmap;
  // The clip box follows the bitmap, so after selecting a 640x480 one it is 0, 0, 640, 480; the
  // viewport origin stays as it was.
  dc->clip = WholeBitmap(bitmap);
  return previous;
}

// Valid modes start at 1, which leaves 0 free to mean refusal, with the old mode kept.
int SetStretchBltMode(HDC dc, int mode) {
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int previous = dc->stretchMode;
  dc->stretchMode = mode;
  return previous;
}

int GetStretchBltMode(HDC dc) { return dc ? dc->stretchMode : 0; }

int SetROP2(HDC dc, int mode) {
  if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
  const int previous = dc->rop2;
  dc->rop2 = mode;
  return previous;
}

int GetROP2(HDC dc) { return dc ? dc->rop2 : 0; }

BOOL GetColorAdjustment(HDC dc, COLORADJUSTMENT* adjustment) {
  if (!dc || !adjustment) return FALSE;
  *adjustment = dc->adjustment;
  return TRUE;
}

// Stored as given; drawing takes each member to the nearest end of its range.
BOOL SetColorAdjustment(HDC dc, const COLORADJUSTMENT* adjustment) {
  if (!dc || !adjustment) return FALSE;
  dc->adjustment = *adjustment;
  // The caller's size is not checked, only replaced, so GetColorAdjustment reports the structure's
  // real size.
  dc->adjustment.caSize = sizeof(COLORADJUSTMENT);
  return TRUE;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous) {
  if (!dc) return FALSE;
  if (previous) *previous = dc->brushOrg;
  dc->brushOrg = POINT{x, y};
  return TRUE;
}

// Fills, blits and DIB transfers add this origin to their destination coordinates: with (10, 20),
// a fill at (5, 5) starts at pixel (15, 25).
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  if (!dc) return FALSE;
  if (previous) *previous = dc->viewportOrg;
  dc->viewportOrg = POINT{x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
  if (!dc || !origin) return FALSE;
  *origin = dc->viewportOrg;
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) {
  if (!dc) return FALSE;
  // Copied before the change, so the caller can restore it through SetViewportOrgEx.
  if (previous) *previous = dc->viewportOrg;
  dc->viewportOrg.x += dx;
  dc->viewportOrg.y += dy;
  return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  // An ordinary COLORREF has a zero top byte, so all ones stands apart from a previous colour.
  if (!dc) return 0xFFFFFFFF;
  const COLORREF previous = dc->textColor;
  dc->textColor = color;
  return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (!dc) return 0xFFFFFFFF;
  const COLORREF previous = dc->bkColor;
  dc->bkColor = color;
  return previous;
}

int SetBkMode(HDC dc, int mode) {
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  const int previous = dc->bkMode;
  dc->bkMode = mode;
  return previous;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  if (!dc) return FALSE;
  if (previous) *previous = dc->position;
  // Stored as given: the viewport origin is not added here.
  dc->position = POINT{x, y};
  return TRUE;
}

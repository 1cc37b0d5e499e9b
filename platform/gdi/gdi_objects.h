// The objects behind the GDI handles, shared by the translation units of
// platform/gdi only: device bitmaps, logical palettes and device contexts.
#pragma once

#include <QImage>
#include <atomic>
#include <climits>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/stretch_cache.h"

// A device bitmap: a QImage in the display's format (QImage only, so that
// it can be made and written on the load thread).
struct PixelFill;  // the first fill of a large bitmap's fresh pages, still running (bitmap.cpp)

struct HBITMAP__ {
  QImage image;
  std::atomic<int> selectedCount{0};  // memory DCs that hold it selected
  bool stock = false;                 // the 1x1 bitmap a memory DC starts with
  // The latest shrinks drawn from it, keyed by image.cacheKey(), which Qt
  // changes whenever the pixels are taken for writing (bits(), scanLine(),
  // a QPainter on it, ...). So a writer takes its pointer anew for each
  // write, never across a drawing from the bitmap.
  StretchCache stretchCache;
  // Last member, so that the fill is stopped and joined before the pixels go.
  std::shared_ptr<PixelFill> fill;
};

// Returns once rows [first, last) of the bitmap's image hold their first
// black; every access to the pixels goes through here first.
void WaitForPixels(HBITMAP bitmap, int first = 0, int last = INT_MAX);

// A logical palette and its latest mapping onto the system palette.
struct HPALETTE__ {
  std::vector<PALETTEENTRY> entries;
  std::vector<BYTE> systemIndex;      // system entry of each logical one; empty until realised
  std::atomic<int> selectedCount{0};  // DCs that hold it selected
  bool stock = false;
};

enum class SurfaceKind { Display, Memory, Surface };

struct HDC__ {
  SurfaceKind kind = SurfaceKind::Display;
  QImage* target = nullptr;       // drawn-on image: the selected bitmap's or a window's backing image
  HBITMAP bitmap = nullptr;       // memory DCs: the selected bitmap
  RECT clip{};                    // device coordinates, within the target
  POINT viewportOrg{};            // device = logical + viewportOrg
  HPALETTE palette = nullptr;     // selected palette (stock at first)
  bool paletteBackground = true;  // the force-background flag of the selection
  int stretchMode = BLACKONWHITE;
  COLORADJUSTMENT adjustment{};
  int rop2 = R2_COPYPEN;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  POINT position{};  // the current position of MoveToEx/LineTo, logical
  POINT brushOrg{};
};

// The QImage format of device bitmaps and backing images for a model.
QImage::Format DeviceFormat(const DisplayModel& model);
COLORADJUSTMENT DefaultColorAdjustment();
// The DC's whole target rectangle intersected with its clip, device coordinates.
RECT DeviceClip(const HDC__* dc);

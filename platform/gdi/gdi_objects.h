// The objects behind the GDI handles, shared by the translation units of
// platform/gdi only: device bitmaps, logical palettes and device contexts.
//
// The load path (bitmaps, DIB transfers, palettes, the display DC) runs on
// these without Qt's GUI library: device bitmaps keep their pixels in
// storage of their own, drawing works on raw device pixels, and only the
// files that meet windows' backing images or hand out images (dc_pixels.cpp,
// draw.cpp, bitmap_image.cpp, surface_dc.cpp) call into QImage. A function
// that needs it goes there, not into the files the load path links.
// QImage::Format serves as a plain enumeration here.
#pragma once

#include <QImage>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/stretch_cache.h"

class PaletteSnapshot;

// Device pixels a DC draws on or a drawing reads: a device bitmap's storage
// or a window's backing image, top row first. Null without a surface.
struct DevicePixels {
  std::uint8_t* bits = nullptr;  // first byte of the top row
  std::ptrdiff_t stride = 0;     // bytes from a row to the one below it
  int width = 0;
  int height = 0;
  QImage::Format format = QImage::Format_Invalid;

  bool IsNull() const { return bits == nullptr; }
  std::uint8_t* Row(int y) const { return bits + static_cast<std::ptrdiff_t>(y) * stride; }
};

// The memory under a device bitmap's pixels: pages mapped for it (large
// bitmaps) or an aligned heap block. Freed with the bitmap.
class PixelStorage {
 public:
  PixelStorage() = default;
  ~PixelStorage();
  PixelStorage(const PixelStorage&) = delete;
  PixelStorage& operator=(const PixelStorage&) = delete;

  // Room for `bytes`. A large block comes as fresh zero pages straight from
  // the system, still to be touched (`fresh` set); a small one is the
  // caller's to fill. False when there is no memory.
  bool Allocate(std::size_t bytes, bool& fresh);
  std::uint8_t* Data() const { return data_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t mapped_ = 0;  // bytes mapped; 0 for a heap block
};

struct PixelFill;  // the first fill of a large bitmap's fresh pages, still running (bitmap.cpp)

// A device bitmap: pixels in the display's format, in storage of its own
// so that it can be made and written on the load thread without a GUI.
struct HBITMAP__ {
  PixelStorage storage;  // first member: freed after everything that uses it
  DevicePixels pixels;   // over `storage`
  // Indexed8: the system palette when the bitmap was made, the colour table
  // of its image (DeviceBitmapImage). Drawing reads through the current one.
  std::shared_ptr<const PaletteSnapshot> colorTable;
  std::atomic<int> selectedCount{0};  // memory DCs that hold it selected
  bool stock = false;                 // the 1x1 bitmap a memory DC starts with
  // Counts the writes into the pixels: every writer (SetDIBits,
  // DeviceBitmapRows, drawing through a memory DC) adds one when it takes
  // the pixels. So a writer takes its pointer anew for each write, never
  // across a drawing from the bitmap.
  std::atomic<std::uint64_t> writes{0};
  // The latest shrinks drawn from it, keyed by `writes`.
  StretchCache stretchCache;
  // A QImage over the pixels for the window layer and tests, made on first
  // request (bitmap_image.cpp). Held through shared_ptr, whose destruction
  // here needs nothing of QImage; never written through.
  std::once_flag imageOnce;
  std::shared_ptr<const QImage> image;
  // Last member, so that the fill is stopped and joined before the pixels go.
  std::shared_ptr<PixelFill> fill;
};

// A black device bitmap of the given format (a large one finished by a
// PixelFill of its own); null when there is no memory.
HBITMAP__* NewDeviceBitmap(int width, int height, QImage::Format format);

// Returns once rows [first, last) of the bitmap hold their first black;
// every access to the pixels goes through here first.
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
  QImage* surface = nullptr;      // surface DCs: the window's backing image, drawn on in place
  HBITMAP bitmap = nullptr;       // memory DCs: the selected bitmap, drawn on in place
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

// A DC of the kind with the state every DC starts with.
HDC NewDC(SurfaceKind kind);
// The QImage format of device bitmaps and backing images for a model.
QImage::Format DeviceFormat(const DisplayModel& model);
COLORADJUSTMENT DefaultColorAdjustment();

// The pixels a DC draws on (dc_pixels.cpp), null for a display DC or an
// empty surface. Taking them for writing counts a write into a memory DC's
// bitmap and detaches a shared backing image, so a drawing takes them once,
// on the calling thread, and only when it will write.
DevicePixels DrawingPixels(HDC dc);
DevicePixels SourcePixels(HDC dc);  // for reading only
bool HasSurface(HDC dc);
// The DC's whole target rectangle intersected with its clip, device coordinates.
RECT DeviceClip(const HDC__* dc);

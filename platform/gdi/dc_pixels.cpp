// The pixels behind a DC: a memory DC's selected bitmap or a surface DC's
// backing image, the clip box within them, and the surface DCs themselves.
// The drawing side of the GDI: a window's backing image is a QImage.
#include <algorithm>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/surface_dc.h"

namespace {

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

RECT WholeImage(const QImage* image) {
  RECT r;
  if (image) {
    r.right = image->width();
    r.bottom = image->height();
  }
  return r;
}

DevicePixels ImagePixels(const QImage& image, std::uint8_t* bits) {
  return DevicePixels{bits, static_cast<std::ptrdiff_t>(image.bytesPerLine()), image.width(), image.height(),
                      image.format()};
}

}  // namespace

DevicePixels SourcePixels(HDC dc) {
  if (!dc) return {};
  if (dc->kind == SurfaceKind::Memory && dc->bitmap) return dc->bitmap->pixels;
  if (dc->kind == SurfaceKind::Surface && dc->surface && !dc->surface->isNull())
    return ImagePixels(*dc->surface, const_cast<std::uint8_t*>(dc->surface->constBits()));
  return {};
}

DevicePixels DrawingPixels(HDC dc) {
  if (!dc) return {};
  if (dc->kind == SurfaceKind::Memory && dc->bitmap) {
    // Kept stretches of the bitmap's earlier content no longer hold.
    dc->bitmap->writes.fetch_add(1);
    return dc->bitmap->pixels;
  }
  // bits() detaches a backing image still shared with a presented copy.
  if (dc->kind == SurfaceKind::Surface && dc->surface && !dc->surface->isNull())
    return ImagePixels(*dc->surface, dc->surface->bits());
  return {};
}

bool HasSurface(HDC dc) { return !SourcePixels(dc).IsNull(); }

RECT DeviceClip(const HDC__* dc) {
  RECT whole;
  if (dc->kind == SurfaceKind::Memory && dc->bitmap) {
    whole = RECT{0, 0, dc->bitmap->pixels.width, dc->bitmap->pixels.height};
  } else if (dc->kind == SurfaceKind::Surface) {
    whole = WholeImage(dc->surface);
  }
  return Intersect(dc->clip, whole);
}

int GetClipBox(HDC dc, LPRECT rect) {
  if (!dc || !rect) return RGN_ERROR;
  const RECT device = dc->kind == SurfaceKind::Display ? dc->clip : DeviceClip(dc);
  *rect = RECT{device.left - dc->viewportOrg.x, device.top - dc->viewportOrg.y, device.right - dc->viewportOrg.x,
               device.bottom - dc->viewportOrg.y};
  return device.right > device.left && device.bottom > device.top ? SIMPLEREGION : NULLREGION;
}

HDC CreateSurfaceDC(QImage* backing) { return CreateSurfaceDC(backing, WholeImage(backing)); }

HDC CreateSurfaceDC(QImage* backing, const RECT& clip) {
  if (!backing) return nullptr;
  HDC dc = NewDC(SurfaceKind::Surface);
  dc->surface = backing;
  dc->clip = Intersect(clip, WholeImage(backing));
  return dc;
}

void SetDeviceClip(HDC dc, const RECT& clip) {
  if (dc && dc->kind != SurfaceKind::Display) {
    dc->clip = clip;
    dc->clip = DeviceClip(dc);
  }
}

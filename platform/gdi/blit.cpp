// The transfers onto DCs: DIBs to the device, blits between DCs and the
// fills of the source-less raster operations.
#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/parallel_rows.h"
#include "platform/gdi/stream_store.h"
#include "platform/gdi/stretch.h"

namespace {

// Fills (or inverts) the destination rectangle within the clip box.
BOOL Fill(HDC dc, int x, int y, int width, int height, DWORD rop) {
  if (!HasSurface(dc)) return FALSE;
  if (width <= 0 || height <= 0) return TRUE;
  const RECT clip = DeviceClip(dc);
  const long long left = std::max<long long>(clip.left, static_cast<long long>(x) + dc->viewportOrg.x);
  const long long top = std::max<long long>(clip.top, static_cast<long long>(y) + dc->viewportOrg.y);
  const long long right = std::min<long long>(clip.right, static_cast<long long>(x) + dc->viewportOrg.x + width);
  const long long bottom = std::min<long long>(clip.bottom, static_cast<long long>(y) + dc->viewportOrg.y + height);
  if (left >= right || top >= bottom) return TRUE;
  // The pixels are taken (and a backing image detached) here, not from the threads.
  const DevicePixels image = DrawingPixels(dc);
  const int bpp = FormatBytes(image.format);
  const auto palette = SystemPalette();
  const std::uint32_t value =
      DevicePixel(rop == WHITENESS ? qRgb(255, 255, 255) : qRgb(0, 0, 0), image.format, *palette);
  const auto count = static_cast<std::size_t>(right - left);
  const std::size_t bytes = count * static_cast<std::size_t>(bpp);
  std::uint8_t* const bits = image.bits;
  const std::ptrdiff_t stride = image.stride;
  const auto rows = static_cast<std::size_t>(bottom - top);
  const bool stream = bpp == 4 && rop != DSTINVERT && bytes * rows >= kStreamBytes;
  const auto part = [&](int first, int last) {
    for (long long yy = top + first; yy < top + last; ++yy) {
      std::uint8_t* p = bits + yy * stride + left * bpp;
      if (rop == DSTINVERT) {
        // Colour bits only: RGB32 keeps its opaque alpha byte.
        for (std::size_t i = 0; i < bytes; ++i) {
          if (bpp != 4 || i % 4 != 3) p[i] = static_cast<std::uint8_t>(~p[i]);
        }
        continue;
      }
      switch (bpp) {
        case 4:
          if (stream) {
            StreamFill32(reinterpret_cast<std::uint32_t*>(p), count, value);
          } else {
            std::fill_n(reinterpret_cast<std::uint32_t*>(p), count, value);
          }
          break;
        case 2:
          std::fill_n(reinterpret_cast<std::uint16_t*>(p), count, static_cast<std::uint16_t>(value));
          break;
        default:  // 8-bit index, or 24-bit black or white: every byte alike
          std::memset(p, static_cast<int>(value & 0xFF), bytes);
          break;
      }
    }
    if (stream) StreamFence();
  };
  // A window-sized background is megabytes of stores: one thread does not
  // keep the memory busy.
  const long long perThread = 1 << 20;
  ParallelRows(static_cast<int>(rows),
               static_cast<int>(std::clamp<long long>(static_cast<long long>(bytes * rows) / perThread, 1, 8)), part);
  return TRUE;
}

bool IsFill(DWORD rop) { return rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT; }

// `dest` is the DC's pixels, taken for writing.
StretchRequest Request(HDC dc, const DevicePixels& dest, const SourceImage& source, int xDest, int yDest, int destWidth,
                       int destHeight) {
  StretchRequest r;
  r.source = source;
  r.dest = dest;
  r.dx = static_cast<long long>(xDest) + dc->viewportOrg.x;
  r.dy = static_cast<long long>(yDest) + dc->viewportOrg.y;
  r.dw = destWidth;
  r.dh = destHeight;
  r.clip = DeviceClip(dc);
  r.mode = dc->stretchMode;
  if (r.mode == HALFTONE) r.adjust = BuildAdjustTables(dc->adjustment);
  r.palette = SystemPalette();
  return r;
}

// Blits read the source DC's pixels; when source and destination are the
// same pixels the source is copied first so rows are not read after being
// overwritten.
BOOL Blit(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc, int srcWidth,
          int srcHeight, DWORD rop, int mode) {
  if (!HasSurface(dest)) return FALSE;
  if (IsFill(rop)) return Fill(dest, xDest, yDest, destWidth, destHeight, rop);
  if (rop != SRCCOPY || !HasSurface(src)) return FALSE;
  if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return FALSE;
  const auto palette = SystemPalette();
  // The destination first: taking it may detach a shared backing image,
  // which the source's pixels must not be read from afterwards.
  const DevicePixels target = DrawingPixels(dest);
  DevicePixels source = SourcePixels(src);
  std::vector<std::uint8_t> copy;
  const bool copied = source.bits == target.bits;
  if (copied) {
    copy.assign(source.bits, source.bits + source.stride * source.height);
    source.bits = copy.data();
  }
  StretchRequest r = Request(dest, target, DescribePixels(source, *palette), xDest, yDest, destWidth, destHeight);
  r.palette = palette;
  r.mode = mode;
  if (mode == HALFTONE) r.adjust = BuildAdjustTables(dest->adjustment);
  const long long sx = static_cast<long long>(xSrc) + src->viewportOrg.x;
  const long long sy = static_cast<long long>(ySrc) + src->viewportOrg.y;
  if (sx < INT_MIN || sx > INT_MAX || sy < INT_MIN || sy > INT_MAX) return FALSE;
  r.sx = static_cast<int>(sx);
  r.sy = static_cast<int>(sy);
  r.sw = srcWidth;
  r.sh = srcHeight;
  // A memory DC's own bitmap, read in place, has its stretches kept with it.
  if (!copied && src->kind == SurfaceKind::Memory && src->bitmap && !src->bitmap->stock) {
    r.cache = &src->bitmap->stretchCache;
    r.content = src->bitmap->writes.load();
  }
  Stretch(r);
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  // One to one: every mode keeps every pixel, so the copy needs no filter.
  return Blit(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop, COLORONCOLOR);
}

BOOL StretchBlt(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop) {
  if (!dest) return FALSE;
  return Blit(dest, xDest, yDest, destWidth, destHeight, src, xSrc, ySrc, srcWidth, srcHeight, rop, dest->stretchMode);
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  if (!HasSurface(dc) || usage != DIB_RGB_COLORS || lines == 0 || !info) return 0;
  std::vector<QRgb> lut;
  SourceImage src;
  if (!DescribeDib(info, bits, static_cast<int>(lines), lut, src)) return 0;
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return static_cast<int>(lines);
  // Scan line s is buffer row startScan + lines - 1 - s counted from the
  // buffer's top; the source rectangle's scan lines [ySrc, ySrc + height)
  // put scan ySrc + height - 1 at destination row y. A top-down DIB counts
  // its rows from the top instead.
  const bool bottomUp = info->bmiHeader.biHeight > 0;
  const long long h = height;
  const long long topRow = bottomUp ? static_cast<long long>(startScan) + lines - (static_cast<long long>(ySrc) + h)
                                    : static_cast<long long>(ySrc) - startScan;
  if (topRow > 0x7FFFFFFF || topRow < -0x7FFFFFFF) return static_cast<int>(lines);
  StretchRequest r = Request(dc, DrawingPixels(dc), src, x, y, static_cast<int>(width), static_cast<int>(height));
  r.mode = COLORONCOLOR;
  r.sx = xSrc;
  r.sy = static_cast<int>(topRow);
  r.sw = static_cast<int>(width);
  r.sh = static_cast<int>(height);
  Stretch(r);
  return static_cast<int>(lines);
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (!HasSurface(dc) || !info || usage != DIB_RGB_COLORS) return 0;
  if (IsFill(rop)) return Fill(dc, xDest, yDest, destWidth, destHeight, rop) ? srcHeight : 0;
  if (rop != SRCCOPY || destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return 0;
  const LONG biHeight = info->bmiHeader.biHeight;
  if (biHeight == 0 || biHeight == std::numeric_limits<LONG>::min()) return 0;
  const int total = biHeight < 0 ? -biHeight : biHeight;
  std::vector<QRgb> lut;
  SourceImage src;
  if (!DescribeDib(info, bits, total, lut, src)) return 0;
  StretchRequest r = Request(dc, DrawingPixels(dc), src, xDest, yDest, destWidth, destHeight);
  r.sx = xSrc;
  // ySrc is the source rectangle's lowest scan line in a bottom-up DIB.
  const long long top = biHeight > 0 ? static_cast<long long>(total) - ySrc - srcHeight : ySrc;
  if (top > 0x7FFFFFFF || top < -0x7FFFFFFF) return 0;
  r.sy = static_cast<int>(top);
  r.sw = srcWidth;
  r.sh = srcHeight;
  Stretch(r);
  return srcHeight;
}

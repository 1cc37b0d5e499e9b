// PhotoYCC to RGB through the fixed-point tables and the highlight curve,
// with the quarter turns of portrait pictures done in 128 x 128 tiles so
// that the strided side of the walk stays in cache.
#include "readers/pcd_convert.h"

#include <algorithm>
#include <cstddef>

#include "platform/kernel/kernel.h"
#include "readers/pcd_decoder.h"
#include "readers/pcd_ycc.h"

namespace {

constexpr int kTile = 128;

struct Planes {
  const BYTE* y;
  const BYTE* c1;
  const BYTE* c2;
};

// One pixel: five table lookups, four additions, three shifts, three curve
// lookups. Planes and curve come by value so that the stores to `out` do not
// force them to be reloaded.
inline void ConvertPixel(const YccTables& t, const BYTE* curve, Planes p, std::size_t i, BYTE* out) {
  const std::int32_t luma = t.luma[p.y[i]];
  const BYTE c1 = p.c1[i];
  const BYTE c2 = p.c2[i];
  out[0] = curve[std::clamp((luma + t.c2Red[c2]) >> 16, -256, 511)];
  out[1] = curve[std::clamp((luma + t.c1Green[c1] + t.c2Green[c2]) >> 16, -256, 511)];
  out[2] = curve[std::clamp((luma + t.c1Blue[c1]) >> 16, -256, 511)];
}

void ConvertAsStored(const YccTables& t, Planes p, std::size_t count, BYTE* rgb) {
  const BYTE* curve = t.curve;
  for (std::size_t i = 0; i < count; ++i) ConvertPixel(t, curve, p, i, rgb + 3 * i);
}

// Counter-clockwise: result(R, C) = stored(C, width - 1 - R); clockwise:
// result(R, C) = stored(height - 1 - C, R). The result is height wide.
void ConvertTurned(const YccTables& t, Planes p, int width, int height, bool clockwise, BYTE* rgb) {
  const BYTE* curve = t.curve;
  const std::size_t outWidth = static_cast<std::size_t>(height);
  for (int top = 0; top < height; top += kTile) {
    const int bottom = std::min(top + kTile, height);
    for (int left = 0; left < width; left += kTile) {
      const int right = std::min(left + kTile, width);
      for (int row = top; row < bottom; ++row) {
        for (int col = left; col < right; ++col) {
          const std::size_t r = clockwise ? static_cast<std::size_t>(col) : static_cast<std::size_t>(width - 1 - col);
          const std::size_t c = clockwise ? static_cast<std::size_t>(height - 1 - row) : static_cast<std::size_t>(row);
          ConvertPixel(t, curve, p, static_cast<std::size_t>(row) * width + col, rgb + 3 * (r * outWidth + c));
        }
      }
    }
  }
}

}  // namespace

bool ConvertPhotoCdToRgb(PhotoCdImage& image, int orientation) {
  const YccTables& tables = GetYccTables();
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  BYTE* rgb = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, count * 3));
  if (rgb == nullptr) return false;
  const Planes planes = {image.pixels, image.pixels + count, image.pixels + 2 * count};
  if (orientation == 0) {
    ConvertAsStored(tables, planes, count, rgb);
  } else {
    ConvertTurned(tables, planes, image.width, image.height, orientation == 2, rgb);
    std::swap(image.width, image.height);
  }
  HeapFree(GetProcessHeap(), 0, image.pixels);
  image.pixels = rgb;
  return true;
}

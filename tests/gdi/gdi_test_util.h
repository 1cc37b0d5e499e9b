// Small helpers for the raster tests: tiny DIBs built from pixel lists and
// readers of device pixels.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface_dc.h"

namespace gdi_test {

// A 24-bit bottom-up DIB whose rows are given top row first as 0xRRGGBB.
struct Dib24 {
  BITMAPINFO info{};
  std::vector<std::uint8_t> bits;

  Dib24(int width, const std::vector<std::vector<std::uint32_t>>& rowsTopFirst) {
    const int height = static_cast<int>(rowsTopFirst.size());
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    const int stride = (3 * width + 3) & ~3;
    bits.assign(static_cast<std::size_t>(stride * height), 0xEE);  // padding bytes must be ignored
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = bits.data() + static_cast<std::size_t>((height - 1 - y) * stride);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t c = rowsTopFirst[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        row[3 * x] = static_cast<std::uint8_t>(c);
        row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
      }
    }
  }
};

// The colour of a device pixel as 0xRRGGBB (Indexed8 through the system palette).
inline std::uint32_t ColorAt(const QImage& image, int x, int y) {
  if (image.format() == QImage::Format_Indexed8) {
    return SystemPaletteColorTable()[image.pixelIndex(x, y)] & 0xFFFFFF;
  }
  return image.pixel(x, y) & 0xFFFFFF;
}

inline std::vector<std::vector<std::uint32_t>> Colors(const QImage& image) {
  std::vector<std::vector<std::uint32_t>> rows;
  for (int y = 0; y < image.height(); ++y) {
    rows.emplace_back();
    for (int x = 0; x < image.width(); ++x) rows.back().push_back(ColorAt(image, x, y));
  }
  return rows;
}

constexpr std::uint32_t W = 0xFFFFFF;
constexpr std::uint32_t K = 0x000000;

}  // namespace gdi_test

// The canvas forms' colour mappings.
#include "readers/canvas_pixels.h"

void TrueColorPixels::MapColors(const std::uint8_t* const* colorMap, std::array<std::uint32_t, 256>& pixels) {
  const std::uint32_t pad = m_nBytesPerPixel == 4 ? 0xFF000000u : 0;
  for (std::size_t i = 0; i < 256; i++) {
    const std::uint32_t r = colorMap[0][i];
    const std::uint32_t g = colorMap[1][i];
    const std::uint32_t b = colorMap[2][i];
    pixels[i] = (m_bBlueFirst ? (b | (g << 8) | (r << 16)) : (r | (g << 8) | (b << 16))) | pad;
  }
}

void NearestPalettePixels::MapColors(const std::uint8_t* const* colorMap, std::array<std::uint32_t, 256>& pixels) {
  for (std::size_t i = 0; i < 256; i++) {
    const int r = colorMap[0][i];
    const int g = colorMap[1][i];
    const int b = colorMap[2][i];
    int best = 0;
    int bestDistance = 1 << 30;
    for (std::size_t p = 0; p < m_palette.size(); p++) {
      const int dr = r - m_palette[p].r;
      const int dg = g - m_palette[p].g;
      const int db = b - m_palette[p].b;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = static_cast<int>(p);
      }
    }
    pixels[i] = static_cast<std::uint32_t>(best);
  }
}

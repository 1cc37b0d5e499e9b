// The canvas forms' colour mappings.
#include "readers/canvas_pixels.h"

// Turns decoded colours into canvas values, either a whole 256-entry colour map or one row of red,
// green, blue bytes at a time. The true-colour form only reorders channels, while the palette form
// searches for the closest entry and keeps its row answers in a table that lasts from row to row.
void TrueColorPixels::MapColors(const std::uint8_t* const* colorMap, std::array<std::uint32_t, 256>& pixels) {
  // On a little-endian machine this lands in the fourth byte, matching the 0xFF that MapRow
  // writes.
  const std::uint32_t pad = m_nBytesPerPixel == 4 ? 0xFF000000u : 0;
  for (std::size_t i = 0; i < 256; i++) {
    const std::uint32_t r = colorMap[0][i];
    const std::uint32_t g = colorMap[1][i];
    const std::uint32_t b = colorMap[2][i];
    pixels[i] = (m_bBlueFirst ? (b | (g << 8) | (r << 16)) : (r | (g << 8) | (b << 16))) | pad;
  }
}

void TrueColorPixels::MapRow(const std::uint8_t* rgb, std::uint32_t width, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; x++, rgb += 3, out += m_nBytesPerPixel) {
    out[0] = m_bBlueFirst ? rgb[2] : rgb[0];
    out[1] = rgb[1];
    out[2] = m_bBlueFirst ? rgb[0] : rgb[2];
    if (m_nBytesPerPixel == 4) out[3] = 0xFF;
  }
}

std::uint8_t NearestPalettePixels::Nearest(int r, int g, int b) const {
  int best = 0;
  // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is taken; an
  // empty palette gives 0.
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
  return static_cast<std::uint8_t>(best);
}

// Searches with exact colours, so an index may differ from MapRow's, which searches from cell
// centres.
void NearestPalettePixels::MapColors(const std::uint8_t* const* colorMap, std::array<std::uint32_t, 256>& pixels) {
  for (std::size_t i = 0; i < 256; i++) pixels[i] = Nearest(colorMap[0][i], colorMap[1][i], colorMap[2][i]);
}

void NearestPalettePixels::MapRow(const std::uint8_t* rgb, std::uint32_t width, std::uint8_t* out) {
  if (m_cache.empty()) m_cache.assign(32768, -1);
  for (std::uint32_t x = 0; x < width; x++, rgb += 3) {
    // Red 255, green 128, blue 8 give 31, 16, 1 and key 31744 + 512 + 1 = 32257; the highest is
    // 32767.
    const int key = ((rgb[0] >> 3) << 10) | ((rgb[1] >> 3) << 5) | (rgb[2] >> 3);
    std::int16_t& entry = m_cache[static_cast<std::size_t>(key)];
    // The centre of the colour's cell stands for all of it.
    if (entry < 0) entry = Nearest((rgb[0] & 0xF8) | 4, (rgb[1] & 0xF8) | 4, (rgb[2] & 0xF8) | 4);
    out[x] = static_cast<std::uint8_t>(entry);
  }
}

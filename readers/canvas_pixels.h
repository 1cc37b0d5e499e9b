// The canvas forms a frame source writes: red, green, blue bytes (tests and
// tools), the display's blue, green, red bytes with or without a fourth, and
// a palette display's nearest entry of the still picture's palette.
#pragma once

#include <cstdint>
#include <vector>

#include "readers/frame_source.h"

// Bytes in memory order: (first, second, third), the fourth 0xFF when
// `bytesPerPixel` is 4. Red first or blue first.
class TrueColorPixels : public CanvasPixels {
 public:
  TrueColorPixels(bool blueFirst, int bytesPerPixel) : m_bBlueFirst(blueFirst), m_nBytesPerPixel(bytesPerPixel) {}
  void MapColors(const std::uint8_t* const* colorMap, std::array<std::uint32_t, 256>& pixels) override;
  void MapRow(const std::uint8_t* rgb, std::uint32_t width, std::uint8_t* out) override;

 private:
  bool m_bBlueFirst;
  int m_nBytesPerPixel;
};

// Each colour becomes the index of the nearest entry (squared distance, the
// lowest index among equals) of a fixed palette, so that a palette display
// keeps the palette it realised for the first frame.
class NearestPalettePixels : public CanvasPixels {
 public:
  struct Color {
    std::uint8_t r, g, b;
  };
  explicit NearestPalettePixels(std::vector<Color> palette) : m_palette(std::move(palette)) {}
  void MapColors(const std::uint8_t* const* colorMap, std::array<std::uint32_t, 256>& pixels) override;
  // Through a table of 5 bits a channel, filled as colours come.
  void MapRow(const std::uint8_t* rgb, std::uint32_t width, std::uint8_t* out) override;

 private:
  std::uint8_t Nearest(int r, int g, int b) const;

  std::vector<Color> m_palette;
  std::vector<std::int16_t> m_cache;  // 32768 entries, -1 until found
};

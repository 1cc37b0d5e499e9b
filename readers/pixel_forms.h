// The sample and alpha rules every reader of a true-colour format shares:
// samples wider than 8 bits are rounded to 8, and a pixel with alpha is
// composited over a light and dark checkerboard of 8-pixel squares, so that a
// transparent pixel is told apart from a black or a white one on any view;
// and packed palette indices unpacked the one way formats pack them.
#pragma once

#include <cstdint>
#include <cstring>

namespace pixel_forms {

constexpr int kCheckerSquare = 8;             // pixels a side
constexpr std::uint8_t kCheckerLight = 0xCC;  // the square at the picture's top left
constexpr std::uint8_t kCheckerDark = 0x99;

// The ground under picture pixel (x, y): squares counted from the top left.
constexpr std::uint8_t CheckerAt(std::uint32_t x, std::uint32_t y) {
  return ((x / kCheckerSquare + y / kCheckerSquare) & 1U) == 0 ? kCheckerLight : kCheckerDark;
}

// One sample over the ground, alpha 0 (clear) to 255 (opaque), rounded.
constexpr std::uint8_t Composite(std::uint8_t sample, std::uint8_t alpha, std::uint8_t ground) {
  const std::uint32_t sum = std::uint32_t{sample} * alpha + std::uint32_t{ground} * (255U - alpha);
  return static_cast<std::uint8_t>((sum + 127U) / 255U);
}

// width pixels of red, green, blue, alpha (rgba) to red, green, blue (rgb)
// for picture row y. rgb may be rgba itself: each pixel is read before its
// three bytes are written, and they never pass its four.
inline void CompositeRowOverChecker(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t y, std::uint8_t* rgb) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::uint8_t r = rgba[4 * x];
    const std::uint8_t g = rgba[4 * x + 1];
    const std::uint8_t b = rgba[4 * x + 2];
    const std::uint8_t a = rgba[4 * x + 3];
    const std::uint8_t ground = CheckerAt(x, y);
    rgb[3 * x] = Composite(r, a, ground);
    rgb[3 * x + 1] = Composite(g, a, ground);
    rgb[3 * x + 2] = Composite(b, a, ground);
  }
}

// A sample of `bits` bits (1 to 16) scaled to 8 bits, rounded to the
// nearest: a 16-bit 65535, a 5-bit 31 and a 1-bit 1 all become 255.
constexpr std::uint8_t ScaleSample(std::uint32_t value, int bits) {
  const std::uint32_t max = (1U << bits) - 1U;
  return static_cast<std::uint8_t>((value * 255U + max / 2U) / max);
}

// width indices of `bits` bits (1, 2, 4 or 8), the leftmost pixel in the
// high bits of each byte, to one byte each.
inline void UnpackIndices(const std::uint8_t* packed, std::uint32_t width, int bits, std::uint8_t* out) {
  if (bits == 8) {
    std::memcpy(out, packed, width);
    return;
  }
  const int perByte = 8 / bits;
  const unsigned mask = (1U << bits) - 1U;
  for (std::uint32_t x = 0; x < width; ++x) {
    const int shift = 8 - bits * (1 + static_cast<int>(x % perByte));
    out[x] = static_cast<std::uint8_t>((packed[x / perByte] >> shift) & mask);
  }
}

}  // namespace pixel_forms

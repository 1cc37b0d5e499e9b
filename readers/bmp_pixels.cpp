// BMP pixel forms: see bmp_pixels.h.
#include "readers/bmp_pixels.h"

#include <bit>
#include <initializer_list>

#include "readers/pixel_forms.h"

namespace bmp_pixels {

// Turns BMP channel masks into shifts and widths, checks them, and unpacks rows of little-endian
// 2- or 4-byte pixels into 8-bit samples. A mask with gaps gets -1 bits, which MasksAreSound
// refuses and Sample reads as 0.
Channel ChannelOf(std::uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.bits = std::popcount(mask);
  // 0xF800 shifts down to 0x1F, five ones in a row for five bits; 0xF0F0 gives a run of 4 against
  // 8 bits.
  if (std::countr_one(mask >> c.shift) != c.bits) c.bits = -1;
  return c;
}

Masks MasksFrom(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha) {
  return {ChannelOf(red), ChannelOf(green), ChannelOf(blue), ChannelOf(alpha)};
}

bool MasksAreSound(const Masks& m, int bitCount) {
  // In 64 bits, since shifting a 32-bit one by 32 is undefined.
  const std::uint64_t room = (std::uint64_t{1} << bitCount) - 1;
  for (const Channel* c : {&m.red, &m.green, &m.blue}) {
    if (c->bits <= 0) return false;
  }
  // Alpha may be absent with 0 bits; the colours may not.
  if (m.alpha.bits < 0) return false;
  const std::uint64_t all = std::uint64_t{m.red.mask} | m.green.mask | m.blue.mask | m.alpha.mask;
  const int total = m.red.bits + m.green.bits + m.blue.bits + m.alpha.bits;
  // Overlapping masks share bits, so their union counts fewer than the sum.
  return std::popcount(all) == total && (all & ~room) == 0;
}

std::uint8_t Sample(const Channel& c, std::uint32_t pixel) {
  if (c.bits <= 0) return 0;
  std::uint32_t value = (pixel & c.mask) >> c.shift;
  int bits = c.bits;
  if (bits == 8) return static_cast<std::uint8_t>(value);
  // Wider than the scaling's own range: its top 16 bits carry the sample.
  if (bits > 16) {
    value >>= bits - 16;
    bits = 16;
  }
  return pixel_forms::ScaleSample(value, bits);
}

void UnpackMaskedRow(const std::uint8_t* in, std::uint32_t width, int bytesPerPixel, const Masks& masks,
                     std::uint8_t* out) {
  const bool alpha = masks.alpha.bits > 0;
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::uint8_t* p = in + static_cast<std::size_t>(x) * bytesPerPixel;
    std::uint32_t pixel = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
    // At two bytes a pixel, p[2] already belongs to the next pixel or lies past the row.
    if (bytesPerPixel == 4) pixel |= (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    *out++ = Sample(masks.red, pixel);
    *out++ = Sample(masks.green, pixel);
    *out++ = Sample(masks.blue, pixel);
    if (alpha) *out++ = Sample(masks.alpha, pixel);
  }
}

}  // namespace bmp_pixels

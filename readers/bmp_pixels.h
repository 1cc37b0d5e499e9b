// The pixel forms of BMP rows beyond 8- and 24-bit: packed palette indices
// of 1, 2 and 4 bits, and 16- or 32-bit pixels whose channels lie under bit
// masks. Pure functions over one row's bytes.
#pragma once

#include <cstdint>

namespace bmp_pixels {

// One channel of a masked pixel: where its bits lie and how many there are.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;  // 0: the pixel has no such channel
};

struct Masks {
  Channel red, green, blue, alpha;
};

// The channel of `mask`; bits is -1 when the mask's bits are not one
// contiguous run.
Channel ChannelOf(std::uint32_t mask);

// Red, green and blue each a non-empty contiguous run, alpha empty or one,
// no two overlapping, all within the pixel's `bitCount` bits.
bool MasksAreSound(const Masks& masks, int bitCount);

// Masks from their words as the file gives them (alpha 0: none).
Masks MasksFrom(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha);

// The channel's value in `pixel`, scaled to 8 bits (0 when it has no bits).
std::uint8_t Sample(const Channel& channel, std::uint32_t pixel);

// `width` pixels of 2 or 4 bytes (little-endian) to red, green, blue, or to
// red, green, blue, alpha when the masks hold an alpha channel.
void UnpackMaskedRow(const std::uint8_t* in, std::uint32_t width, int bytesPerPixel, const Masks& masks,
                     std::uint8_t* out);

}  // namespace bmp_pixels

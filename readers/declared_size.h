// The checks a reader makes on the size a file declares, before its library
// allocates anything for the picture: a picture of no pixels, and a tiny file
// that claims a huge picture (a bomb), which would only make the library fill
// memory with nothing. Each format says how few bytes could code the picture
// at the most compact its coding goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "readers/picture_sink.h"

// Whether a picture of width x height, which no file of fewer than
// leastFileBytes bytes could code, may be decoded from fileBytes bytes.
// False with the empty-picture or the storage text given to the sink.
// Pictures of up to kSmallPicturePixels are never refused for their bytes.
bool DeclaredSizeFits(PictureSink& sink, std::uint32_t width, std::uint32_t height, std::size_t fileBytes,
                      std::uint64_t leastFileBytes);

// The least bytes that code `units` (pixels, filtered bytes, macroblocks)
// when a byte codes at most unitsPerByte of them.
constexpr std::uint64_t LeastFileBytes(std::uint64_t units, std::uint64_t unitsPerByte) {
  return units / unitsPerByte + (units % unitsPerByte != 0 ? 1 : 0);
}

constexpr std::uint64_t PixelCount(std::uint32_t width, std::uint32_t height) { return std::uint64_t{width} * height; }

// The bound for the block codecs of AVIF, HEIF and JPEG XL: a picture of one
// flat colour is their most compact, and their own encoders code 24
// megapixels of it in 700 bytes (AVIF), 2.5 KB (JPEG XL) and 6 KB (HEIC),
// some 34,000 pixels a byte at best; eight times that leaves every file an
// encoder writes alone.
constexpr std::uint64_t kBlockCodecPixelsPerByte = std::uint64_t{1} << 18;

// The failure text for a picture whose storage cannot be had: the same the
// display's storage step gives. Always false, for a core's return.
bool FailForStorage(PictureSink& sink, std::uint64_t width, std::uint64_t height);

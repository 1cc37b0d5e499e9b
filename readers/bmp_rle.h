// Expands BMP run-length data (8-bit or 4-bit) into rows of one index a
// pixel. Rows are counted as the file counts them (row 0 first); nothing is
// ever written outside the picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp_rle {

enum class Outcome {
  kComplete,   // end of picture, or the data ran out after the last pixel
  kTruncated,  // the data ran out before the picture was filled
  kOutside,    // a run or a delta would pass its row or the picture
};

// rows: `height` rows of `width` bytes, already filled with the index that
// stands for skipped pixels. fourBit: RLE4 (two pixels a byte), else RLE8.
Outcome ExpandRle(const std::uint8_t* data, std::size_t size, bool fourBit, std::uint32_t width, std::uint32_t height,
                  std::uint8_t* const* rows);

}  // namespace bmp_rle

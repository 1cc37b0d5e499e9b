// Builds BMP files byte by byte for reader tests and fuzz seeds: every
// header field settable, pixel rows given top first and stored bottom up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct BmpColor {
  std::uint8_t r, g, b;
};

struct BmpFile {
  int headerSize = 40;     // 12, 40 or 64 (anything else is written as given)
  std::int64_t width = 1;  // written as 16 bits (12-byte header) or 32 bits
  std::int64_t height = 1;
  int planes = 1;
  int bitCount = 24;
  std::uint32_t compression = 0;
  std::int64_t colorsUsed = 0;           // biClrUsed (40- and 64-byte headers)
  std::vector<BmpColor> colorTable;      // written with 3- or 4-byte entries by header size
  std::string gap;                       // bytes between the colour table and the pixel rows
  std::optional<std::uint32_t> offBits;  // default: where the rows really start
  std::string signature = "BM";
  // Pixel bytes of each row, top row first, without padding: 3 x width
  // (blue, green, red) for 24 bits, width indices for 8 bits.
  std::vector<std::string> rows;

  std::string Bytes() const;
};

// Bytes per stored row, padded to 4.
std::int64_t BmpRowWidth(std::int64_t width, int bitCount);

// 24-bit rows from RGB triplets (top first, width x 3 bytes per row).
std::vector<std::string> BmpRowsFromRgb(const std::vector<std::uint8_t>& rgb, int width, int height);

}  // namespace testing_support

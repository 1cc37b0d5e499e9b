// Builds BMP files byte by byte for reader tests and fuzz seeds: every
// header field settable, pixel rows given top first and stored bottom up
// (top first for a negative height), or the pixel data given whole.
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
  int headerSize = 40;     // 12, 40, 52, 56, 64, 108 or 124 (anything else is written as given)
  std::int64_t width = 1;  // written as 16 bits (12-byte header) or 32 bits
  std::int64_t height = 1;
  int planes = 1;
  int bitCount = 24;
  std::uint32_t compression = 0;
  std::int64_t colorsUsed = 0;  // biClrUsed (40-byte headers and larger)
  // Red, green, blue, alpha masks: in the header from 52 bytes on (as many
  // as it holds), else right after it.
  std::vector<std::uint32_t> masks;
  std::vector<BmpColor> colorTable;      // written with 3- or 4-byte entries by header size
  std::string gap;                       // bytes between the colour table and the pixel rows
  std::optional<std::uint32_t> offBits;  // default: where the rows really start
  std::string signature = "BM";
  // Pixel bytes of each row, top row first, without padding: 3 x width
  // (blue, green, red) for 24 bits, width indices for 8 bits, packed bytes
  // for the other depths.
  std::vector<std::string> rows;
  std::optional<std::string> pixelData;  // written as is in place of rows (run-length data)
  std::string profile;                   // 124-byte header: an embedded colour profile after the pixels

  std::string Bytes() const;
};

// Bytes per stored row, padded to 4.
std::int64_t BmpRowWidth(std::int64_t width, int bitCount);

// 24-bit rows from RGB triplets (top first, width x 3 bytes per row).
std::vector<std::string> BmpRowsFromRgb(const std::vector<std::uint8_t>& rgb, int width, int height);

// The colours of indices through a colour table; indices past it are black.
std::vector<std::uint8_t> BmpColorsOf(const std::vector<std::uint8_t>& indices, const std::vector<BmpColor>& table);

// Rows of indices (top first, width a row) packed at 1, 2, 4 or 8 bits.
std::vector<std::string> BmpPackIndexRows(const std::vector<std::uint8_t>& indices, int width, int height, int bits);

// 16- or 32-bit rows from red, green, blue, alpha quadruplets, each sample
// scaled to its mask's bits (an absent alpha mask drops alpha).
std::vector<std::string> BmpMaskedRows(const std::vector<std::uint8_t>& rgba, int width, int height, int bitCount,
                                       const std::vector<std::uint32_t>& masks);

// Run-length codes for rows of indices (top first): runs and literal
// stretches, an end of line after each row and an end of picture. fourBit:
// RLE4, indices below 16.
std::string BmpRunLength(const std::vector<std::uint8_t>& indices, int width, int height, bool fourBit);

}  // namespace testing_support

// A picture sink that keeps everything a reader's core gives in memory, for
// tests and fuzz targets that call a core with bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "readers/picture_sink.h"

namespace testing_support {

class MemorySink : public PictureSink {
 public:
  // indices: ask an indexed picture for index rows, as a palette display does.
  explicit MemorySink(bool indices = false, std::int64_t byteLimit = std::int64_t{1} << 31)
      : m_bWantIndices(indices), m_nByteLimit(byteLimit) {}

  bool Begin(const PictureHeader& header) override {
    ++begins;
    orientation = header.orientation;
    width = header.width;
    height = header.height;
    colorCount = header.colorCount;
    indexed = header.colorMap != nullptr;
    if (indexed) {
      for (int c = 0; c < 3; ++c) colorMap[c].assign(header.colorMap[c], header.colorMap[c] + 256);
    }
    const std::int64_t bytes = std::int64_t{width} * height * (WantsIndices() ? 1 : 3) + header.readerBytes;
    if (bytes > m_nByteLimit) {
      Fail("storage refused");
      return false;
    }
    pixels.reserve(static_cast<std::size_t>(std::int64_t{width} * height * (WantsIndices() ? 1 : 3)));
    return true;
  }
  bool WantsIndices() const override { return m_bWantIndices && indexed; }
  bool Row(const std::uint8_t* row) override {
    pixels.insert(pixels.end(), row, row + static_cast<std::size_t>(width) * (WantsIndices() ? 1 : 3));
    ++rows;
    return stopAfterRows < 0 || rows < stopAfterRows;
  }
  void Fail(const char* text) override { error = text; }
  void Warn(const char* text) override { warning = text; }

  // Red, green, blue of pixel (x, y), through the colour map for index rows.
  std::uint32_t RgbAt(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    if (WantsIndices()) {
      const std::uint8_t k = pixels[i];
      return (std::uint32_t{colorMap[0][k]} << 16) | (std::uint32_t{colorMap[1][k]} << 8) | colorMap[2][k];
    }
    return (std::uint32_t{pixels[3 * i]} << 16) | (std::uint32_t{pixels[3 * i + 1]} << 8) | pixels[3 * i + 2];
  }

  int begins = 0;
  int orientation = 1;  // as the core reported it
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colorCount = 0;
  bool indexed = false;
  std::vector<std::uint8_t> colorMap[3];
  std::vector<std::uint8_t> pixels;  // rows top first, no padding
  int rows = 0;
  int stopAfterRows = -1;  // Row returns false once this many rows came
  std::string error;
  std::string warning;

 private:
  bool m_bWantIndices;
  std::int64_t m_nByteLimit;
};

}  // namespace testing_support

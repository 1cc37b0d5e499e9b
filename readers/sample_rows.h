// Rows of interleaved samples as libraries give them (red, green, blue and
// perhaps alpha; one byte each, or two in the machine's order for deeper
// samples) made into the sink's red, green, blue rows: wide samples rounded
// to 8 bits, alpha composited over the checkerboard.
#pragma once

#include <cstdint>

#include "readers/oriented_rows.h"
#include "readers/picture_sink.h"

struct SampleLayout {
  int channels = 3;  // 3, or 4 with alpha last
  int bits = 8;      // bits a sample: 8 in a byte, 9 to 16 in two bytes
};

// width pixels of upright row y (the checkerboard's row) to rgb, which may
// be samples itself: no pixel's output passes the bytes of its samples.
void FormRgbRow(const SampleLayout& layout, const std::uint8_t* samples, std::uint32_t width, std::uint32_t y,
                std::uint8_t* rgb);

constexpr std::uint32_t PixelBytes(const SampleLayout& layout) {
  return static_cast<std::uint32_t>(layout.channels * (layout.bits > 8 ? 2 : 1));
}

// A whole stored picture of such samples to the sink, upright, row by row.
// False when the sink asked to stop.
bool SendSampleRows(const StoredPicture& picture, Orientation orientation, const SampleLayout& layout,
                    PictureSink& sink);

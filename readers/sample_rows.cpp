// Forming the sink's rows from interleaved samples.
#include "readers/sample_rows.h"

#include <cstring>

#include "readers/pixel_forms.h"

namespace {

// The index i counts samples, not bytes; memcpy lets the two-byte value lie at an odd address.
std::uint8_t WideSample(const std::uint8_t* samples, std::size_t i, int bits) {
  std::uint16_t value;
  std::memcpy(&value, samples + 2 * i, sizeof value);
  // A value above the declared depth is clamped before scaling: with 10 bits the top is 1023, so a
  // stored 1500 counts as 1023.
  const std::uint32_t most = (1U << bits) - 1U;
  return pixel_forms::ScaleSample(value > most ? most : value, bits);
}

}  // namespace

void FormRgbRow(const SampleLayout& layout, const std::uint8_t* samples, std::uint32_t width, std::uint32_t y,
                std::uint8_t* rgb) {
  const std::size_t count = std::size_t{width} * static_cast<std::size_t>(layout.channels);
  if (layout.bits <= 8 && layout.channels == 3) {
    // In place the row is already formed, and memcpy must not be given overlapping ranges.
    if (rgb != samples) std::memcpy(rgb, samples, count);
  } else if (layout.bits <= 8) {
    pixel_forms::CompositeRowOverChecker(samples, width, y, rgb);
  } else if (layout.channels == 3) {
    // Ascending order makes in-place use work: byte i is written after bytes 2i and 2i + 1 are
    // read, and later samples lie beyond.
    for (std::size_t i = 0; i < count; ++i) rgb[i] = WideSample(samples, i, layout.bits);
  } else {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t i = 4 * std::size_t{x};
      const std::uint8_t alpha = WideSample(samples, i + 3, layout.bits);
      const std::uint8_t ground = pixel_forms::CheckerAt(x, y);
      for (std::size_t c = 0; c < 3; ++c)
        rgb[3 * x + c] = pixel_forms::Composite(WideSample(samples, i + c, layout.bits), alpha, ground);
    }
  }
}

bool SendSampleRows(const StoredPicture& picture, Orientation orientation, const SampleLayout& layout,
                    PictureSink& sink) {
  // For a turned 600 x 400 picture, upright rows are 400 pixels, 1200 bytes.
  const std::uint32_t uprightWidth = SwapsSides(orientation) ? picture.height : picture.width;
  return SendOrientedRows(
      picture, orientation, std::size_t{uprightWidth} * 3,
      [&layout](const std::uint8_t* samples, std::uint32_t width, std::uint32_t vy, std::uint8_t* row) {
        // Passing the upright row vy keeps the checkerboard unturned.
        FormRgbRow(layout, samples, width, vy, row);
      },
      sink);
}

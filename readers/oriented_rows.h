// A whole decoded picture handed to the sink upright: the eight orientations
// a file may declare (numbered as TIFF and Exif number them), applied while
// the rows are sent, so no second copy of the picture is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "readers/picture_sink.h"

// 1 upright, 2 mirrored left to right, 3 turned half round, 4 mirrored top
// to bottom, 5 mirrored about the top-left to bottom-right diagonal, 6 to be
// turned a quarter clockwise, 7 mirrored about the other diagonal, 8 to be
// turned a quarter anticlockwise. Anything else counts as 1.
using Orientation = int;

constexpr bool SwapsSides(Orientation orientation) { return orientation >= 5 && orientation <= 8; }

// The stored pixel (x, y) of a stored width x height picture that shows at
// upright (vx, vy).
struct StoredPoint {
  std::uint32_t x;
  std::uint32_t y;
};
StoredPoint StoredPointFor(Orientation orientation, std::uint32_t width, std::uint32_t height, std::uint32_t vx,
                           std::uint32_t vy);

// Makes the sink's row for upright row vy from `width` gathered pixels.
using RowForm =
    std::function<void(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t vy, std::uint8_t* row)>;

// Every upright row of a stored picture (rows of rowBytes bytes, pixels of
// pixelBytes bytes) through `form` to the sink, top first; rowWidth is the
// width of the sink's rows in bytes. False when the sink asked to stop.
struct StoredPicture {
  const std::uint8_t* pixels;
  std::uint32_t width;
  std::uint32_t height;
  std::size_t rowBytes;
  std::size_t pixelBytes;
};
bool SendOrientedRows(const StoredPicture& picture, Orientation orientation, std::size_t rowWidth, const RowForm& form,
                      PictureSink& sink);

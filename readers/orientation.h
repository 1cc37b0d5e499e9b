// How a picture's stored pixels become the picture shown: one of the eight
// orientations a camera writes (1 as stored, 2 mirrored left to right, 3
// turned half round, 4 mirrored top to bottom, 5 mirrored along the main
// diagonal, 6 turned a quarter clockwise, 7 mirrored along the other
// diagonal, 8 turned a quarter anticlockwise). The same steps turn a picture
// at the user's command.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kOrientationAsStored = 1;
constexpr int kOrientationTurnRight = 6;
constexpr int kOrientationTurnLeft = 8;
constexpr int kOrientationMirror = 2;

// A value outside 1..8 (a file's damaged tag) counts as 1.
constexpr int ValidOrientation(int orientation) {
  return orientation >= 1 && orientation <= 8 ? orientation : kOrientationAsStored;
}
// Orientations 5 to 8 exchange width and height.
constexpr bool OrientationSwapsSides(int orientation) { return ValidOrientation(orientation) >= 5; }
// `first` applied, then `then`, as one orientation.
int ComposeOrientation(int first, int then);

// Where stored pixel (x, y) of a width x height picture is shown.
struct OrientedPoint {
  std::uint32_t x;
  std::uint32_t y;
};
OrientedPoint OrientPoint(int orientation, std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y);

// The orientation that undoes `orientation`.
constexpr int InverseOrientation(int orientation) {
  const int o = ValidOrientation(orientation);
  return o == 6 ? 8 : o == 8 ? 6 : o;
}

// Shown row `row` of what `orientation` makes of a width x height picture
// whose stored rows start at `source`, `pixelBytes` bytes a pixel, into `out`.
void ReadShownRow(const std::uint8_t* source, std::ptrdiff_t sourceStride, std::uint32_t width, std::uint32_t height,
                  int pixelBytes, int orientation, std::uint32_t row, std::uint8_t* out);

// Stored rows [first, first + count) of a width x height picture of
// `pixelBytes` bytes a pixel (1 to 4), `source` pointing at row `first`,
// written where `orientation` shows them into `target`, which points at the
// shown picture's top row. Strides may be negative (bottom-up rows).
struct PixelRows {
  std::uint8_t* top;
  std::ptrdiff_t stride;
};
void OrientRows(const std::uint8_t* source, std::ptrdiff_t sourceStride, std::uint32_t width, std::uint32_t height,
                std::uint32_t first, std::uint32_t count, int pixelBytes, int orientation, PixelRows target);

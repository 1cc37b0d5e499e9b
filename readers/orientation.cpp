// The eight orientations as 2x2 matrices on centred coordinates, and the
// pixel moves they make.
#include "readers/orientation.h"

#include <cstring>

namespace {

// Shown (x, y) = matrix times stored (x, y), about the picture's centre.
struct Matrix {
  int xx, xy, yx, yy;
  bool operator==(const Matrix&) const = default;
};
constexpr Matrix kMatrices[9] = {
    {1, 0, 0, 1}, {1, 0, 0, 1},  {-1, 0, 0, 1},  {-1, 0, 0, -1}, {1, 0, 0, -1},
    {0, 1, 1, 0}, {0, -1, 1, 0}, {0, -1, -1, 0}, {0, 1, -1, 0},
};

Matrix Multiply(const Matrix& a, const Matrix& b) {
  return {a.xx * b.xx + a.xy * b.yx, a.xx * b.xy + a.xy * b.yy, a.yx * b.xx + a.yy * b.yx, a.yx * b.xy + a.yy * b.yy};
}

// One stored pixel row written as the orientation shows it: along a shown
// row (forwards or backwards) or down a shown column.
template <int kBytes>
void OrientRow(const std::uint8_t* in, std::uint32_t width, std::uint8_t* out, std::ptrdiff_t step) {
  for (std::uint32_t x = 0; x < width; ++x, in += kBytes, out += step) std::memcpy(out, in, kBytes);
}

template <int kBytes>
void OrientRowsOf(const std::uint8_t* source, std::ptrdiff_t sourceStride, std::uint32_t width, std::uint32_t height,
                  std::uint32_t first, std::uint32_t count, int orientation, PixelRows target) {
  // Where the first stored pixel of a row goes, and the step to the next one.
  const OrientedPoint origin = OrientPoint(orientation, width, height, 0, first);
  const OrientedPoint next = OrientPoint(orientation, width, height, width > 1 ? 1 : 0, first);
  const auto along = static_cast<std::ptrdiff_t>(next.x) - origin.x;
  const auto down = static_cast<std::ptrdiff_t>(next.y) - origin.y;
  const std::ptrdiff_t step = along * kBytes + down * target.stride;
  if (!OrientationSwapsSides(orientation) || count < 2) {
    for (std::uint32_t r = 0; r < count; ++r, source += sourceStride) {
      const OrientedPoint at = OrientPoint(orientation, width, height, 0, first + r);
      OrientRow<kBytes>(source, width, target.top + at.y * target.stride + std::ptrdiff_t{at.x} * kBytes, step);
    }
    return;
  }
  // A column each: a run of `count` stored rows fills `count` neighbouring
  // pixels of every shown row, so the writes stay together in memory.
  const OrientedPoint last = OrientPoint(orientation, width, height, 0, first + count - 1);
  const bool forwards = last.x > origin.x;
  const std::uint32_t left = forwards ? origin.x : last.x;
  for (std::uint32_t x = 0; x < width; ++x) {
    const OrientedPoint at = OrientPoint(orientation, width, height, x, first);
    std::uint8_t* out = target.top + at.y * target.stride + std::ptrdiff_t{left} * kBytes;
    const std::uint8_t* in = source + std::ptrdiff_t{x} * kBytes;
    if (forwards) {
      for (std::uint32_t r = 0; r < count; ++r, out += kBytes) std::memcpy(out, in + r * sourceStride, kBytes);
    } else {
      for (std::uint32_t r = count; r-- > 0; out += kBytes) std::memcpy(out, in + r * sourceStride, kBytes);
    }
  }
}

template <int kBytes>
void ReadRow(const std::uint8_t* in, std::ptrdiff_t step, std::uint32_t width, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; ++x, in += step, out += kBytes) std::memcpy(out, in, kBytes);
}

}  // namespace

void ReadShownRow(const std::uint8_t* source, std::ptrdiff_t sourceStride, std::uint32_t width, std::uint32_t height,
                  int pixelBytes, int orientation, std::uint32_t row, std::uint8_t* out) {
  if (width == 0 || height == 0) return;
  // The shown picture, read back through the inverse: each shown row is a
  // straight line through the stored pixels.
  const bool swaps = OrientationSwapsSides(orientation);
  const std::uint32_t shownWidth = swaps ? height : width;
  const std::uint32_t shownHeight = swaps ? width : height;
  const int inverse = InverseOrientation(orientation);
  const OrientedPoint from = OrientPoint(inverse, shownWidth, shownHeight, 0, row);
  const OrientedPoint next = OrientPoint(inverse, shownWidth, shownHeight, shownWidth > 1 ? 1 : 0, row);
  const std::ptrdiff_t step = (static_cast<std::ptrdiff_t>(next.x) - from.x) * pixelBytes +
                              (static_cast<std::ptrdiff_t>(next.y) - from.y) * sourceStride;
  const std::uint8_t* in = source + from.y * sourceStride + std::ptrdiff_t{from.x} * pixelBytes;
  switch (pixelBytes) {
    case 1:
      return ReadRow<1>(in, step, shownWidth, out);
    case 2:
      return ReadRow<2>(in, step, shownWidth, out);
    case 3:
      return ReadRow<3>(in, step, shownWidth, out);
    default:
      return ReadRow<4>(in, step, shownWidth, out);
  }
}

int ComposeOrientation(int first, int then) {
  const Matrix both = Multiply(kMatrices[ValidOrientation(then)], kMatrices[ValidOrientation(first)]);
  for (int o = 1; o <= 8; ++o)
    if (kMatrices[o] == both) return o;
  return kOrientationAsStored;
}

OrientedPoint OrientPoint(int orientation, std::uint32_t width, std::uint32_t height, std::uint32_t x,
                          std::uint32_t y) {
  const std::uint32_t rx = width - 1 - x;
  const std::uint32_t ry = height - 1 - y;
  switch (ValidOrientation(orientation)) {
    case 2:
      return {rx, y};
    case 3:
      return {rx, ry};
    case 4:
      return {x, ry};
    case 5:
      return {y, x};
    case 6:
      return {ry, x};
    case 7:
      return {ry, rx};
    case 8:
      return {y, rx};
    default:
      return {x, y};
  }
}

void OrientRows(const std::uint8_t* source, std::ptrdiff_t sourceStride, std::uint32_t width, std::uint32_t height,
                std::uint32_t first, std::uint32_t count, int pixelBytes, int orientation, PixelRows target) {
  if (width == 0 || count == 0) return;
  switch (pixelBytes) {
    case 1:
      return OrientRowsOf<1>(source, sourceStride, width, height, first, count, orientation, target);
    case 2:
      return OrientRowsOf<2>(source, sourceStride, width, height, first, count, orientation, target);
    case 3:
      return OrientRowsOf<3>(source, sourceStride, width, height, first, count, orientation, target);
    default:
      return OrientRowsOf<4>(source, sourceStride, width, height, first, count, orientation, target);
  }
}

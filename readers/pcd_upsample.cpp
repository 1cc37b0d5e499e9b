// In-place doubling of a Photo CD plane, the step between resolution levels.
#include "readers/pcd_stream.h"

namespace {

// A destination row from one source row: samples at even columns, the
// rounded mean of two neighbours at odd ones, the last column repeated.
// Walks right to left and reads both sources before writing, so the
// destination may start where the source does (row 0 of the plane).
void SpreadRow(const BYTE* src, BYTE* dst, int sourceWidth) {
  int j = sourceWidth - 1;
  BYTE right = src[j];
  dst[2 * j + 1] = right;
  dst[2 * j] = right;
  for (--j; j >= 0; --j) {
    const BYTE left = src[j];
    dst[2 * j + 1] = static_cast<BYTE>((left + right + 1) / 2);
    dst[2 * j] = left;
    right = left;
  }
}

// A destination row between source rows `above` and `below`.
void BlendRows(const BYTE* above, const BYTE* below, BYTE* dst, int sourceWidth) {
  const int last = sourceWidth - 1;
  dst[2 * last + 1] = static_cast<BYTE>((above[last] + below[last] + 1) / 2);
  dst[2 * last] = static_cast<BYTE>((above[last] + below[last] + 1) / 2);
  for (int j = last - 1; j >= 0; --j) {
    dst[2 * j + 1] = static_cast<BYTE>((above[j] + below[j] + above[j + 1] + below[j + 1] + 2) / 4);
    dst[2 * j] = static_cast<BYTE>((above[j] + below[j] + 1) / 2);
  }
}

}  // namespace

void UpsamplePlane(BYTE* plane, int w, int h) {
  const int sourceWidth = w / 2;
  const int sourceHeight = h / 2;
  if (sourceWidth <= 0 || sourceHeight <= 0) return;
  auto source = [&](int i) { return plane + static_cast<std::ptrdiff_t>(i) * sourceWidth; };
  auto target = [&](int r) { return plane + static_cast<std::ptrdiff_t>(r) * w; };
  // Bottom row first: a destination row never overlaps a source row that a
  // row above it still needs.
  SpreadRow(source(sourceHeight - 1), target(h - 1), sourceWidth);
  for (int r = h - 2; r >= 0; --r) {
    if (r % 2 == 0) {
      SpreadRow(source(r / 2), target(r), sourceWidth);
    } else {
      BlendRows(source(r / 2), source(r / 2 + 1), target(r), sourceWidth);
    }
  }
}

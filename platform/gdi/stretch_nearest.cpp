// Nearest pixel: COLORONCOLOR, and BLACKONWHITE and WHITEONBLACK when
// nothing is dropped. Each destination pixel keeps the head of its group.
#include <algorithm>

#include "platform/gdi/parallel_rows.h"
#include "platform/gdi/stretch_rows.h"

namespace stretch_internal {

namespace {

// One destination row from one source row through a column table.
template <SourceKind K>
void NearestRow(const std::uint8_t* row, const int* cols, int n, const QRgb* lut, std::uint32_t* out) {
  for (int k = 0; k < n; ++k) {
    if constexpr (K == SourceKind::Bgr24) {
      const std::uint8_t* p = row + cols[k];
      out[k] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    } else if constexpr (K == SourceKind::Bgrx32) {
      std::uint32_t v;
      std::memcpy(&v, row + cols[k], 4);
      out[k] = 0xFF000000u | v;
    } else if constexpr (K == SourceKind::Rgb565) {
      std::uint16_t v;
      std::memcpy(&v, row + cols[k], 2);
      out[k] = From565(v);
    } else {
      out[k] = 0xFF000000u | lut[row[cols[k]]];
    }
  }
}

using NearestFn = void (*)(const std::uint8_t*, const int*, int, const QRgb*, std::uint32_t*);

NearestFn NearestFor(SourceKind kind) {
  switch (kind) {
    case SourceKind::Bgr24:
      return NearestRow<SourceKind::Bgr24>;
    case SourceKind::Bgrx32:
      return NearestRow<SourceKind::Bgrx32>;
    case SourceKind::Rgb565:
      return NearestRow<SourceKind::Rgb565>;
    case SourceKind::Indexed:
      return NearestRow<SourceKind::Indexed>;
  }
  return NearestRow<SourceKind::Bgr24>;
}

}  // namespace

void StretchNearest(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t) {
  const int n = ax.j1 - ax.j0;
  const int bpp = r.source.BytesPerPixel();
  std::vector<int> cols(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) cols[static_cast<std::size_t>(k)] = ax.head[static_cast<std::size_t>(k)] * bpp;
  const NearestFn fetch = NearestFor(r.source.kind);
  const int rows = ay.j1 - ay.j0;
  // Destination rows are independent; each part starts its own run of
  // repeated source rows.
  const auto part = [&](int first, int last) {
    DestRows dest(r, t, n);
    int previous = -1;
    for (int k = first; k < last; ++k) {
      const int srcRow = ay.head[static_cast<std::size_t>(k)];
      if (srcRow == previous) {  // enlarging: the row above already holds it
        dest.Repeat(k, k - 1);
        continue;
      }
      fetch(r.source.Row(srcRow), cols.data(), n, r.source.lut, dest.Begin(k));
      dest.End(k);
      previous = srcRow;
    }
  };
  // Shrinking, each row reads every line of its source span that a pixel
  // falls in: at most one line a pixel, at least the row written.
  const long long span = static_cast<long long>(ax.end.back() - ax.head.front()) * bpp;
  const long long bytesPerRow = std::clamp<long long>(span, 4LL * n, 64LL * n);
  ParallelRows(rows, AutoThreads(r, rows * bytesPerRow), part);
}

}  // namespace stretch_internal

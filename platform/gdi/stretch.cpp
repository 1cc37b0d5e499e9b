// The stretch engine's mapping of the destination onto the source, the
// rows the mode loops share, the choice of loop and the stretch cache. The
// loops are in stretch_nearest.cpp, stretch_combine.cpp and
// stretch_halftone.cpp, their vector kernels in stretch_sse41.cpp and
// stretch_avx2.cpp.
#include "platform/gdi/stretch.h"

#include <algorithm>
#include <thread>

#include "platform/gdi/parallel_rows.h"
#include "platform/gdi/stretch_rows.h"

namespace stretch_internal {

long long MulClamped(long long a, long long b) {
  const __int128 p = static_cast<__int128>(a) * b;
  constexpr long long kLimit = 1LL << 62;
  return p > kLimit ? kLimit : (p < -kLimit ? -kLimit : static_cast<long long>(p));
}

int AutoThreads(const StretchRequest& r, long long work) {
  if (r.threads > 0) return r.threads;
  const long long perThread = 1 << 20;  // source bytes: below this, a thread costs more than it gives
  // Every core there is, up to 16: on a busy machine more of them get a
  // share of the time, and chunks go to whichever thread comes free.
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp<long long>(work / perThread, 1, std::min(16u, hw)));
}

SourceColumns::SourceColumns(const SourceImage& s, int first, int count)
    : source(s),
      c0(first),
      width(count),
      inPlace(s.kind == SourceKind::Bgr24 || s.kind == SourceKind::Bgrx32),
      bpp(s.kind == SourceKind::Bgrx32 ? 4 : 3),
      rowBytes(static_cast<std::size_t>(count) * static_cast<std::size_t>(bpp)) {}

ColumnRows::ColumnRows(const SourceColumns& columns, int rowsAtOnce)
    : columns_(columns),
      widened_(columns.inPlace ? 0 : columns.rowBytes * static_cast<std::size_t>(rowsAtOnce)),
      colors_(columns.inPlace ? 0 : static_cast<std::size_t>(columns.width)) {}

const std::uint8_t* ColumnRows::Widen(int y, int slot) {
  std::uint8_t* wide = widened_.data() + static_cast<std::size_t>(slot) * columns_.rowBytes;
  LoadColors(columns_.source, y, columns_.c0, columns_.width, colors_.data());
  for (std::size_t i = 0; i < colors_.size(); ++i) {
    const QRgb c = colors_[i];
    wide[3 * i] = static_cast<std::uint8_t>(qBlue(c));
    wide[3 * i + 1] = static_cast<std::uint8_t>(qGreen(c));
    wide[3 * i + 2] = static_cast<std::uint8_t>(qRed(c));
  }
  return wide;
}

DestRows::DestRows(const StretchRequest& r, const Target& t, int n)
    : target_(t),
      n_(n),
      format_(r.dest.format),
      direct_(format_ == QImage::Format_RGB32),
      stream_(direct_ && t.stream),
      palette_(r.palette.get()),
      rowBytes_(static_cast<std::size_t>(n) * static_cast<std::size_t>(FormatBytes(format_))),
      scratch_(InPlace() ? 0 : static_cast<std::size_t>(n)) {}

namespace {

long long Head(int s0, int sw, int dw, long long j) { return s0 + j * sw / dw; }

Axis MapAxis(long long d0, int dw, int clip0, int clip1, int s0, int sw, int limit) {
  Axis a;
  long long j0 = std::max<long long>(0, clip0 - d0);
  long long j1 = std::min<long long>(dw, clip1 - d0);
  // The first j whose head is not left of the source, and the first whose
  // head is past its end, from the closed form, then settled exactly.
  if (s0 < 0) j0 = std::max(j0, (-static_cast<long long>(s0) * dw + sw - 1) / sw - 1);
  while (j0 < j1 && Head(s0, sw, dw, j0) < 0) ++j0;
  const long long past = (MulClamped(static_cast<long long>(limit) - s0, dw) + sw - 1) / sw + 1;
  j1 = std::min(j1, std::max(past, j0));
  while (j1 > j0 && Head(s0, sw, dw, j1 - 1) >= limit) --j1;
  a.j0 = static_cast<int>(j0);
  a.j1 = static_cast<int>(std::max(j0, j1));
  for (int j = a.j0; j < a.j1; ++j) {
    const long long h = Head(s0, sw, dw, j);
    const long long next = j + 1 < dw ? Head(s0, sw, dw, j + 1) : static_cast<long long>(s0) + sw;
    a.head.push_back(static_cast<int>(h));
    a.end.push_back(static_cast<int>(std::min<long long>(std::max(next, h + 1), limit)));
  }
  return a;
}

void Draw(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t) {
  if (r.mode == HALFTONE) {
    StretchHalftone(r, ax, ay, t);
  } else if (r.mode == COLORONCOLOR || (r.sw <= r.dw && r.sh <= r.dh)) {
    StretchNearest(r, ax, ay, t);
  } else {
    StretchCombine(r, ax, ay, t);
  }
}

// ---- The stretch cache

StretchKey KeyOf(const StretchRequest& r) {
  StretchKey key;
  key.content = r.content;
  key.sourceFormat = static_cast<int>(r.source.kind);
  key.sx = r.sx;
  key.sy = r.sy;
  key.sw = r.sw;
  key.sh = r.sh;
  key.dw = r.dw;
  key.dh = r.dh;
  key.mode = r.mode;
  key.format = r.dest.format;
  // Indexed pixels stand for system-palette entries, on either side.
  if (r.source.kind == SourceKind::Indexed || key.format == QImage::Format_Indexed8) key.palette = r.palette.get();
  if (r.mode == HALFTONE) key.adjust = r.adjust;
  return key;
}

// Copies `region` (within the destination rectangle) from a cache entry to
// the destination.
void CopyRows(const StretchEntry& e, const StretchRegion& region, const Target& t, int pixelBytes) {
  const std::size_t bytes = region.Width() * static_cast<std::size_t>(pixelBytes);
  const auto part = [&](int first, int last) {
    for (int k = first; k < last; ++k) {
      const std::uint8_t* from = e.At(region.left, region.top + k, pixelBytes);
      if (t.stream) {
        StreamCopy(t.Row(k), from, bytes);
      } else {
        std::memcpy(t.Row(k), from, bytes);
      }
    }
    if (t.stream) StreamFence();
  };
  const int rows = static_cast<int>(region.Height());
  // One thread alone does not keep the memory busy.
  const long long perThread = 1 << 20;
  const int threads = static_cast<int>(std::clamp<long long>(static_cast<long long>(bytes) * rows / perThread, 1, 8));
  ParallelRows(rows, threads, part);
}

void StretchThroughCache(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t) {
  const int pixelBytes = FormatBytes(r.dest.format);
  const StretchKey key = KeyOf(r);
  const StretchRegion needed{ax.j0, ay.j0, ax.j1, ay.j1};
  std::lock_guard lock(r.cache->mutex);
  if (const StretchEntry* hit = r.cache->Find(key, needed)) {
    CopyRows(*hit, needed, t, pixelBytes);
    return;
  }
  StretchEntry* entry = r.cache->Replace(key, key.palette ? r.palette : nullptr, needed, pixelBytes);
  if (!entry) {
    Draw(r, ax, ay, t);
    return;
  }
  Target keeping = t;
  keeping.kept = entry->At(needed.left, needed.top, pixelBytes);
  keeping.keptStride = entry->stride;
  Draw(r, ax, ay, keeping);
  entry->valid = true;
}

}  // namespace
}  // namespace stretch_internal

void Stretch(const StretchRequest& r) {
  if (r.dest.IsNull() || r.dw <= 0 || r.dh <= 0 || r.sw <= 0 || r.sh <= 0 || r.source.width <= 0 ||
      r.source.height <= 0)
    return;
  const RECT clip{std::max(r.clip.left, 0), std::max(r.clip.top, 0), std::min<LONG>(r.clip.right, r.dest.width),
                  std::min<LONG>(r.clip.bottom, r.dest.height)};
  const stretch_internal::Axis ax =
      stretch_internal::MapAxis(r.dx, r.dw, clip.left, clip.right, r.sx, r.sw, r.source.width);
  const stretch_internal::Axis ay =
      stretch_internal::MapAxis(r.dy, r.dh, clip.top, clip.bottom, r.sy, r.sh, r.source.height);
  if (ax.j1 <= ax.j0 || ay.j1 <= ay.j0) return;
  stretch_internal::Target t;
  t.stride = r.dest.stride;
  t.first = r.dest.bits + (r.dy + ay.j0) * t.stride + (r.dx + ax.j0) * FormatBytes(r.dest.format);
  t.stream = static_cast<std::size_t>(ax.j1 - ax.j0) * static_cast<std::size_t>(ay.j1 - ay.j0) *
                 static_cast<std::size_t>(FormatBytes(r.dest.format)) >=
             kStreamBytes;
  // A shrink reads more than it writes: from a device bitmap it is kept,
  // and drawn again from what was kept while the bitmap is unchanged.
  if (r.cache && (r.sw > r.dw || r.sh > r.dh) && UseStretchCache()) {
    stretch_internal::StretchThroughCache(r, ax, ay, t);
  } else {
    stretch_internal::Draw(r, ax, ay, t);
  }
}

// The stretch engine: the nearest-pixel, AND/OR and area-average loops.
#include "platform/gdi/stretch.h"

#include "platform/gdi/parallel_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The destination span [j0, j1) of one axis that is both inside the clip
// and mapped onto source pixels that exist, and its source heads.
struct Axis {
  int j0 = 0, j1 = 0;     // within the destination rectangle
  std::vector<int> head;  // source pixel kept by j0 + k
  std::vector<int> end;   // one past the last source pixel of its group
};

long long Head(int s0, int sw, int dw, long long j) { return s0 + j * sw / dw; }

// a * b for a product that may pass the 64-bit range (only near its ends,
// where any value that large behaves the same).
long long MulClamped(long long a, long long b) {
  const __int128 p = static_cast<__int128>(a) * b;
  constexpr long long kLimit = 1LL << 62;
  return p > kLimit ? kLimit : (p < -kLimit ? -kLimit : static_cast<long long>(p));
}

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

// Where the rows of one stretch go: the destination pixels (taken once, on
// the calling thread, with the request), and a copy of each finished row
// for the stretch cache.
struct Target {
  std::uint8_t* first = nullptr;  // destination pixel (ax.j0, ay.j0)
  std::ptrdiff_t stride = 0;
  std::uint8_t* kept = nullptr;  // the same pixel in a cache entry, or null
  std::size_t keptStride = 0;

  std::uint8_t* Row(int k) const { return first + static_cast<std::ptrdiff_t>(k) * stride; }
  void Keep(int k, std::size_t bytes) const {
    if (kept) std::memcpy(kept + static_cast<std::size_t>(k) * keptStride, Row(k), bytes);
  }
};

int AutoThreads(const StretchRequest& r, long long work) {
  if (r.threads > 0) return r.threads;
  const long long perThread = 1 << 20;  // source bytes: below this, a thread costs more than it gives
  // Every core there is, up to 16: on a busy machine more of them get a
  // share of the time, and chunks go to whichever thread comes free.
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp<long long>(work / perThread, 1, std::min(16u, hw)));
}

// ---- Nearest pixel (COLORONCOLOR, and the other two when nothing is dropped)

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

void StretchNearest(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t) {
  const int n = ax.j1 - ax.j0;
  const int bpp = r.source.BytesPerPixel();
  std::vector<int> cols(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) cols[static_cast<std::size_t>(k)] = ax.head[static_cast<std::size_t>(k)] * bpp;
  const NearestFn fetch = NearestFor(r.source.kind);
  const QImage::Format format = r.dest.format;
  const bool direct = format == QImage::Format_RGB32;
  const int pixelBytes = FormatBytes(format);
  const std::size_t rowBytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(pixelBytes);
  const int rows = ay.j1 - ay.j0;
  // Destination rows are independent; each part starts its own run of
  // repeated source rows.
  const auto part = [&](int first, int last) {
    std::vector<std::uint32_t> scratch(direct ? 0 : static_cast<std::size_t>(n));
    int previous = -1;
    const std::uint8_t* previousOut = nullptr;
    for (int k = first; k < last; ++k) {
      const int srcRow = ay.head[static_cast<std::size_t>(k)];
      std::uint8_t* out = t.Row(k);
      if (srcRow == previous) {  // enlarging: the row above already holds it
        std::memcpy(out, previousOut, rowBytes);
      } else if (direct) {
        fetch(r.source.Row(srcRow), cols.data(), n, r.source.lut, reinterpret_cast<std::uint32_t*>(out));
      } else {
        fetch(r.source.Row(srcRow), cols.data(), n, r.source.lut, scratch.data());
        StoreColors(scratch.data(), n, format, out, *r.palette);
      }
      t.Keep(k, rowBytes);
      previous = srcRow;
      previousOut = out;
    }
  };
  ParallelRows(rows, AutoThreads(r, static_cast<long long>(rows) * n * 4), part);
}

// ---- BLACKONWHITE and WHITEONBLACK when shrinking

// acc[i] = op over rows[0..m) of rows[t][i] (and of acc[i] itself when
// adding), in one pass for up to four rows at a time. Byte loops kept apart
// from the callers' containers, so that they vectorise; built for the
// baseline and for AVX2.
template <bool And>
[[gnu::always_inline]] inline void CombineRowsBody(const std::uint8_t* const* rows, int m, bool add, std::size_t n,
                                                   std::uint8_t* __restrict acc) {
  const auto op = [](std::uint8_t a, std::uint8_t b) -> std::uint8_t { return And ? a & b : a | b; };
  for (int t = 0; t < m; t += 4) {
    const std::uint8_t* __restrict p0 = rows[t];
    const std::uint8_t* __restrict p1 = t + 1 < m ? rows[t + 1] : p0;
    const std::uint8_t* __restrict p2 = t + 2 < m ? rows[t + 2] : p0;
    const std::uint8_t* __restrict p3 = t + 3 < m ? rows[t + 3] : p0;
    if (t == 0 && !add) {
      for (std::size_t i = 0; i < n; ++i) acc[i] = op(op(p0[i], p1[i]), op(p2[i], p3[i]));
    } else {
      for (std::size_t i = 0; i < n; ++i) acc[i] = op(acc[i], op(op(p0[i], p1[i]), op(p2[i], p3[i])));
    }
  }
}

// r[i] = op(a[i], a[i + s]) for i < n: a row of combined runs twice as long.
template <bool And>
[[gnu::always_inline]] inline void DoubleRunsBody(const std::uint8_t* a, std::size_t s, std::size_t n,
                                                  std::uint8_t* __restrict r) {
  for (std::size_t i = 0; i < n; ++i) r[i] = And ? a[i] & a[i + s] : a[i] | a[i + s];
}

template <bool And>
void CombineRows(const std::uint8_t* const* rows, int m, bool add, std::size_t n, std::uint8_t* acc) {
  CombineRowsBody<And>(rows, m, add, n, acc);
}
template <bool And>
void DoubleRuns(const std::uint8_t* a, std::size_t s, std::size_t n, std::uint8_t* r) {
  DoubleRunsBody<And>(a, s, n, r);
}

#if defined(__x86_64__) || defined(__i386__)
template <bool And>
__attribute__((target("avx2"))) void CombineRowsAvx2(const std::uint8_t* const* rows, int m, bool add, std::size_t n,
                                                     std::uint8_t* acc) {
  CombineRowsBody<And>(rows, m, add, n, acc);
}
template <bool And>
__attribute__((target("avx2"))) void DoubleRunsAvx2(const std::uint8_t* a, std::size_t s, std::size_t n,
                                                    std::uint8_t* r) {
  DoubleRunsBody<And>(a, s, n, r);
}

// out[k] = 0xFF000000 | op(run[lo[k]], run[hi[k]]) over three colour bytes,
// eight destination pixels at a time; lo and hi are byte offsets. Returns
// how many pixels it did.
template <bool And>
__attribute__((target("avx2"))) int PairRunsAvx2(const std::uint8_t* run, const int* lo, const int* hi, int n,
                                                 std::uint32_t* out) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i rgb = _mm256_set1_epi32(0xFFFFFF);
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i a = _mm256_i32gather_epi32(reinterpret_cast<const int*>(run),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + k)), 1);
    const __m256i b = _mm256_i32gather_epi32(reinterpret_cast<const int*>(run),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + k)), 1);
    const __m256i v = And ? _mm256_and_si256(a, b) : _mm256_or_si256(a, b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_or_si256(alpha, _mm256_and_si256(v, rgb)));
  }
  return k;
}
#endif

template <bool And>
void CombineRowsBest(const std::uint8_t* const* rows, int m, bool add, std::size_t n, std::uint8_t* acc) {
#if defined(__x86_64__) || defined(__i386__)
  if (UseAvx2()) return CombineRowsAvx2<And>(rows, m, add, n, acc);
#endif
  CombineRows<And>(rows, m, add, n, acc);
}

#if defined(__x86_64__) || defined(__i386__)
std::uint32_t LoadPixel(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
#endif

// Across, each destination pixel combines a run of source pixels [head,
// end). Runs are q or q + 1 long (but at the edges), so with p the largest
// power of two not above q, every run is covered by two overlapping runs of
// p, and op is idempotent: the combined runs of p are built once per row in
// log2(p) vector passes and each destination pixel takes two of them.
struct CombineColumns {
  int p = 1;                // run length of the table
  std::vector<int> lo, hi;  // byte offsets of the two runs of p per destination pixel
  std::vector<int> odd;     // destination pixels whose runs do not fit (done one by one)
};

CombineColumns PlanColumns(const Axis& ax, int c0, int bpp) {
  CombineColumns c;
  const std::size_t n = ax.head.size();
  // The interior runs decide; the edge ones may go one by one.
  const std::size_t from = n > 2 ? 1 : 0, to = n > 2 ? n - 1 : n;
  int shortest = ax.end[from] - ax.head[from];
  for (std::size_t j = from; j < to; ++j) shortest = std::min(shortest, ax.end[j] - ax.head[j]);
  while (c.p * 2 <= shortest) c.p *= 2;
  c.lo.resize(n);
  c.hi.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    const int len = ax.end[j] - ax.head[j];
    c.lo[j] = (ax.head[j] - c0) * bpp;
    if (len < c.p || len > 2 * c.p) {
      c.odd.push_back(static_cast<int>(j));
      c.hi[j] = c.lo[j];
    } else {
      c.hi[j] = (ax.end[j] - c.p - c0) * bpp;
    }
  }
  return c;
}

template <bool And>
void StretchCombineOf(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t) {
  const int n = ax.j1 - ax.j0;
  const int c0 = ax.head.front();
  const int width = ax.end.back() - c0;
  // Channels combine alike whatever the layout, so 24- and 32-bit rows are
  // combined as bytes in place; the others are widened to BGR bytes first.
  const bool inPlace = r.source.kind == SourceKind::Bgr24 || r.source.kind == SourceKind::Bgrx32;
  const int bpp = r.source.kind == SourceKind::Bgrx32 ? 4 : 3;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp);
  const QImage::Format format = r.dest.format;
  const bool direct = format == QImage::Format_RGB32;
  const int pixelBytes = FormatBytes(format);
#if defined(__x86_64__) || defined(__i386__)
  const bool vector = UseAvx2();
#else
  const bool vector = false;
#endif
  const CombineColumns columns = vector ? PlanColumns(ax, c0, bpp) : CombineColumns{};
  const auto part = [&](int first, int last) {
    // + 1: a pixel of the last column is read as four bytes.
    std::vector<std::uint8_t> acc(rowBytes + 1);
    std::vector<std::uint8_t> runs[2];  // ping-pong tables of runs
    if (vector && columns.p > 1) runs[0].resize(rowBytes + 1), runs[1].resize(rowBytes + 1);
    std::vector<std::uint8_t> widened(inPlace ? 0 : rowBytes * 4);
    std::vector<QRgb> colors(inPlace ? 0 : static_cast<std::size_t>(width));
    std::vector<std::uint32_t> out(direct ? 0 : static_cast<std::size_t>(n));
    std::vector<const std::uint8_t*> rows;
    for (int k = first; k < last; ++k) {
      const int y0 = ay.head[static_cast<std::size_t>(k)], y1 = ay.end[static_cast<std::size_t>(k)];
      rows.clear();
      bool added = false;
      for (int y = y0; y < y1; ++y) {
        if (inPlace) {
          rows.push_back(r.source.Row(y) + static_cast<std::ptrdiff_t>(c0) * bpp);
          continue;
        }
        // Widened rows are combined four at a time, as they come.
        if (rows.size() == 4) {
          CombineRowsBest<And>(rows.data(), 4, added, rowBytes, acc.data());
          rows.clear();
          added = true;
        }
        std::uint8_t* wide = widened.data() + rows.size() * rowBytes;
        LoadColors(r.source, y, c0, width, colors.data());
        for (int i = 0; i < width; ++i) {
          const QRgb c = colors[static_cast<std::size_t>(i)];
          wide[3 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(qBlue(c));
          wide[3 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(qGreen(c));
          wide[3 * static_cast<std::size_t>(i) + 2] = static_cast<std::uint8_t>(qRed(c));
        }
        rows.push_back(wide);
      }
      CombineRowsBest<And>(rows.data(), static_cast<int>(rows.size()), added, rowBytes, acc.data());
      std::uint8_t* dest = t.Row(k);
      std::uint32_t* target = direct ? reinterpret_cast<std::uint32_t*>(dest) : out.data();
      const auto one = [&](int j) {
        const std::size_t a = static_cast<std::size_t>(ax.head[static_cast<std::size_t>(j)] - c0) * bpp;
        const std::size_t e = static_cast<std::size_t>(ax.end[static_cast<std::size_t>(j)] - c0) * bpp;
        std::uint8_t b = acc[a], g = acc[a + 1], rr = acc[a + 2];
        for (std::size_t i = a + bpp; i < e; i += static_cast<std::size_t>(bpp)) {
          b = And ? b & acc[i] : b | acc[i];
          g = And ? g & acc[i + 1] : g | acc[i + 1];
          rr = And ? rr & acc[i + 2] : rr | acc[i + 2];
        }
        target[j] = qRgb(rr, g, b);
      };
      int done = 0;
#if defined(__x86_64__) || defined(__i386__)
      if (vector) {
        const std::uint8_t* table = acc.data();
        for (int p = 1, level = 0; p < columns.p; p *= 2, level ^= 1) {
          const std::size_t s = static_cast<std::size_t>(p) * bpp;
          DoubleRunsAvx2<And>(table, s, rowBytes - std::min(rowBytes, s), runs[level].data());
          table = runs[level].data();
        }
        done = PairRunsAvx2<And>(table, columns.lo.data(), columns.hi.data(), n, target);
        for (int j = done; j < n; ++j) {
          const std::uint32_t a = LoadPixel(table + columns.lo[static_cast<std::size_t>(j)]);
          const std::uint32_t b = LoadPixel(table + columns.hi[static_cast<std::size_t>(j)]);
          target[j] = 0xFF000000u | ((And ? a & b : a | b) & 0xFFFFFFu);
        }
        for (const int j : columns.odd) one(j);
        done = n;
      }
#endif
      for (int j = done; j < n; ++j) one(j);
      if (!direct) StoreColors(out.data(), n, format, dest, *r.palette);
      t.Keep(k, static_cast<std::size_t>(n) * static_cast<std::size_t>(pixelBytes));
    }
  };
  const int rows = ay.j1 - ay.j0;
  const long long work = static_cast<long long>(ay.end.back() - ay.head.front()) * static_cast<long long>(rowBytes);
  ParallelRows(rows, AutoThreads(r, work), part);
}

void StretchCombine(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t) {
  r.mode == BLACKONWHITE ? StretchCombineOf<true>(r, ax, ay, t) : StretchCombineOf<false>(r, ax, ay, t);
}

// ---- HALFTONE: separable area average / linear interpolation

constexpr std::uint32_t kOne = 1u << 16;  // the weights of one destination pixel sum to this

struct Taps {
  std::vector<int> first;  // taps of destination k: [first[k], first[k + 1])
  std::vector<int> index;  // source pixel
  std::vector<std::uint32_t> weight;
};

// Weights of one axis for destination pixels [j0, j1) of a dw-pixel span
// fed by source pixels s0.. s0 + sw - 1; indices are kept within [0, limit).
Taps BuildTaps(int j0, int j1, int s0, int sw, int dw, int limit) {
  Taps t;
  t.first.push_back(0);
  const auto add = [&](long long i, std::uint32_t w) {
    t.index.push_back(static_cast<int>(std::clamp<long long>(s0 + i, 0, limit - 1)));
    t.weight.push_back(w);
  };
  for (long long j = j0; j < j1; ++j) {
    const std::size_t begin = t.index.size();
    if (sw > dw) {
      // In units of 1/dw source pixels the destination pixel covers
      // [j*sw, (j+1)*sw) and source pixel i covers [i*dw, (i+1)*dw).
      // Only pixels of the source image count (a source rectangle may
      // hang over its edges), weighed over the part that exists.
      const long long lo = std::max(j * sw, -static_cast<long long>(s0) * dw);
      const long long hi = std::min((j + 1) * sw, MulClamped(static_cast<long long>(limit) - s0, dw));
      if (hi <= lo) {
        add(lo / dw, kOne);  // clamped to the nearest edge pixel
      } else {
        for (long long i = lo / dw; i * dw < hi; ++i) {
          const long long overlap = std::min(hi, (i + 1) * dw) - std::max(lo, i * dw);
          add(i, static_cast<std::uint32_t>(overlap * kOne / (hi - lo)));
        }
      }
    } else {
      // The centre of destination pixel j in source pixels, less one half:
      // ((2j+1)*sw - dw) / (2*dw).
      const long long num = (2 * j + 1) * sw - dw, den = 2 * static_cast<long long>(dw);
      const long long i = num >= 0 ? num / den : -((-num + den - 1) / den);
      const auto frac = static_cast<std::uint32_t>((num - i * den) * kOne / den);
      add(i, kOne - frac);
      if (frac) add(i + 1, frac);
    }
    // Rounding down leaves the sum short by less than one per tap: give
    // the rest out one by one.
    std::uint32_t sum = 0;
    for (std::size_t k = begin; k < t.weight.size(); ++k) sum += t.weight[k];
    for (std::size_t k = begin; sum < kOne; k = k + 1 < t.weight.size() ? k + 1 : begin, ++sum) ++t.weight[k];
    t.first.push_back(static_cast<int>(t.index.size()));
  }
  return t;
}

constexpr int kVerticalGroup = 8;  // source rows summed in one pass over the row

// One group of up to kVerticalGroup source rows' share of a destination
// row, all channels at once: sum = (Add ? acc : 0) + sum of w[t] * p[t][i].
// The last group writes the sums (each at most 255 << 16) taken to 15 bits,
// the range of the horizontal pass's signed 16-bit multiplies.
template <int T, bool Add, bool Final>
[[gnu::always_inline]] inline void VerticalGroupBody(const std::uint8_t* const* p, const std::uint32_t* w,
                                                     std::size_t n, std::uint32_t* acc, std::uint16_t* out) {
  const std::uint8_t* q[T];
  std::uint32_t v[T];
  for (int t = 0; t < T; ++t) q[t] = p[t], v[t] = w[t];
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t sum = Add ? acc[i] : 0;
#pragma GCC unroll 8
    for (int t = 0; t < T; ++t) sum += v[t] * q[t][i];
    if constexpr (Final) {
      out[i] = static_cast<std::uint16_t>((sum + 256) >> 9);
    } else {
      acc[i] = sum;
    }
  }
}

// The same loop built for the baseline instruction set and for AVX2 (whose
// 32-bit multiplies the baseline lacks), chosen when the processor has it.
template <int T, bool Add, bool Final>
void VerticalGroup(const std::uint8_t* const* p, const std::uint32_t* w, std::size_t n, std::uint32_t* acc,
                   std::uint16_t* out) {
  VerticalGroupBody<T, Add, Final>(p, w, n, acc, out);
}

#if defined(__x86_64__) || defined(__i386__)
template <int T, bool Add, bool Final>
__attribute__((target("avx2"))) void VerticalGroupAvx2(const std::uint8_t* const* p, const std::uint32_t* w,
                                                       std::size_t n, std::uint32_t* acc, std::uint16_t* out) {
  VerticalGroupBody<T, Add, Final>(p, w, n, acc, out);
}

#endif

template <int T, bool Add, bool Final>
void VerticalGroupBest(const std::uint8_t* const* p, const std::uint32_t* w, std::size_t n, std::uint32_t* acc,
                       std::uint16_t* out) {
#if defined(__x86_64__) || defined(__i386__)
  if (UseAvx2()) return VerticalGroupAvx2<T, Add, Final>(p, w, n, acc, out);
#endif
  VerticalGroup<T, Add, Final>(p, w, n, acc, out);
}

#if defined(__x86_64__) || defined(__i386__)
// The same sums with rows taken in pairs, bytes of the two interleaved and
// one signed 16-bit multiply-add per pair (exact while every weight is below
// 1 << 15, as when shrinking by more than two); sixteen bytes a step, the
// rest as above.
template <int P, bool Add, bool Final>
__attribute__((target("avx2"))) void VerticalPairsAvx2(const std::uint8_t* const* p, const std::uint32_t* w, int t,
                                                       std::size_t n, std::uint32_t* acc, std::uint16_t* out) {
  const std::uint8_t* a[P];
  const std::uint8_t* b[P];
  __m256i wp[P];
  for (int q = 0; q < P; ++q) {
    const bool second = 2 * q + 1 < t;
    a[q] = p[2 * q];
    b[q] = second ? p[2 * q + 1] : p[2 * q];
    wp[q] = _mm256_set1_epi32(static_cast<int>(w[2 * q] | ((second ? w[2 * q + 1] : 0u) << 16)));
  }
  const __m256i round = _mm256_set1_epi32(256);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i lo = Add ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i)) : _mm256_setzero_si256();
    __m256i hi = Add ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i + 8)) : _mm256_setzero_si256();
#pragma GCC unroll 4
    for (int q = 0; q < P; ++q) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a[q] + i));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b[q] + i));
      lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(va, vb)), wp[q]));
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(va, vb)), wp[q]));
    }
    if constexpr (Final) {
      lo = _mm256_srli_epi32(_mm256_add_epi32(lo, round), 9);
      hi = _mm256_srli_epi32(_mm256_add_epi32(hi, round), 9);
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i), lo);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i + 8), hi);
    }
  }
  for (; i < n; ++i) {
    std::uint32_t sum = Add ? acc[i] : 0;
    for (int k = 0; k < t; ++k) sum += w[k] * p[k][i];
    if constexpr (Final) {
      out[i] = static_cast<std::uint16_t>((sum + 256) >> 9);
    } else {
      acc[i] = sum;
    }
  }
}
#endif

template <bool Add, bool Final>
void VerticalGroupOf(int t, const std::uint8_t* const* p, const std::uint32_t* w, std::size_t n, std::uint32_t* acc,
                     std::uint16_t* out) {
#if defined(__x86_64__) || defined(__i386__)
  if (UseAvx2() && std::all_of(w, w + t, [](std::uint32_t v) { return v < (1u << 15); })) {
    switch ((t + 1) / 2) {
      case 1:
        return VerticalPairsAvx2<1, Add, Final>(p, w, t, n, acc, out);
      case 2:
        return VerticalPairsAvx2<2, Add, Final>(p, w, t, n, acc, out);
      case 3:
        return VerticalPairsAvx2<3, Add, Final>(p, w, t, n, acc, out);
      default:
        return VerticalPairsAvx2<kVerticalGroup / 2, Add, Final>(p, w, t, n, acc, out);
    }
  }
#endif
  switch (t) {
    case 1:
      return VerticalGroupBest<1, Add, Final>(p, w, n, acc, out);
    case 2:
      return VerticalGroupBest<2, Add, Final>(p, w, n, acc, out);
    case 3:
      return VerticalGroupBest<3, Add, Final>(p, w, n, acc, out);
    case 4:
      return VerticalGroupBest<4, Add, Final>(p, w, n, acc, out);
    case 5:
      return VerticalGroupBest<5, Add, Final>(p, w, n, acc, out);
    case 6:
      return VerticalGroupBest<6, Add, Final>(p, w, n, acc, out);
    case 7:
      return VerticalGroupBest<7, Add, Final>(p, w, n, acc, out);
    default:
      return VerticalGroupBest<kVerticalGroup, Add, Final>(p, w, n, acc, out);
  }
}

// The horizontal taps in pairs with 14-bit weights (each destination
// pixel's sum to 1 << 14), the form the vector pass multiplies in one step.
struct PairedTaps {
  std::vector<int> first;              // pairs of destination k: [first[k], first[k + 1])
  std::vector<std::ptrdiff_t> offset;  // two per pair: first sample of each tap in the filtered row
  std::vector<std::uint32_t> weights;  // per pair: first tap's weight | second's << 16
  // The same with every destination pixel given `most` pairs (the spare
  // ones weigh 0), so the vector pass runs a fixed count without branches.
  int most = 0;
  std::vector<std::int32_t> fixedOffset;    // 2 * most per destination pixel
  std::vector<std::uint32_t> fixedWeights;  // most per destination pixel
};

PairedTaps PairTaps(const Taps& t, int base, int bpp) {
  PairedTaps p;
  p.first.push_back(0);
  const std::size_t count = t.first.size() - 1;
  for (std::size_t k = 0; k < count; ++k) {
    const int t0 = t.first[k], t1 = t.first[k + 1];
    std::vector<std::uint32_t> w;
    for (int i = t0; i < t1; ++i) w.push_back(t.weight[static_cast<std::size_t>(i)] >> 2);
    std::uint32_t sum = 0;
    for (const std::uint32_t v : w) sum += v;
    for (std::size_t i = 0; sum < (1u << 14); i = (i + 1) % w.size(), ++sum) ++w[i];  // as for 16 bits
    for (int i = t0; i < t1; i += 2) {
      const std::size_t a = static_cast<std::size_t>(i - t0);
      const bool second = i + 1 < t1;
      const std::ptrdiff_t o0 = static_cast<std::ptrdiff_t>(t.index[static_cast<std::size_t>(i)] - base) * bpp;
      const std::ptrdiff_t o1 =
          second ? static_cast<std::ptrdiff_t>(t.index[static_cast<std::size_t>(i) + 1] - base) * bpp : o0;
      p.offset.push_back(o0);
      p.offset.push_back(o1);
      p.weights.push_back(w[a] | ((second ? w[a + 1] : 0u) << 16));
    }
    p.first.push_back(static_cast<int>(p.weights.size()));
  }
  for (std::size_t k = 0; k < count; ++k) p.most = std::max(p.most, p.first[k + 1] - p.first[k]);
  for (std::size_t k = 0; k < count; ++k) {
    const int q0 = p.first[k], q1 = p.first[k + 1];
    for (int q = q0; q < q0 + p.most; ++q) {
      const bool real = q < q1;
      p.fixedOffset.push_back(static_cast<std::int32_t>(p.offset[2 * static_cast<std::size_t>(real ? q : q0)]));
      p.fixedOffset.push_back(static_cast<std::int32_t>(p.offset[2 * static_cast<std::size_t>(real ? q : q0) + 1]));
      p.fixedWeights.push_back(real ? p.weights[static_cast<std::size_t>(q)] : 0u);
    }
  }
  return p;
}

constexpr int kHorizontalShift = 14 + 7;  // 14-bit weights on 15-bit sums (value << 7)

// Horizontal pass over the 15-bit vertical sums, then the adjustment.
void HorizontalPass(const std::uint16_t* sums, const PairedTaps& tx, int n, const AdjustTables& adjust,
                    std::uint32_t* out) {
  for (int k = 0; k < n; ++k) {
    std::uint32_t b = 1u << (kHorizontalShift - 1), g = b, r = b;
    for (int q = tx.first[static_cast<std::size_t>(k)]; q < tx.first[static_cast<std::size_t>(k) + 1]; ++q) {
      const std::uint32_t w = tx.weights[static_cast<std::size_t>(q)];
      const std::uint16_t* a0 = sums + tx.offset[2 * static_cast<std::size_t>(q)];
      const std::uint16_t* a1 = sums + tx.offset[2 * static_cast<std::size_t>(q) + 1];
      const std::uint32_t w0 = w & 0xFFFF, w1 = w >> 16;
      b += w0 * a0[0] + w1 * a1[0];
      g += w0 * a0[1] + w1 * a1[1];
      r += w0 * a0[2] + w1 * a1[2];
    }
    b >>= kHorizontalShift;
    g >>= kHorizontalShift;
    r >>= kHorizontalShift;
    out[k] = adjust.identity ? 0xFF000000u | (r << 16) | (g << 8) | b : 0xFF000000u | adjust.Apply(r, g, b);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// AdjustTables::Apply with the colourfulness step on the three channels at
// once (the same arithmetic; the packs clamp to 0..255).
__attribute__((target("sse4.1"))) inline std::uint32_t ApplySse(const AdjustTables& a, std::uint32_t bgr) {
  const int b = a.blue[bgr & 0xFF], g = a.green[(bgr >> 8) & 0xFF], r = a.red[(bgr >> 16) & 0xFF];
  if (a.saturation == 256) return static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
  const __m128i y = _mm_set1_epi32((77 * r + 150 * g + 29 * b + 128) >> 8);
  const __m128i c = _mm_setr_epi32(b, g, r, 0);
  const __m128i v =
      _mm_add_epi32(y, _mm_srai_epi32(_mm_mullo_epi32(_mm_sub_epi32(c, y), _mm_set1_epi32(a.saturation)), 8));
  const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed)) & 0xFFFFFF;
}

// The same with one signed 16-bit multiply-add per pair of taps over the
// three channels (the fourth lane reads the next sample and is dropped; the
// sums row has room for it).
__attribute__((target("sse4.1"))) void HorizontalPassSse(const std::uint16_t* sums, const PairedTaps& tx, int n,
                                                         const AdjustTables& adjust, std::uint32_t* out) {
  const __m128i half = _mm_set1_epi32(1 << (kHorizontalShift - 1));
  for (int k = 0; k < n; ++k) {
    __m128i acc = half;
    for (int q = tx.first[static_cast<std::size_t>(k)]; q < tx.first[static_cast<std::size_t>(k) + 1]; ++q) {
      const __m128i v0 =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + tx.offset[2 * static_cast<std::size_t>(q)]));
      const __m128i v1 =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + tx.offset[2 * static_cast<std::size_t>(q) + 1]));
      const __m128i w = _mm_set1_epi32(static_cast<int>(tx.weights[static_cast<std::size_t>(q)]));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(v0, v1), w));
    }
    const __m128i bytes = _mm_srli_epi32(acc, kHorizontalShift);
    const auto bgr =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(bytes, bytes), bytes)));
    out[k] = adjust.identity ? 0xFF000000u | (bgr & 0xFFFFFF) : 0xFF000000u | ApplySse(adjust, bgr);
  }
}

// The same over the padded taps, a fixed count of pairs per pixel.
template <int P>
__attribute__((target("sse4.1"))) void HorizontalPassFixedSse(const std::uint16_t* sums, const PairedTaps& tx, int n,
                                                              const AdjustTables& adjust, std::uint32_t* out) {
  const __m128i half = _mm_set1_epi32(1 << (kHorizontalShift - 1));
  const std::int32_t* offset = tx.fixedOffset.data();
  const std::uint32_t* weights = tx.fixedWeights.data();
  for (int k = 0; k < n; ++k, offset += 2 * P, weights += P) {
    __m128i acc = half;
#pragma GCC unroll 8
    for (int q = 0; q < P; ++q) {
      const __m128i v0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * q]));
      const __m128i v1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * q + 1]));
      const __m128i w = _mm_set1_epi32(static_cast<int>(weights[q]));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(v0, v1), w));
    }
    const __m128i bytes = _mm_srli_epi32(acc, kHorizontalShift);
    const auto bgr =
        static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(bytes, bytes), bytes)));
    out[k] = adjust.identity ? 0xFF000000u | (bgr & 0xFFFFFF) : 0xFF000000u | ApplySse(adjust, bgr);
  }
}

// The same two destination pixels a step, one in each half of the vector.
template <int P>
__attribute__((target("avx2"))) void HorizontalPassFixedAvx2(const std::uint16_t* sums, const PairedTaps& tx, int n,
                                                             std::uint32_t* out) {
  const __m256i half = _mm256_set1_epi32(1 << (kHorizontalShift - 1));
  const std::int32_t* offset = tx.fixedOffset.data();
  const std::uint32_t* weights = tx.fixedWeights.data();
  int k = 0;
  for (; k + 2 <= n; k += 2, offset += 4 * P, weights += 2 * P) {
    __m256i acc = half;
#pragma GCC unroll 8
    for (int q = 0; q < P; ++q) {
      const __m128i a0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * q]));
      const __m128i a1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * q + 1]));
      const __m128i b0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * P + 2 * q]));
      const __m128i b1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * P + 2 * q + 1]));
      const __m256i v = _mm256_set_m128i(_mm_unpacklo_epi16(b0, b1), _mm_unpacklo_epi16(a0, a1));
      const __m256i w = _mm256_set_m128i(_mm_set1_epi32(static_cast<int>(weights[P + q])),
                                         _mm_set1_epi32(static_cast<int>(weights[q])));
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(v, w));
    }
    const __m256i bytes = _mm256_srli_epi32(acc, kHorizontalShift);
    const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(bytes, bytes), bytes);
    const auto p0 = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(packed));
    const auto p1 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(packed, 1)));
    out[k] = 0xFF000000u | (p0 & 0xFFFFFF);
    out[k + 1] = 0xFF000000u | (p1 & 0xFFFFFF);
  }
  if (k < n) {
    __m128i acc = _mm_set1_epi32(1 << (kHorizontalShift - 1));
    for (int q = 0; q < P; ++q) {
      const __m128i v0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * q]));
      const __m128i v1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * q + 1]));
      acc =
          _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(v0, v1), _mm_set1_epi32(static_cast<int>(weights[q]))));
    }
    const __m128i bytes = _mm_srli_epi32(acc, kHorizontalShift);
    out[k] = 0xFF000000u |
             (static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(bytes, bytes), bytes))) &
              0xFFFFFF);
  }
}

// The colour adjustment over a finished row of 0xFFRRGGBB pixels, done
// apart from the filter so that neither waits on the other: the channel
// tables as words already in place, colourfulness eight pixels at a time.
struct WordTables {
  std::uint32_t red[256], green[256], blue[256];
  explicit WordTables(const AdjustTables& a) {
    for (int i = 0; i < 256; ++i) {
      red[i] = 0xFF000000u | (std::uint32_t{a.red[static_cast<std::size_t>(i)]} << 16);
      green[i] = std::uint32_t{a.green[static_cast<std::size_t>(i)]} << 8;
      blue[i] = a.blue[static_cast<std::size_t>(i)];
    }
  }
};

// y + ((c - y) * s >> 8) within 0..255, per lane.
__attribute__((target("avx2"))) inline __m256i Colourful(__m256i c, __m256i y, __m256i s) {
  const __m256i v = _mm256_add_epi32(y, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(c, y), s), 8));
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(0xFF));
}

__attribute__((target("avx2"))) void AdjustRowAvx2(const AdjustTables& a, const WordTables& t, int n,
                                                   std::uint32_t* px) {
  for (int k = 0; k < n; ++k) {
    const std::uint32_t v = px[k];
    px[k] = t.red[(v >> 16) & 0xFF] | t.green[(v >> 8) & 0xFF] | t.blue[v & 0xFF];
  }
  if (a.saturation == 256) return;
  const __m256i byte = _mm256_set1_epi32(0xFF), s = _mm256_set1_epi32(a.saturation);
  const __m256i kr = _mm256_set1_epi32(77), kg = _mm256_set1_epi32(150), kb = _mm256_set1_epi32(29);
  const __m256i round = _mm256_set1_epi32(128);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + k));
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(v, 16), byte);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 8), byte);
    const __m256i b = _mm256_and_si256(v, byte);
    const __m256i y =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, kr), _mm256_mullo_epi32(g, kg)),
                                           _mm256_add_epi32(_mm256_mullo_epi32(b, kb), round)),
                          8);
    const __m256i out = _mm256_or_si256(_mm256_or_si256(alpha, _mm256_slli_epi32(Colourful(r, y, s), 16)),
                                        _mm256_or_si256(_mm256_slli_epi32(Colourful(g, y, s), 8), Colourful(b, y, s)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + k), out);
  }
  for (; k < n; ++k) {
    const std::uint32_t v = px[k];
    const int R = static_cast<int>((v >> 16) & 0xFF), G = static_cast<int>((v >> 8) & 0xFF),
              B = static_cast<int>(v & 0xFF);
    const int y = (77 * R + 150 * G + 29 * B + 128) >> 8;
    const auto c = [&](int x) { return std::clamp(y + (((x - y) * a.saturation) >> 8), 0, 255); };
    px[k] = 0xFF000000u | (static_cast<std::uint32_t>(c(R)) << 16) | (static_cast<std::uint32_t>(c(G)) << 8) |
            static_cast<std::uint32_t>(c(B));
  }
}

#endif

void HorizontalPassBest(const std::uint16_t* sums, const PairedTaps& tx, int n, const AdjustTables& adjust,
                        const WordTables* words, std::uint32_t* out) {
#if defined(__x86_64__) || defined(__i386__)
  if (UseAvx2() && tx.most <= 4 && (adjust.identity || words)) {
    switch (tx.most) {
      case 1:
        HorizontalPassFixedAvx2<1>(sums, tx, n, out);
        break;
      case 2:
        HorizontalPassFixedAvx2<2>(sums, tx, n, out);
        break;
      case 3:
        HorizontalPassFixedAvx2<3>(sums, tx, n, out);
        break;
      default:
        HorizontalPassFixedAvx2<4>(sums, tx, n, out);
        break;
    }
    if (!adjust.identity) AdjustRowAvx2(adjust, *words, n, out);
    return;
  }
  if (UseSse41()) {
    switch (tx.most) {
      case 1:
        return HorizontalPassFixedSse<1>(sums, tx, n, adjust, out);
      case 2:
        return HorizontalPassFixedSse<2>(sums, tx, n, adjust, out);
      case 3:
        return HorizontalPassFixedSse<3>(sums, tx, n, adjust, out);
      case 4:
        return HorizontalPassFixedSse<4>(sums, tx, n, adjust, out);
      default:
        return HorizontalPassSse(sums, tx, n, adjust, out);
    }
  }
#endif
  HorizontalPass(sums, tx, n, adjust, out);
}

void StretchHalftone(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t) {
  const Taps tx = BuildTaps(ax.j0, ax.j1, r.sx, r.sw, r.dw, r.source.width);
  const Taps ty = BuildTaps(ay.j0, ay.j1, r.sy, r.sh, r.dh, r.source.height);
  const int n = ax.j1 - ax.j0;
  const int c0 = *std::min_element(tx.index.begin(), tx.index.end());
  const int c1 = *std::max_element(tx.index.begin(), tx.index.end()) + 1;
  const int width = c1 - c0;
  // 24-bit and 32-bit sources are read in place; the others are widened to
  // BGR bytes one row at a time.
  const bool inPlace = r.source.kind == SourceKind::Bgr24 || r.source.kind == SourceKind::Bgrx32;
  const int bpp = r.source.kind == SourceKind::Bgrx32 ? 4 : 3;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp);
  const PairedTaps pairs = PairTaps(tx, c0, bpp);
  const QImage::Format format = r.dest.format;
  const bool direct = format == QImage::Format_RGB32;
  const int pixelBytes = FormatBytes(format);
  const int rows = ay.j1 - ay.j0;

  const bool twoTaps = r.sw <= r.dw;
  const AdjustTables identity;
  const WordTables words(r.adjust);
  const auto part = [&](int first, int last) {
    std::vector<std::uint32_t> acc(rowBytes);
    std::vector<std::uint16_t> sums(rowBytes + 4);  // + room for the vector pass's spare lane
    std::vector<std::uint8_t> widened(inPlace ? 0 : rowBytes * kVerticalGroup);
    std::vector<QRgb> colors(inPlace ? 0 : static_cast<std::size_t>(width));
    std::vector<std::uint32_t> scratch(direct ? 0 : static_cast<std::size_t>(n));
    for (int k = first; k < last; ++k) {
      const int t0 = ty.first[static_cast<std::size_t>(k)], t1 = ty.first[static_cast<std::size_t>(k) + 1];
      for (int g = t0; g < t1; g += kVerticalGroup) {
        const int count = std::min(kVerticalGroup, t1 - g);
        const std::uint8_t* rows[kVerticalGroup];
        for (int t = 0; t < count; ++t) {
          const int y = ty.index[static_cast<std::size_t>(g + t)];
          if (inPlace) {
            rows[t] = r.source.Row(y) + static_cast<std::ptrdiff_t>(c0) * bpp;
            continue;
          }
          std::uint8_t* wide = widened.data() + static_cast<std::size_t>(t) * rowBytes;
          LoadColors(r.source, y, c0, width, colors.data());
          for (int i = 0; i < width; ++i) {
            const QRgb c = colors[static_cast<std::size_t>(i)];
            wide[3 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(qBlue(c));
            wide[3 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(qGreen(c));
            wide[3 * static_cast<std::size_t>(i) + 2] = static_cast<std::uint8_t>(qRed(c));
          }
          rows[t] = wide;
        }
        const std::uint32_t* w = ty.weight.data() + g;
        const bool add = g > t0, final = g + count >= t1;
        if (!add && final) VerticalGroupOf<false, true>(count, rows, w, rowBytes, acc.data(), sums.data());
        if (!add && !final) VerticalGroupOf<false, false>(count, rows, w, rowBytes, acc.data(), sums.data());
        if (add && final) VerticalGroupOf<true, true>(count, rows, w, rowBytes, acc.data(), sums.data());
        if (add && !final) VerticalGroupOf<true, false>(count, rows, w, rowBytes, acc.data(), sums.data());
      }
      // Enlarging across, each source pixel feeds several destination
      // pixels: adjust the (already vertically filtered) source pixels once,
      // then interpolate between adjusted colours.
      const AdjustTables* adjust = &r.adjust;
      if (twoTaps && !r.adjust.identity) {
        for (std::size_t i = 0; i < rowBytes; i += static_cast<std::size_t>(bpp)) {
          const QRgb c = r.adjust.Apply((sums[i + 2] + 64u) >> 7, (sums[i + 1] + 64u) >> 7, (sums[i] + 64u) >> 7);
          sums[i] = static_cast<std::uint16_t>(qBlue(c) << 7);
          sums[i + 1] = static_cast<std::uint16_t>(qGreen(c) << 7);
          sums[i + 2] = static_cast<std::uint16_t>(qRed(c) << 7);
        }
        adjust = &identity;
      }
      std::uint8_t* out = t.Row(k);
      std::uint32_t* target = direct ? reinterpret_cast<std::uint32_t*>(out) : scratch.data();
      HorizontalPassBest(sums.data(), pairs, n, *adjust, adjust->identity ? nullptr : &words, target);
      if (!direct) StoreColors(scratch.data(), n, format, out, *r.palette);
      t.Keep(k, static_cast<std::size_t>(n) * static_cast<std::size_t>(pixelBytes));
    }
  };
  // Source bytes summed, plus the horizontal pass, which costs about as much
  // per destination pixel as sixteen source bytes.
  const long long work = static_cast<long long>(ty.index.size()) * static_cast<long long>(rowBytes) + 16LL * rows * n;
  ParallelRows(rows, AutoThreads(r, work), part);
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
    for (int k = first; k < last; ++k) std::memcpy(t.Row(k), e.At(region.left, region.top + k, pixelBytes), bytes);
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

void Stretch(const StretchRequest& r) {
  if (r.dest.IsNull() || r.dw <= 0 || r.dh <= 0 || r.sw <= 0 || r.sh <= 0 || r.source.width <= 0 ||
      r.source.height <= 0)
    return;
  const RECT clip{std::max(r.clip.left, 0), std::max(r.clip.top, 0), std::min<LONG>(r.clip.right, r.dest.width),
                  std::min<LONG>(r.clip.bottom, r.dest.height)};
  const Axis ax = MapAxis(r.dx, r.dw, clip.left, clip.right, r.sx, r.sw, r.source.width);
  const Axis ay = MapAxis(r.dy, r.dh, clip.top, clip.bottom, r.sy, r.sh, r.source.height);
  if (ax.j1 <= ax.j0 || ay.j1 <= ay.j0) return;
  Target t;
  t.stride = r.dest.stride;
  t.first = r.dest.bits + (r.dy + ay.j0) * t.stride + (r.dx + ax.j0) * FormatBytes(r.dest.format);
  // A shrink reads more than it writes: from a device bitmap it is kept,
  // and drawn again from what was kept while the bitmap is unchanged.
  if (r.cache && (r.sw > r.dw || r.sh > r.dh) && UseStretchCache()) {
    StretchThroughCache(r, ax, ay, t);
  } else {
    Draw(r, ax, ay, t);
  }
}

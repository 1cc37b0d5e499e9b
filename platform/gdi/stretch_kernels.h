// The inner loops of the AND/OR and halftone stretches that have vector
// forms: the loop bodies the plain and the AVX2 builds share, and the
// kernels of each instruction set (stretch_sse41.cpp, stretch_avx2.cpp).
// Each kernel gives exactly the pixels of its plain loop; callers choose one
// with UseSse41 and UseAvx2. Private to the stretch engine.
//
// The kernels carry their instruction set as a function attribute rather
// than the files a compiler flag: a whole file built for AVX2 would also
// hold AVX2 copies of the inline library code it uses, which the linker may
// pick for the callers on a processor without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/gdi/color_adjust.h"
#include "platform/kernel/vector_loops.h"

namespace stretch_internal {

// ---- AND/OR

// acc[i] = op over rows[0..m) of rows[t][i] (and of acc[i] itself when
// adding), in one pass for up to four rows at a time. Byte loops kept apart
// from the callers' containers, so that they vectorise.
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

// ---- Halftone

constexpr int kVerticalGroup = 8;         // source rows summed in one pass over the row
constexpr int kHorizontalShift = 14 + 7;  // 14-bit weights on 15-bit sums (value << 7)

// One group of T source rows' share of a destination row, all channels at
// once: sum = (Add ? acc : 0) + sum of w[t] * p[t][i]. The last group
// writes the sums (each at most 255 << 16) taken to 15 bits, the range of
// the horizontal pass's signed 16-bit multiplies.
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

// run(std::integral_constant<int, T>{}) for T = t (1..kVerticalGroup; any
// other count is taken as kVerticalGroup), so that each count of rows runs
// a loop unrolled for it.
template <typename Run>
[[gnu::always_inline]] inline void ForRowCount(int t, Run&& run) {
  switch (t) {
    case 1:
      return run(std::integral_constant<int, 1>{});
    case 2:
      return run(std::integral_constant<int, 2>{});
    case 3:
      return run(std::integral_constant<int, 3>{});
    case 4:
      return run(std::integral_constant<int, 4>{});
    case 5:
      return run(std::integral_constant<int, 5>{});
    case 6:
      return run(std::integral_constant<int, 6>{});
    case 7:
      return run(std::integral_constant<int, 7>{});
    default:
      return run(std::integral_constant<int, kVerticalGroup>{});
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

// The channel tables of an adjustment as words already in place, for the
// colour adjustment over a finished row of 0xFFRRGGBB pixels.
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

#ifdef MIRAVEL_X86

// ---- SSE4.1 (stretch_sse41.cpp)

// The horizontal pass over the 15-bit vertical sums, then the adjustment:
// one signed 16-bit multiply-add per pair of taps over the three channels
// (the fourth lane reads the next sample and is dropped; the sums row has
// room for it).
void HorizontalPassSse41(const std::uint16_t* sums, const PairedTaps& tx, int n, const AdjustTables& adjust,
                         std::uint32_t* out);

// ---- AVX2 (stretch_avx2.cpp)

// CombineRowsBody.
template <bool And>
void CombineRowsAvx2(const std::uint8_t* const* rows, int m, bool add, std::size_t n, std::uint8_t* acc);
// r[i] = op(a[i], a[i + s]) for i < n: a row of combined runs twice as long.
template <bool And>
void DoubleRunsAvx2(const std::uint8_t* a, std::size_t s, std::size_t n, std::uint8_t* r);
// out[k] = 0xFF000000 | op(run[lo[k]], run[hi[k]]) over three colour bytes,
// eight destination pixels at a time; lo and hi are byte offsets. Returns
// how many pixels it did.
template <bool And>
int PairRunsAvx2(const std::uint8_t* run, const int* lo, const int* hi, int n, std::uint32_t* out);

// VerticalGroupBody for t (1..kVerticalGroup) rows, with the 32-bit
// multiplies the baseline lacks.
template <bool Add, bool Final>
void VerticalGroupAvx2(int t, const std::uint8_t* const* p, const std::uint32_t* w, std::size_t n, std::uint32_t* acc,
                       std::uint16_t* out);
// The same sums with rows taken in pairs, bytes of the two interleaved and
// one signed 16-bit multiply-add per pair: exact only while every weight is
// below 1 << 15 (as when shrinking by more than two).
template <bool Add, bool Final>
void VerticalPairsAvx2(int t, const std::uint8_t* const* p, const std::uint32_t* w, std::size_t n, std::uint32_t* acc,
                       std::uint16_t* out);

// The horizontal pass two destination pixels a step over the padded taps
// (tx.most at most 4), then the adjustment (`words` made from it) apart
// from the filter so that neither waits on the other.
void HorizontalPassAvx2(const std::uint16_t* sums, const PairedTaps& tx, int n, const AdjustTables& adjust,
                        const WordTables* words, std::uint32_t* out);

#endif

}  // namespace stretch_internal

// The AVX2 kernels of the AND/OR and halftone stretches (stretch_kernels.h
// says what each computes).
#include "platform/gdi/stretch_kernels.h"

#ifdef MIRAVEL_X86

#include <immintrin.h>

#include <algorithm>

namespace stretch_internal {

// ---- AND/OR

namespace {

// The target attribute turns AVX2 on for this function alone, so the shared body can be built with
// it while the rest of the file keeps the baseline instruction set.
template <bool And>
__attribute__((target("avx2"))) void CombineRowsOf(const std::uint8_t* const* rows, int m, bool add, std::size_t n,
                                                   std::uint8_t* acc) {
  CombineRowsBody<And>(rows, m, add, n, acc);
}

// Reads a up to byte n + s - 1. If each a[i] already combines a run whose length is s bytes, r[i]
// combines one twice as long. __restrict promises that r does not overlap a, so the loop can be
// vectorised without overlap checks.
template <bool And>
__attribute__((target("avx2"))) void DoubleRunsOf(const std::uint8_t* a, std::size_t s, std::size_t n,
                                                  std::uint8_t* __restrict r) {
  for (std::size_t i = 0; i < n; ++i) r[i] = And ? a[i] & a[i + s] : a[i] | a[i + s];
}

// Combines two runs per destination pixel; lo and hi are byte offsets into run. ANDing or ORing a
// pixel twice changes nothing, so the two runs may overlap: runs of 4 starting at pixels 0 and 1
// cover a group of 5. Returns how many pixels were written, a multiple of 8, and the caller
// finishes the rest: n = 21 returns 16 and leaves 5.
template <bool And>
__attribute__((target("avx2"))) int PairRunsOf(const std::uint8_t* run, const int* lo, const int* hi, int n,
                                               std::uint32_t* out) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i rgb = _mm256_set1_epi32(0xFFFFFF);
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    // Each gather lane loads four bytes although a pixel has three, so run must be readable one
    // byte past the last pixel addressed.
    const __m256i a = _mm256_i32gather_epi32(reinterpret_cast<const int*>(run),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + k)), 1);
    const __m256i b = _mm256_i32gather_epi32(reinterpret_cast<const int*>(run),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + k)), 1);
    const __m256i v = And ? _mm256_and_si256(a, b) : _mm256_or_si256(a, b);
    // The fourth byte loaded is not part of the pixel: it is masked off and replaced by 0xFF.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_or_si256(alpha, _mm256_and_si256(v, rgb)));
  }
  return k;
}

}  // namespace

// These outer templates carry no target attribute, so ordinary code can call them, but they lead
// straight into AVX2 instructions: the caller must know that the CPU has them.
template <bool And>
void CombineRowsAvx2(const std::uint8_t* const* rows, int m, bool add, std::size_t n, std::uint8_t* acc) {
  CombineRowsOf<And>(rows, m, add, n, acc);
}
template <bool And>
void DoubleRunsAvx2(const std::uint8_t* a, std::size_t s, std::size_t n, std::uint8_t* r) {
  DoubleRunsOf<And>(a, s, n, r);
}
template <bool And>
int PairRunsAvx2(const std::uint8_t* run, const int* lo, const int* hi, int n, std::uint32_t* out) {
  return PairRunsOf<And>(run, lo, hi, n, out);
}

// The template bodies are visible only in this source file, so each variant used elsewhere has to
// be instantiated here or it will not link.
template void CombineRowsAvx2<true>(const std::uint8_t* const*, int, bool, std::size_t, std::uint8_t*);
template void CombineRowsAvx2<false>(const std::uint8_t* const*, int, bool, std::size_t, std::uint8_t*);
template void DoubleRunsAvx2<true>(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*);
template void DoubleRunsAvx2<false>(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*);
template int PairRunsAvx2<true>(const std::uint8_t*, const int*, const int*, int, std::uint32_t*);
template int PairRunsAvx2<false>(const std::uint8_t*, const int*, const int*, int, std::uint32_t*);

// ---- Halftone, vertical

namespace {

template <int T, bool Add, bool Final>
__attribute__((target("avx2"))) void VerticalGroupOf(const std::uint8_t* const* p, const std::uint32_t* w,
                                                     std::size_t n, std::uint32_t* acc, std::uint16_t* out) {
  VerticalGroupBody<T, Add, Final>(p, w, n, acc, out);
}

// P pairs of rows (the last one's second row weighs 0 when t is odd),
// sixteen bytes a step, the rest one by one.
template <int P, bool Add, bool Final>
__attribute__((target("avx2"))) void VerticalPairsOf(const std::uint8_t* const* p, const std::uint32_t* w, int t,
                                                     std::size_t n, std::uint32_t* acc, std::uint16_t* out) {
  const std::uint8_t* a[P];
  const std::uint8_t* b[P];
  __m256i wp[P];
  // For an odd t the last pair repeats its first row with weight 0, which avoids reading p[t].
  // With t = 3 and P = 2, the second pair is p[2] twice, weighted w[2] and 0.
  for (int q = 0; q < P; ++q) {
    const bool second = 2 * q + 1 < t;
    a[q] = p[2 * q];
    b[q] = second ? p[2 * q + 1] : p[2 * q];
    // The first row's weight goes in the low half and the second's in the high half, matching the
    // byte order of the unpack below. madd takes the halves as signed, so a weight must not exceed
    // 32767.
    wp[q] = _mm256_set1_epi32(static_cast<int>(w[2 * q] | ((second ? w[2 * q + 1] : 0u) << 16)));
  }
  const __m256i round = _mm256_set1_epi32(256);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // With Add the sums continue from what an earlier group left in acc; without it acc is not
    // read and may hold anything.
    __m256i lo = Add ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i)) : _mm256_setzero_si256();
    __m256i hi = Add ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i + 8)) : _mm256_setzero_si256();
#pragma GCC unroll 4
    for (int q = 0; q < P; ++q) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a[q] + i));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b[q] + i));
      // Interleaving before widening puts each byte of row a beside the same byte of row b, so
      // madd yields a * wa + b * wb per byte. lo then holds bytes i to i + 7 in order, and hi the
      // next eight.
      lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(va, vb)), wp[q]));
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(va, vb)), wp[q]));
    }
    if constexpr (Final) {
      lo = _mm256_srli_epi32(_mm256_add_epi32(lo, round), 9);
      hi = _mm256_srli_epi32(_mm256_add_epi32(hi, round), 9);
      // packus works within each 128-bit half and leaves the quarters as lo, hi, lo, hi; 0xD8
      // swaps the middle two, restoring byte order.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i), lo);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i + 8), hi);
    }
  }
  // The tail must round exactly as the vector loop does, or the last columns would differ: 256 is
  // half of 512, the divisor of the shift by 9. With n = 37 the vectors cover 32 bytes and this
  // loop 5.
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

}  // namespace

template <bool Add, bool Final>
void VerticalGroupAvx2(int t, const std::uint8_t* const* p, const std::uint32_t* w, std::size_t n, std::uint32_t* acc,
                       std::uint16_t* out) {
  // The lambda's argument carries the row count in its type, which turns the run-time t into a
  // template argument.
  ForRowCount(t, [&](auto rows) { VerticalGroupOf<decltype(rows)::value, Add, Final>(p, w, n, acc, out); });
}

template <bool Add, bool Final>
void VerticalPairsAvx2(int t, const std::uint8_t* const* p, const std::uint32_t* w, std::size_t n, std::uint32_t* acc,
                       std::uint16_t* out) {
  // Rounds up to whole pairs, so t = 5 takes three. The default case reads p[2 * q] for
  // kVerticalGroup / 2 pairs, so t there must be kVerticalGroup or one less, and never 0.
  switch ((t + 1) / 2) {
    case 1:
      return VerticalPairsOf<1, Add, Final>(p, w, t, n, acc, out);
    case 2:
      return VerticalPairsOf<2, Add, Final>(p, w, t, n, acc, out);
    case 3:
      return VerticalPairsOf<3, Add, Final>(p, w, t, n, acc, out);
    default:
      return VerticalPairsOf<kVerticalGroup / 2, Add, Final>(p, w, t, n, acc, out);
  }
}

#define MIRAVEL_VERTICAL_AVX2(Add, Final)                                                                         \
  template void VerticalGroupAvx2<Add, Final>(int, const std::uint8_t* const*, const std::uint32_t*, std::size_t, \
                                              std::uint32_t*, std::uint16_t*);                                    \
  template void VerticalPairsAvx2<Add, Final>(int, const std::uint8_t* const*, const std::uint32_t*, std::size_t, \
                                              std::uint32_t*, std::uint16_t*);
// The four variants cover a group's place in a sum: the first of several, the only one, a middle
// one and the last.
MIRAVEL_VERTICAL_AVX2(false, false)
MIRAVEL_VERTICAL_AVX2(false, true)
MIRAVEL_VERTICAL_AVX2(true, false)
MIRAVEL_VERTICAL_AVX2(true, true)
#undef MIRAVEL_VERTICAL_AVX2

// ---- Halftone, horizontal

namespace {

// Two destination pixels a step, one in each half of the vector, P pairs
// of taps each.
template <int P>
__attribute__((target("avx2"))) void HorizontalPassFixed(const std::uint16_t* sums, const PairedTaps& tx, int n,
                                                         std::uint32_t* out) {
  const __m256i half = _mm256_set1_epi32(1 << (kHorizontalShift - 1));
  const std::int32_t* offset = tx.fixedOffset.data();
  const std::uint32_t* weights = tx.fixedWeights.data();
  int k = 0;
  // The tables hold 2 * P offsets and P packed weight pairs per destination pixel. A step takes
  // two pixels, so with P = 3 it advances 12 offsets and 6 weights.
  for (; k + 2 <= n; k += 2, offset += 4 * P, weights += 2 * P) {
    __m256i acc = half;
#pragma GCC unroll 8
    for (int q = 0; q < P; ++q) {
      // Offsets count 16-bit words. Four words are loaded and the last is masked out of the
      // result, so sums must be readable through offset + 3.
      const __m128i a0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * q]));
      const __m128i a1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * q + 1]));
      const __m128i b0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * P + 2 * q]));
      const __m128i b1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * P + 2 * q + 1]));
      // Pairs the two taps channel by channel for madd, with pixel k in the low half and k + 1 in
      // the high half. madd is signed, so the sums must not exceed 32767.
      const __m256i v = _mm256_set_m128i(_mm_unpacklo_epi16(b0, b1), _mm_unpacklo_epi16(a0, a1));
      const __m256i w = _mm256_set_m128i(_mm_set1_epi32(static_cast<int>(weights[P + q])),
                                         _mm_set1_epi32(static_cast<int>(weights[q])));
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(v, w));
    }
    const __m256i bytes = _mm256_srli_epi32(acc, kHorizontalShift);
    // Packing stays within each half, so each pixel ends up in the lowest four bytes of its own
    // half; the repeated operands are filler.
    const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(bytes, bytes), bytes);
    const auto p0 = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(packed));
    const auto p1 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(packed, 1)));
    out[k] = 0xFF000000u | (p0 & 0xFFFFFF);
    out[k + 1] = 0xFF000000u | (p1 & 0xFFFFFF);
  }
  // An odd n leaves one pixel, done at half width; offset and weights already point at its
  // entries.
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

// y + ((c - y) * s >> 8) within 0..255, per lane.
__attribute__((target("avx2"))) inline __m256i Colourful(__m256i c, __m256i y, __m256i s) {
  // c - y can be negative, so the shift must be arithmetic. With c = 40, y = 100 and s = 384, -60
  // * 384 >> 8 is -90 and the result 10; s = 512 would give -20, clamped to 0.
  const __m256i v = _mm256_add_epi32(y, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(c, y), s), 8));
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(0xFF));
}

// The colour adjustment over a finished row: the channel tables, then
// colourfulness eight pixels at a time.
__attribute__((target("avx2"))) void AdjustRow(const AdjustTables& a, const WordTables& t, int n, std::uint32_t* px) {
  // The table words already sit in their channel's position, so ORing three of them builds the
  // pixel; the old top byte is not carried over.
  for (int k = 0; k < n; ++k) {
    const std::uint32_t v = px[k];
    px[k] = t.red[(v >> 16) & 0xFF] | t.green[(v >> 8) & 0xFF] | t.blue[v & 0xFF];
  }
  // At 256 the formula gives back c itself, so the second pass can be skipped.
  if (a.saturation == 256) return;
  const __m256i byte = _mm256_set1_epi32(0xFF), s = _mm256_set1_epi32(a.saturation);
  // The weights add up to 256, so a grey keeps its value: 100 in all channels gives (25600 + 128)
  // >> 8 = 100.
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
  // The last n % 8 pixels use the same formula and rounding, so they match the vector part.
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

}  // namespace

void HorizontalPassAvx2(const std::uint16_t* sums, const PairedTaps& tx, int n, const AdjustTables& adjust,
                        const WordTables* words, std::uint32_t* out) {
  // P also sets the stride through tx's tables, so it must be the pair count they were laid out
  // for; anything not listed is read as 4.
  switch (tx.most) {
    case 1:
      HorizontalPassFixed<1>(sums, tx, n, out);
      break;
    case 2:
      HorizontalPassFixed<2>(sums, tx, n, out);
      break;
    case 3:
      HorizontalPassFixed<3>(sums, tx, n, out);
      break;
    default:
      HorizontalPassFixed<4>(sums, tx, n, out);
      break;
  }
  // Runs last because it works on finished pixels. words is dereferenced only here, so it may be
  // null when the adjustment is the identity.
  if (!adjust.identity) AdjustRow(adjust, *words, n, out);
}

}  // namespace stretch_internal

#endif

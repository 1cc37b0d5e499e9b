// The SSE4.1 kernels of the halftone stretch (stretch_kernels.h says what
// each computes).
#include "platform/gdi/stretch_kernels.h"

#ifdef MIRAVEL_X86

#include <immintrin.h>

namespace stretch_internal {

namespace {

// AdjustTables::Apply with the colourfulness step on the three channels at
// once (the same arithmetic; the packs clamp to 0..255).
__attribute__((target("sse4.1"))) inline std::uint32_t ApplySse(const AdjustTables& a, std::uint32_t bgr) {
  // Each channel goes through its own table first; the grey level and the saturation step work on
  // the table results, not on the incoming bytes.
  const int b = a.blue[bgr & 0xFF], g = a.green[(bgr >> 8) & 0xFF], r = a.red[(bgr >> 16) & 0xFF];
  if (a.saturation == 256) return static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
  // The weights add up to 256, so a grey pixel keeps its value: for 100, (25600 + 128) >> 8 = 100.
  const __m128i y = _mm_set1_epi32((77 * r + 150 * g + 29 * b + 128) >> 8);
  const __m128i c = _mm_setr_epi32(b, g, r, 0);
  // Moves each channel away from or towards the grey y by saturation / 256: with y = 100 and
  // saturation 128, a channel of 200 becomes 150. The shift is arithmetic, so negative differences
  // round down (-3 gives -2).
  const __m128i v =
      _mm_add_epi32(y, _mm_srai_epi32(_mm_mullo_epi32(_mm_sub_epi32(c, y), _mm_set1_epi32(a.saturation)), 8));
  // The signed pack comes first so that negative results survive until the unsigned pack turns
  // them into 0. The fourth lane holds a leftover computed from 0 - y, which the mask below
  // removes.
  const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed)) & 0xFFFFFF;
}

// The three channels of one destination pixel's sum to 0xFFRRGGBB.
__attribute__((target("sse4.1"))) inline std::uint32_t FinishPixel(__m128i acc, const AdjustTables& adjust) {
  // The rounding half is already in acc, since both passes start from it.
  const __m128i bytes = _mm_srli_epi32(acc, kHorizontalShift);
  const auto bgr =
      static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(bytes, bytes), bytes)));
  return adjust.identity ? 0xFF000000u | (bgr & 0xFFFFFF) : 0xFF000000u | ApplySse(adjust, bgr);
}

// Any count of tap pairs per pixel.
__attribute__((target("sse4.1"))) void HorizontalPassAny(const std::uint16_t* sums, const PairedTaps& tx, int n,
                                                         const AdjustTables& adjust, std::uint32_t* out) {
  const __m128i half = _mm_set1_epi32(1 << (kHorizontalShift - 1));
  for (int k = 0; k < n; ++k) {
    __m128i acc = half;
    // Pixel k owns the pairs from first[k] up to first[k + 1], so first needs n + 1 entries.
    for (int q = tx.first[static_cast<std::size_t>(k)]; q < tx.first[static_cast<std::size_t>(k) + 1]; ++q) {
      // Offsets count 16-bit values, not bytes. The load takes four of them, one more than the
      // three channels, so sums must be readable that far; FinishPixel drops the fourth.
      const __m128i v0 =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + tx.offset[2 * static_cast<std::size_t>(q)]));
      const __m128i v1 =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + tx.offset[2 * static_cast<std::size_t>(q) + 1]));
      const __m128i w = _mm_set1_epi32(static_cast<int>(tx.weights[static_cast<std::size_t>(q)]));
      // Interleaving puts v0 and v1 of a channel side by side, so madd yields v0 * low half of w +
      // v1 * high half. It reads 16-bit values as signed, so sums must not exceed 32767.
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(v0, v1), w));
    }
    out[k] = FinishPixel(acc, adjust);
  }
}

// The same over the padded taps, a fixed count P of pairs per pixel.
template <int P>
__attribute__((target("sse4.1"))) void HorizontalPassFixed(const std::uint16_t* sums, const PairedTaps& tx, int n,
                                                           const AdjustTables& adjust, std::uint32_t* out) {
  const __m128i half = _mm_set1_epi32(1 << (kHorizontalShift - 1));
  const std::int32_t* offset = tx.fixedOffset.data();
  const std::uint32_t* weights = tx.fixedWeights.data();
  // Pixel k starts at offset 2 * P * k and weight P * k (12 and 6 for k = 2, P = 3), so pixels
  // with fewer pairs must be padded to P.
  for (int k = 0; k < n; ++k, offset += 2 * P, weights += P) {
    __m128i acc = half;
#pragma GCC unroll 8
    for (int q = 0; q < P; ++q) {
      const __m128i v0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * q]));
      const __m128i v1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + offset[2 * q + 1]));
      const __m128i w = _mm_set1_epi32(static_cast<int>(weights[q]));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(v0, v1), w));
    }
    out[k] = FinishPixel(acc, adjust);
  }
}

}  // namespace

void HorizontalPassSse41(const std::uint16_t* sums, const PairedTaps& tx, int n, const AdjustTables& adjust,
                         std::uint32_t* out) {
  // Counts 1 to 4 read fixedOffset and fixedWeights; any other count reads first, offset and
  // weights, so the arrays filled in tx must match most.
  switch (tx.most) {
    case 1:
      return HorizontalPassFixed<1>(sums, tx, n, adjust, out);
    case 2:
      return HorizontalPassFixed<2>(sums, tx, n, adjust, out);
    case 3:
      return HorizontalPassFixed<3>(sums, tx, n, adjust, out);
    case 4:
      return HorizontalPassFixed<4>(sums, tx, n, adjust, out);
    default:
      return HorizontalPassAny(sums, tx, n, adjust, out);
  }
}

}  // namespace stretch_internal

#endif

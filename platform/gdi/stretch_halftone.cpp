// HALFTONE: a separable area average when shrinking, linear interpolation
// between pixel centres when enlarging, then the colour adjustment. Source
// rows are summed into a filtered row of 15-bit sums, then each destination
// pixel takes its taps across that row.
#include <algorithm>

#include "platform/gdi/parallel_rows.h"
#include "platform/gdi/stretch_kernels.h"
#include "platform/gdi/stretch_rows.h"

namespace stretch_internal {

namespace {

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

// ---- Vertical: t source rows into the filtered row

template <bool Add, bool Final>
void VerticalGroupOf(int t, const std::uint8_t* const* p, const std::uint32_t* w, std::size_t n, std::uint32_t* acc,
                     std::uint16_t* out) {
#ifdef MIRAVEL_X86
  if (UseAvx2()) {
    if (std::all_of(w, w + t, [](std::uint32_t v) { return v < (1u << 15); }))
      return VerticalPairsAvx2<Add, Final>(t, p, w, n, acc, out);
    return VerticalGroupAvx2<Add, Final>(t, p, w, n, acc, out);
  }
#endif
  ForRowCount(t, [&](auto rows) { VerticalGroupBody<decltype(rows)::value, Add, Final>(p, w, n, acc, out); });
}

// The group of `count` source rows starting at tap g of a destination row
// whose taps run to t1 (the first group writes, the last one finishes).
void VerticalGroupAt(int g, int t0, int t1, int count, const std::uint8_t* const* rows, const std::uint32_t* w,
                     std::size_t n, std::uint32_t* acc, std::uint16_t* sums) {
  const bool add = g > t0, final = g + count >= t1;
  if (!add && final) VerticalGroupOf<false, true>(count, rows, w, n, acc, sums);
  if (!add && !final) VerticalGroupOf<false, false>(count, rows, w, n, acc, sums);
  if (add && final) VerticalGroupOf<true, true>(count, rows, w, n, acc, sums);
  if (add && !final) VerticalGroupOf<true, false>(count, rows, w, n, acc, sums);
}

// ---- Horizontal: the filtered row into destination pixels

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

void HorizontalPassBest(const std::uint16_t* sums, const PairedTaps& tx, int n, const AdjustTables& adjust,
                        const WordTables* words, std::uint32_t* out) {
#ifdef MIRAVEL_X86
  if (UseAvx2() && tx.most <= 4 && (adjust.identity || words))
    return HorizontalPassAvx2(sums, tx, n, adjust, words, out);
  if (UseSse41()) return HorizontalPassSse41(sums, tx, n, adjust, out);
#endif
  HorizontalPass(sums, tx, n, adjust, out);
}

// Enlarging across, each source pixel feeds several destination pixels:
// the (already vertically filtered) source pixels are adjusted once, then
// interpolated between adjusted colours.
void AdjustSums(const AdjustTables& adjust, std::size_t rowBytes, int bpp, std::uint16_t* sums) {
  for (std::size_t i = 0; i < rowBytes; i += static_cast<std::size_t>(bpp)) {
    const QRgb c = adjust.Apply((sums[i + 2] + 64u) >> 7, (sums[i + 1] + 64u) >> 7, (sums[i] + 64u) >> 7);
    sums[i] = static_cast<std::uint16_t>(qBlue(c) << 7);
    sums[i + 1] = static_cast<std::uint16_t>(qGreen(c) << 7);
    sums[i + 2] = static_cast<std::uint16_t>(qRed(c) << 7);
  }
}

}  // namespace

void StretchHalftone(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t) {
  const Taps tx = BuildTaps(ax.j0, ax.j1, r.sx, r.sw, r.dw, r.source.width);
  const Taps ty = BuildTaps(ay.j0, ay.j1, r.sy, r.sh, r.dh, r.source.height);
  const int n = ax.j1 - ax.j0;
  const int c0 = *std::min_element(tx.index.begin(), tx.index.end());
  const int c1 = *std::max_element(tx.index.begin(), tx.index.end()) + 1;
  const SourceColumns columns(r.source, c0, c1 - c0);
  const std::size_t rowBytes = columns.rowBytes;
  const PairedTaps pairs = PairTaps(tx, c0, columns.bpp);
  const int rows = ay.j1 - ay.j0;
  const bool adjustFirst = r.sw <= r.dw && !r.adjust.identity;
  const AdjustTables identity;
  const AdjustTables& adjust = adjustFirst ? identity : r.adjust;
  const WordTables words(r.adjust);
  const auto part = [&](int first, int last) {
    ColumnRows source(columns, kVerticalGroup);
    DestRows dest(r, t, n);
    std::vector<std::uint32_t> acc(rowBytes);
    std::vector<std::uint16_t> sums(rowBytes + 4);  // + room for the vector pass's spare lane
    for (int k = first; k < last; ++k) {
      const int t0 = ty.first[static_cast<std::size_t>(k)], t1 = ty.first[static_cast<std::size_t>(k) + 1];
      for (int g = t0; g < t1; g += kVerticalGroup) {
        const int count = std::min(kVerticalGroup, t1 - g);
        const std::uint8_t* group[kVerticalGroup];
        for (int i = 0; i < count; ++i) group[i] = source.Row(ty.index[static_cast<std::size_t>(g + i)], i);
        VerticalGroupAt(g, t0, t1, count, group, ty.weight.data() + g, rowBytes, acc.data(), sums.data());
      }
      if (adjustFirst) AdjustSums(r.adjust, rowBytes, columns.bpp, sums.data());
      HorizontalPassBest(sums.data(), pairs, n, adjust, adjust.identity ? nullptr : &words, dest.Begin(k));
      dest.End(k);
    }
  };
  // Source bytes summed, plus the horizontal pass, which costs about as much
  // per destination pixel as sixteen source bytes.
  const long long work = static_cast<long long>(ty.index.size()) * static_cast<long long>(rowBytes) + 16LL * rows * n;
  ParallelRows(rows, AutoThreads(r, work), part);
}

}  // namespace stretch_internal

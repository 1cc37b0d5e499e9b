// BLACKONWHITE and WHITEONBLACK when shrinking: each destination pixel is
// the AND (or the OR) of its group of source pixels, rows combined first,
// then the runs across.
#include <algorithm>

#include "platform/gdi/parallel_rows.h"
#include "platform/gdi/stretch_kernels.h"
#include "platform/gdi/stretch_rows.h"

namespace stretch_internal {

namespace {

template <bool And>
void CombineRows(const std::uint8_t* const* rows, int m, bool add, std::size_t n, std::uint8_t* acc) {
#ifdef MIRAVEL_X86
  if (UseAvx2()) return CombineRowsAvx2<And>(rows, m, add, n, acc);
#endif
  CombineRowsBody<And>(rows, m, add, n, acc);
}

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

#ifdef MIRAVEL_X86
std::uint32_t LoadPixel(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
#endif

// One thread's combining of destination rows.
template <bool And>
class CombineRowsOf {
 public:
  CombineRowsOf(const StretchRequest& r, const Axis& ax, const SourceColumns& columns, const CombineColumns& plan,
                bool vector, const Target& t)
      : ax_(ax),
        columns_(columns),
        plan_(plan),
        vector_(vector),
        source_(columns, 4),
        dest_(r, t, ax.j1 - ax.j0),
        acc_(columns.rowBytes + 1) {  // + 1: a pixel of the last column is read as four bytes
    if (vector_ && plan_.p > 1) runs_[0].resize(columns.rowBytes + 1), runs_[1].resize(columns.rowBytes + 1);
  }

  // Destination row k from source rows [y0, y1).
  void Row(int k, int y0, int y1) {
    CombineSourceRows(y0, y1);
    std::uint32_t* target = dest_.Begin(k);
    const int n = ax_.j1 - ax_.j0;
    int done = 0;
#ifdef MIRAVEL_X86
    if (vector_) {
      Across(n, target);
      done = n;
    }
#endif
    for (int j = done; j < n; ++j) target[j] = One(j);
    dest_.End(k);
  }

 private:
  // acc_ = the rows combined. Rows read in place are combined at once;
  // widened ones four at a time, as they come.
  void CombineSourceRows(int y0, int y1) {
    rows_.clear();
    bool added = false;
    for (int y = y0; y < y1; ++y) {
      if (!columns_.inPlace && rows_.size() == 4) {
        CombineRows<And>(rows_.data(), 4, added, columns_.rowBytes, acc_.data());
        rows_.clear();
        added = true;
      }
      rows_.push_back(source_.Row(y, static_cast<int>(rows_.size())));
    }
    CombineRows<And>(rows_.data(), static_cast<int>(rows_.size()), added, columns_.rowBytes, acc_.data());
  }

  // Destination pixel j, its run combined one pixel at a time.
  std::uint32_t One(int j) const {
    const std::size_t bpp = static_cast<std::size_t>(columns_.bpp);
    const std::size_t a = static_cast<std::size_t>(ax_.head[static_cast<std::size_t>(j)] - columns_.c0) * bpp;
    const std::size_t e = static_cast<std::size_t>(ax_.end[static_cast<std::size_t>(j)] - columns_.c0) * bpp;
    std::uint8_t b = acc_[a], g = acc_[a + 1], rr = acc_[a + 2];
    for (std::size_t i = a + bpp; i < e; i += bpp) {
      b = And ? b & acc_[i] : b | acc_[i];
      g = And ? g & acc_[i + 1] : g | acc_[i + 1];
      rr = And ? rr & acc_[i + 2] : rr | acc_[i + 2];
    }
    return qRgb(rr, g, b);
  }

#ifdef MIRAVEL_X86
  // The whole row from the table of combined runs (PlanColumns).
  void Across(int n, std::uint32_t* target) {
    const std::size_t rowBytes = columns_.rowBytes;
    const std::uint8_t* table = acc_.data();
    for (int p = 1, level = 0; p < plan_.p; p *= 2, level ^= 1) {
      const std::size_t s = static_cast<std::size_t>(p) * static_cast<std::size_t>(columns_.bpp);
      DoubleRunsAvx2<And>(table, s, rowBytes - std::min(rowBytes, s), runs_[level].data());
      table = runs_[level].data();
    }
    const int done = PairRunsAvx2<And>(table, plan_.lo.data(), plan_.hi.data(), n, target);
    for (int j = done; j < n; ++j) {
      const std::uint32_t a = LoadPixel(table + plan_.lo[static_cast<std::size_t>(j)]);
      const std::uint32_t b = LoadPixel(table + plan_.hi[static_cast<std::size_t>(j)]);
      target[j] = 0xFF000000u | ((And ? a & b : a | b) & 0xFFFFFFu);
    }
    for (const int j : plan_.odd) target[j] = One(j);
  }
#endif

  const Axis& ax_;
  const SourceColumns& columns_;
  const CombineColumns& plan_;
  const bool vector_;
  ColumnRows source_;
  DestRows dest_;
  std::vector<std::uint8_t> acc_;
  std::vector<std::uint8_t> runs_[2];  // ping-pong tables of runs
  std::vector<const std::uint8_t*> rows_;
};

template <bool And>
void StretchCombineOf(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t) {
  const int c0 = ax.head.front();
  const SourceColumns columns(r.source, c0, ax.end.back() - c0);
#ifdef MIRAVEL_X86
  const bool vector = UseAvx2();
#else
  const bool vector = false;
#endif
  const CombineColumns plan = vector ? PlanColumns(ax, c0, columns.bpp) : CombineColumns{};
  const auto part = [&](int first, int last) {
    CombineRowsOf<And> combine(r, ax, columns, plan, vector, t);
    for (int k = first; k < last; ++k)
      combine.Row(k, ay.head[static_cast<std::size_t>(k)], ay.end[static_cast<std::size_t>(k)]);
  };
  const long long work =
      static_cast<long long>(ay.end.back() - ay.head.front()) * static_cast<long long>(columns.rowBytes);
  ParallelRows(ay.j1 - ay.j0, AutoThreads(r, work), part);
}

}  // namespace

void StretchCombine(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t) {
  r.mode == BLACKONWHITE ? StretchCombineOf<true>(r, ax, ay, t) : StretchCombineOf<false>(r, ax, ay, t);
}

}  // namespace stretch_internal

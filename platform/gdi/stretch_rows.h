// What the three stretch loops (nearest pixel, AND/OR, halftone) share: the
// mapped span of each axis, the source rows they read and the destination
// rows they write. Private to the stretch engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/stream_store.h"
#include "platform/gdi/stretch.h"

namespace stretch_internal {

// The destination span [j0, j1) of one axis that is both inside the clip
// and mapped onto source pixels that exist, and its source heads.
struct Axis {
  int j0 = 0, j1 = 0;     // within the destination rectangle
  std::vector<int> head;  // source pixel kept by j0 + k
  std::vector<int> end;   // one past the last source pixel of its group
};

// a * b for a product that may pass the 64-bit range (only near its ends,
// where any value that large behaves the same).
long long MulClamped(long long a, long long b);

// Where the rows of one stretch go: the destination pixels (taken once, on
// the calling thread, with the request), and a copy of each finished row
// for the stretch cache.
struct Target {
  std::uint8_t* first = nullptr;  // destination pixel (ax.j0, ay.j0)
  std::ptrdiff_t stride = 0;
  std::uint8_t* kept = nullptr;  // the same pixel in a cache entry, or null
  std::size_t keptStride = 0;
  bool stream = false;  // a large stretch: rows go past the caches (stream_store.h)

  std::uint8_t* Row(int k) const { return first + static_cast<std::ptrdiff_t>(k) * stride; }
  void Keep(int k, std::size_t bytes) const {
    if (kept) std::memcpy(kept + static_cast<std::size_t>(k) * keptStride, Row(k), bytes);
  }
};

// How many threads share a stretch of `work` source bytes.
int AutoThreads(const StretchRequest& r, long long work);

// Source columns [c0, c0 + width) as rows of colour bytes, blue first:
// 24- and 32-bit sources are read in place (3 or 4 bytes a pixel; channels
// combine alike whatever the layout), the others widened to three bytes a
// pixel.
struct SourceColumns {
  SourceColumns(const SourceImage& source, int c0, int width);

  const SourceImage& source;
  int c0, width;
  bool inPlace;
  int bpp;               // bytes a pixel in the rows read
  std::size_t rowBytes;  // width * bpp
};

// One thread's reader of SourceColumns, with room for `rowsAtOnce` widened rows
// in use at once.
class ColumnRows {
 public:
  ColumnRows(const SourceColumns& columns, int rowsAtOnce);
  // Source row y's columns; a widened row goes into `slot` (< rowsAtOnce).
  const std::uint8_t* Row(int y, int slot) {
    return columns_.inPlace ? columns_.source.Row(y) + static_cast<std::ptrdiff_t>(columns_.c0) * columns_.bpp
                            : Widen(y, slot);
  }

 private:
  const std::uint8_t* Widen(int y, int slot);

  const SourceColumns& columns_;
  std::vector<std::uint8_t> widened_;
  std::vector<QRgb> colors_;
};

// One thread's writer of n-pixel destination rows: each is drawn as
// 0xFFRRGGBB words, straight into an RGB32 destination or else into a
// scratch row stored in the device format, then kept for the cache. A
// streamed RGB32 stretch draws each row into the scratch row and streams it
// to the destination and to the cache entry.
class DestRows {
 public:
  DestRows(const StretchRequest& r, const Target& t, int n);
  ~DestRows() {
    if (stream_) StreamFence();
  }
  DestRows(const DestRows&) = delete;
  DestRows& operator=(const DestRows&) = delete;

  // Where row k's words go.
  std::uint32_t* Begin(int k) { return InPlace() ? reinterpret_cast<std::uint32_t*>(target_.Row(k)) : scratch_.data(); }
  // Row k's words are drawn.
  void End(int k) {
    if (stream_) return Put(k);
    if (!direct_) StoreColors(scratch_.data(), n_, format_, target_.Row(k), *palette_);
    target_.Keep(k, rowBytes_);
  }
  // Row k is the same as the finished row `from`, the last one drawn.
  void Repeat(int k, int from) {
    if (stream_) return Put(k);  // the scratch row still holds it
    std::memcpy(target_.Row(k), target_.Row(from), rowBytes_);
    target_.Keep(k, rowBytes_);
  }

 private:
  bool InPlace() const { return direct_ && !stream_; }
  // The scratch row, device pixels already, to row k and its kept copy.
  void Put(int k) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(scratch_.data());
    StreamCopy(target_.Row(k), bytes, rowBytes_);
    if (target_.kept) StreamCopy(target_.kept + static_cast<std::size_t>(k) * target_.keptStride, bytes, rowBytes_);
  }

  const Target& target_;
  int n_;
  QImage::Format format_;
  bool direct_;
  bool stream_;
  const PaletteSnapshot* palette_;  // for a destination other than RGB32
  std::size_t rowBytes_;
  std::vector<std::uint32_t> scratch_;
};

// The loops of the stretch modes, over the destination pixels ax x ay.
void StretchNearest(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t);
void StretchCombine(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t);
void StretchHalftone(const StretchRequest& r, const Axis& ax, const Axis& ay, const Target& t);

}  // namespace stretch_internal

// The last shrinks drawn from a device bitmap, kept with the bitmap so that
// repainting an unchanged picture copies the rows drawn before instead of
// reading the whole picture again (the AND/OR modes read every pixel).
#pragma once

#include <QImage>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/gdi/color_adjust.h"

class PaletteSnapshot;

// Everything a destination pixel of a stretch depends on besides its place
// within the destination rectangle.
struct StretchKey {
  std::uint64_t content = 0;  // the source bitmap's write count: every write into it changes the key
  int sourceFormat = 0;
  int sx = 0, sy = 0, sw = 0, sh = 0;
  int dw = 0, dh = 0;
  int mode = 0;
  QImage::Format format = QImage::Format_Invalid;  // the destination's
  const PaletteSnapshot* palette = nullptr;        // when an indexed source or destination goes through it
  AdjustTables adjust;                             // HALFTONE only; identity otherwise

  bool operator==(const StretchKey& o) const;
};

// Destination pixels [left, right) x [top, bottom), counted within the
// destination rectangle.
struct StretchRegion {
  int left = 0, top = 0, right = 0, bottom = 0;

  bool Contains(const StretchRegion& o) const {
    return o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom;
  }
  std::size_t Width() const { return static_cast<std::size_t>(right - left); }
  std::size_t Height() const { return static_cast<std::size_t>(bottom - top); }
};

// The device pixels one stretch drew, in the destination's format.
struct StretchEntry {
  StretchKey key;
  std::shared_ptr<const PaletteSnapshot> palette;  // keeps key.palette's address from being reused
  StretchRegion region;
  std::unique_ptr<std::uint8_t[]> pixels;
  std::size_t capacity = 0;  // bytes of `pixels`
  std::size_t stride = 0;    // bytes from one row to the next
  std::uint64_t lastUse = 0;
  bool valid = false;

  std::uint8_t* At(int j, int k, int pixelBytes) const {
    return pixels.get() + static_cast<std::size_t>(k - region.top) * stride +
           static_cast<std::size_t>(j - region.left) * static_cast<std::size_t>(pixelBytes);
  }
};

// A bitmap's few kept stretches. Whoever uses it holds `mutex` throughout,
// from the lookup to the last row copied in or out.
class StretchCache {
 public:
  // The most one entry may hold: beyond it the stretch is drawn as always.
  static constexpr std::size_t kEntryLimit = std::size_t{64} << 20;

  std::mutex mutex;

  // The entry holding `needed` for `key`, or null.
  const StretchEntry* Find(const StretchKey& key, const StretchRegion& needed);
  // An entry to draw `region` into for `key`, taken from what it held
  // before; the caller sets `valid` once every pixel of the region is in.
  // Null when it would pass the limit or memory runs out.
  StretchEntry* Replace(const StretchKey& key, std::shared_ptr<const PaletteSnapshot> palette,
                        const StretchRegion& region, int pixelBytes);
  // The bytes its entries hold, valid or not.
  std::size_t BytesHeld() const;
  // Frees every entry (the bitmap is to hold another picture).
  void Clear();

 private:
  std::array<StretchEntry, 2> entries_;
  std::uint64_t uses_ = 0;
};

// Whether stretches from device bitmaps use their caches (on unless a test
// compares drawing with and without them, or the loops behind a hit).
bool UseStretchCache();
void EnableStretchCache(bool enabled);

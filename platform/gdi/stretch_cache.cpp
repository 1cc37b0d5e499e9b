// The kept stretches of a device bitmap: lookup and replacement.
#include "platform/gdi/stretch_cache.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

std::atomic<bool> g_enabled{true};

}  // namespace

bool StretchKey::operator==(const StretchKey& o) const {
  return content == o.content && sourceFormat == o.sourceFormat && sx == o.sx && sy == o.sy && sw == o.sw &&
         sh == o.sh && dw == o.dw && dh == o.dh && mode == o.mode && format == o.format && palette == o.palette &&
         adjust.identity == o.adjust.identity && adjust.saturation == o.adjust.saturation &&
         adjust.red == o.adjust.red && adjust.green == o.adjust.green && adjust.blue == o.adjust.blue;
}

const StretchEntry* StretchCache::Find(const StretchKey& key, const StretchRegion& needed) {
  for (StretchEntry& e : entries_) {
    if (e.valid && e.key == key && e.region.Contains(needed)) {
      e.lastUse = ++uses_;
      return &e;
    }
  }
  return nullptr;
}

StretchEntry* StretchCache::Replace(const StretchKey& key, std::shared_ptr<const PaletteSnapshot> palette,
                                    const StretchRegion& region, int pixelBytes) {
  // A free entry first, then one of the bitmap's earlier contents (no
  // stretch asks for it again), then the least recently used.
  const auto rank = [&](const StretchEntry& c) { return !c.valid ? 0 : (c.key.content != key.content ? 1 : 2); };
  StretchEntry* e = &entries_[0];
  for (StretchEntry& c : entries_) {
    if (rank(c) < rank(*e) || (rank(c) == rank(*e) && c.lastUse < e->lastUse)) e = &c;
  }
  e->valid = false;
  e->palette.reset();
  // What the others hold of the bitmap's earlier contents is never asked for
  // again: let it go now rather than when the entry is next replaced.
  for (StretchEntry& c : entries_) {
    if (&c != e && c.key.content != key.content) {
      c.valid = false;
      c.palette.reset();
      c.pixels.reset();
      c.capacity = 0;
    }
  }
  const std::size_t stride = region.Width() * static_cast<std::size_t>(pixelBytes);
  const std::size_t bytes = stride * region.Height();
  if (bytes == 0 || bytes > kEntryLimit) return nullptr;
  if (bytes > e->capacity) {
    e->pixels.reset();
    e->capacity = 0;
    e->pixels.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (!e->pixels) return nullptr;
    e->capacity = bytes;
  }
  e->key = key;
  e->palette = std::move(palette);
  e->region = region;
  e->stride = stride;
  e->lastUse = ++uses_;
  return e;
}

std::size_t StretchCache::BytesHeld() const {
  std::size_t bytes = 0;
  for (const StretchEntry& e : entries_) bytes += e.capacity;
  return bytes;
}

bool UseStretchCache() { return g_enabled.load(std::memory_order_relaxed); }
void StretchCache::Clear() {
  for (StretchEntry& e : entries_) e = StretchEntry{};
}

void EnableStretchCache(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }

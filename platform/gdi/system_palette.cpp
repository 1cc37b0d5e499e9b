// The emulated system palette and the realisation of logical palettes.
#include "platform/gdi/system_palette.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/gdi/surface_dc.h"

namespace {

constexpr std::array<QRgb, 20> kStatic = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),   qRgb(0, 0, 128),
    qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192), qRgb(192, 220, 192), qRgb(166, 202, 240),
    qRgb(255, 251, 240), qRgb(160, 160, 164), qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),
    qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255)};

constexpr int kFirstFree = 10;
constexpr int kLastFree = 245;

bool IsStaticIndex(int i) { return i < kFirstFree || i > kLastFree; }

int Distance(QRgb a, QRgb b) {
  const int dr = qRed(a) - qRed(b);
  const int dg = qGreen(a) - qGreen(b);
  const int db = qBlue(a) - qBlue(b);
  return dr * dr + dg * dg + db * db;
}

std::uint32_t Hash(std::uint32_t key) { return (key * 2654435761u) >> 23; }  // 9 bits

struct SystemState {
  std::mutex mutex;
  std::array<QRgb, 256> colors{};
  std::array<bool, 256> claimed{};  // free entries taken since the last foreground realisation
  std::shared_ptr<const PaletteSnapshot> snapshot;
  std::function<void()> changeHandler;

  void Reset() {
    colors.fill(qRgb(0, 0, 0));
    claimed.fill(false);
    for (int i = 0; i < 10; ++i) colors[i] = kStatic[i];
    for (int i = 0; i < 10; ++i) colors[246 + i] = kStatic[10 + i];
    snapshot = std::make_shared<PaletteSnapshot>(colors);
  }
  SystemState() { Reset(); }
};

SystemState& State() {
  static SystemState state;
  return state;
}

QRgb EntryColor(const PALETTEENTRY& e) { return qRgb(e.peRed, e.peGreen, e.peBlue); }

}  // namespace

PaletteSnapshot::PaletteSnapshot(const std::array<QRgb, 256>& colors) : colors_(colors) {
  exactKeys_.fill(0);
  exactIndex_.fill(0);
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t key = (colors_[i] & 0xFFFFFF) | (1u << 24);
    std::uint32_t slot = Hash(key);
    while (exactKeys_[slot] != 0 && exactKeys_[slot] != key) slot = (slot + 1) & 511;
    if (exactKeys_[slot] == 0) {  // keep the lowest index of a colour
      exactKeys_[slot] = key;
      exactIndex_[slot] = static_cast<BYTE>(i);
    }
  }
}

int PaletteSnapshot::LookupExact(QRgb color) const {
  const std::uint32_t key = (color & 0xFFFFFF) | (1u << 24);
  for (std::uint32_t slot = Hash(key);; slot = (slot + 1) & 511) {
    if (exactKeys_[slot] == key) return exactIndex_[slot];
    if (exactKeys_[slot] == 0) return -1;
  }
}

BYTE PaletteSnapshot::NearestExact(QRgb color) const {
  int best = 0;
  int bestDistance = Distance(color, colors_[0]);
  for (int i = 1; i < 256 && bestDistance != 0; ++i) {
    const int d = Distance(color, colors_[i]);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return static_cast<BYTE>(best);
}

void PaletteSnapshot::BuildInverse() const {
  inverse_ = std::make_unique<BYTE[]>(32768);
  for (int cell = 0; cell < 32768; ++cell) {
    const int r = (cell >> 10) & 31, g = (cell >> 5) & 31, b = cell & 31;
    inverse_[cell] = NearestExact(qRgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2)));
  }
}

BYTE PaletteSnapshot::Nearest(QRgb color) const {
  const int exact = LookupExact(color);
  if (exact >= 0) return static_cast<BYTE>(exact);
  std::call_once(inverseOnce_, [this] { BuildInverse(); });
  const int cell = ((qRed(color) >> 3) << 10) | ((qGreen(color) >> 3) << 5) | (qBlue(color) >> 3);
  return inverse_[cell];
}

std::shared_ptr<const PaletteSnapshot> SystemPalette() {
  SystemState& s = State();
  std::lock_guard lock(s.mutex);
  return s.snapshot;
}

void ResetSystemPalette() {
  SystemState& s = State();
  std::lock_guard lock(s.mutex);
  s.Reset();
}

QRgb StaticColor(int i) { return kStatic[static_cast<std::size_t>(i)]; }

void SetSystemPaletteChangeHandler(std::function<void()> handler) {
  SystemState& s = State();
  std::lock_guard lock(s.mutex);
  s.changeHandler = std::move(handler);
}

std::vector<QRgb> SystemPaletteColorTable() {
  const auto snap = SystemPalette();
  return {snap->Colors().begin(), snap->Colors().end()};
}

// Foreground: the free entries are given to this palette in its order (a
// colour it already placed, or a static colour, is shared), so realising
// the same palette again changes nothing. Background: a colour already in
// the system palette is shared, else a free entry nobody claimed is taken,
// else the nearest entry is used; an entry that maps elsewhere than at the
// last background realisation counts as a change.
UINT RealizeOnSystemPalette(HPALETTE__* palette, bool background) {
  SystemState& s = State();
  UINT changed = 0, remapped = 0;
  std::function<void()> handler;
  {
    std::lock_guard lock(s.mutex);
    if (!background) s.claimed.fill(false);
    // What a background realisation mapped last time: pixels drawn through
    // that mapping show false colours once an entry maps elsewhere.
    const std::vector<BYTE> lastMapping = palette->systemIndex;
    palette->systemIndex.assign(palette->entries.size(), 0);
    for (std::size_t e = 0; e < palette->entries.size(); ++e) {
      const QRgb c = EntryColor(palette->entries[e]);
      int index = -1;
      for (int i = 0; i < 256 && index < 0; ++i) {
        const bool usable = background || IsStaticIndex(i) || s.claimed[static_cast<std::size_t>(i)];
        if (usable && (s.colors[static_cast<std::size_t>(i)] & 0xFFFFFF) == (c & 0xFFFFFF)) index = i;
      }
      for (int i = kFirstFree; i <= kLastFree && index < 0; ++i) {
        if (!s.claimed[static_cast<std::size_t>(i)]) index = i;
      }
      if (index >= 0 && !IsStaticIndex(index) && !s.claimed[static_cast<std::size_t>(index)]) {
        s.claimed[static_cast<std::size_t>(index)] = true;
        if ((s.colors[static_cast<std::size_t>(index)] & 0xFFFFFF) != (c & 0xFFFFFF)) {
          s.colors[static_cast<std::size_t>(index)] = c;
          ++changed;
        }
      }
      if (index < 0) {
        int bestDistance = 1 << 30;
        for (int i = 0; i < 256; ++i) {
          const int d = Distance(c, s.colors[static_cast<std::size_t>(i)]);
          if (d < bestDistance) {
            bestDistance = d;
            index = i;
          }
        }
      }
      palette->systemIndex[e] = static_cast<BYTE>(index);
    }
    if (background && lastMapping.size() == palette->systemIndex.size()) {
      for (std::size_t e = 0; e < lastMapping.size(); ++e) remapped += lastMapping[e] != palette->systemIndex[e];
    }
    if (changed) {
      s.snapshot = std::make_shared<PaletteSnapshot>(s.colors);
      handler = s.changeHandler;
    }
  }
  if (handler) handler();
  // The system palette itself changed only by `changed`; a remapping alone
  // tells the caller to repaint but is no change for other windows.
  return std::max(changed, remapped);
}

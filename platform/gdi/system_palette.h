// The emulated system palette of a palette display: 256 entries with the 20
// static colours at 0..9 and 246..255, the realisation of logical palettes
// onto it, and the mapping of RGB colours to its nearest entries.
#pragma once

#include <QRgb>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/gdi/gdi_objects.h"

// One state of the system palette. Immutable once published; drawing takes
// a snapshot so that a realisation on the UI thread never changes the
// colours under a conversion that is running.
class PaletteSnapshot {
 public:
  explicit PaletteSnapshot(const std::array<QRgb, 256>& colors);

  const std::array<QRgb, 256>& Colors() const { return colors_; }
  // The entry for an RGB colour: an entry of exactly that colour (the lowest
  // such index), otherwise the entry nearest (squared RGB distance, lowest
  // index on ties) to the colour's 5-5-5 cell (channels rounded down to 5
  // bits and widened back).
  BYTE Nearest(QRgb color) const;
  // The entry nearest to the colour itself, searched over all 256.
  BYTE NearestExact(QRgb color) const;

 private:
  void BuildInverse() const;
  int LookupExact(QRgb color) const;

  std::array<QRgb, 256> colors_;
  std::array<std::uint32_t, 512> exactKeys_;  // open addressing: colour | 1<<24, 0 = empty
  std::array<BYTE, 512> exactIndex_;
  mutable std::once_flag inverseOnce_;
  mutable std::unique_ptr<BYTE[]> inverse_;  // 32768 cells
};

// The current system palette (the 20 static colours and black elsewhere
// until something is realised).
std::shared_ptr<const PaletteSnapshot> SystemPalette();
// Back to the start state; SetDisplayModel calls it.
void ResetSystemPalette();
// The static colour i (0..19 stand for entries 0..9 and 246..255).
QRgb StaticColor(int i);
// Realises `palette` and returns the number of entries that changed.
UINT RealizeOnSystemPalette(HPALETTE__* palette, bool background);

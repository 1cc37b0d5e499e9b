// Logical palettes: creation, selection into DCs and realisation.
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/system_palette.h"

// Logical palettes copy their entries from the caller and count the DCs that hold them; deletion
// is refused while that count is above zero. Selecting only records the palette in the DC, and
// mapping onto the system palette waits for RealizePalette. The shared stock palette is left out
// of the counting and never freed.
HPALETTE GetStockPalette() {
  static HPALETTE__* stock = [] {
    auto* p = new HPALETTE__;
    p->stock = true;
    for (int i = 0; i < 20; ++i) {
      const QRgb c = StaticColor(i);
      p->entries.push_back(
          PALETTEENTRY{static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qBlue(c)), 0});
    }
    return p;
  }();
  return stock;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  // The array holds 256 entries, so a larger count would make the copy below read past it.
  if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0 || palette->palNumEntries > 256)
    return nullptr;
  auto* p = new HPALETTE__;
  p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return p;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!palette) return 0;
  const UINT size = static_cast<UINT>(palette->entries.size());
  if (!entries) return size;  // the number of entries, as the reference does
  if (start >= size) return 0;
  // Cannot wrap, since start is below size here: with 20 entries, start 18 and count 5 give 2.
  const UINT n = std::min(count, size - start);
  for (UINT i = 0; i < n; ++i) entries[i] = palette->entries[start + i];
  return n;
}

BOOL DeleteObject(HPALETTE object) {
  if (!object) return FALSE;
  if (object->stock) return TRUE;
  if (object->selectedCount.load() > 0) return FALSE;  // still selected into a DC
  delete object;
  return TRUE;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground) {
  if (!dc || !palette) return nullptr;
  HPALETTE previous = dc->palette;
  // Reselecting the same palette leaves its count alone; only the background flag can change.
  if (previous != palette) {
    if (!palette->stock) palette->selectedCount.fetch_add(1);
    if (previous && !previous->stock) previous->selectedCount.fetch_sub(1);
    dc->palette = palette;
  }
  dc->paletteBackground = forceBackground != FALSE;
  return previous;
}

UINT RealizePalette(HDC dc) {
  if (!dc) return GDI_ERROR;
  if (!GetDisplayModel().hasPalette) return 0;
  return RealizeOnSystemPalette(dc->palette, dc->paletteBackground);
}

BOOL UnrealizeObject(HPALETTE palette) {
  if (!palette) return FALSE;
  // Drops only this palette's mapping; the system palette keeps its colours.
  palette->systemIndex.clear();
  return TRUE;
}

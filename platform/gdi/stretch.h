// The stretch engine behind StretchDIBits, StretchBlt, BitBlt and
// SetDIBitsToDevice: maps a source rectangle onto a destination rectangle
// in one of the four stretch modes, drawing only inside the clip box.
//
// Along each axis destination pixel j (0-based within the rectangle) keeps
// source pixel s0 + floor(j * sw / dw). Shrinking, that pixel heads the group
// of source pixels up to the next kept one: BLACKONWHITE ANDs the group,
// WHITEONBLACK ORs it, COLORONCOLOR keeps only the head. Enlarging, the
// first three replicate. HALFTONE weighs every source pixel by how much of it
// the destination pixel covers (area average) when shrinking, interpolates
// linearly between pixel centres when enlarging, and then applies the
// colour adjustment. Destination pixels whose source lies outside the source
// image are not drawn.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gdi/color_adjust.h"
#include "platform/gdi/pixel_rows.h"
#include "platform/gdi/stretch_cache.h"

struct StretchRequest {
  SourceImage source;
  int sx = 0, sy = 0, sw = 0, sh = 0;  // source rectangle, top row first
  DevicePixels dest;                   // taken for writing
  long long dx = 0, dy = 0;            // destination rectangle, device pixels
  int dw = 0, dh = 0;
  RECT clip{};  // device pixels, within dest
  int mode = COLORONCOLOR;
  AdjustTables adjust;  // HALFTONE only
  std::shared_ptr<const PaletteSnapshot> palette;
  int threads = 0;  // 0: chosen by the amount of work
  // The source bitmap's kept stretches and its write count: a shrink drawn
  // from the same content before is copied, a new one kept.
  StretchCache* cache = nullptr;
  std::uint64_t content = 0;
};

void Stretch(const StretchRequest& request);

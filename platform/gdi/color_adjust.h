// The colour adjustment of halftone stretching as precomputed tables.
//
// Each member is first taken to the nearest end of its range. The channel
// tables apply, in order: reference black and white (input levels drawn as
// black and white), gamma, contrast (a gain about mid-grey: x3 at +100,
// x0.2 at -100), brightness (half of the way to white at +100, to black at
// -100), red/green tint (+100 moves red a quarter of the way up and green a
// quarter down; -100 the other way) and the negative flag. Colourfulness
// then scales each channel's distance from the pixel's luminance (x2 at
// +100, grey at -100). Every adjustment is monotonic in its value, and all
// zero (with the default gammas, black and white) is the identity.
#pragma once

#include <QRgb>
#include <array>
#include <cstdint>

#include "platform/gdi/gdi.h"

struct AdjustTables {
  bool identity = true;
  std::array<std::uint8_t, 256> red{};
  std::array<std::uint8_t, 256> green{};
  std::array<std::uint8_t, 256> blue{};
  int saturation = 256;  // 8.8 fixed point, 256 = unchanged

  QRgb Apply(unsigned r, unsigned g, unsigned b) const {
    int R = red[r], G = green[g], B = blue[b];
    if (saturation != 256) {
      const int y = (77 * R + 150 * G + 29 * B + 128) >> 8;
      R = y + (((R - y) * saturation) >> 8);
      G = y + (((G - y) * saturation) >> 8);
      B = y + (((B - y) * saturation) >> 8);
      R = R < 0 ? 0 : (R > 255 ? 255 : R);
      G = G < 0 ? 0 : (G > 255 ? 255 : G);
      B = B < 0 ? 0 : (B > 255 ? 255 : B);
    }
    return qRgb(R, G, B);
  }
};

// The members of `adjustment` taken to their ranges.
COLORADJUSTMENT ClampColorAdjustment(const COLORADJUSTMENT& adjustment);
AdjustTables BuildAdjustTables(const COLORADJUSTMENT& adjustment);

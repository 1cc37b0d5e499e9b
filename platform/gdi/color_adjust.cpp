// Building the colour-adjustment tables.
#include "platform/gdi/color_adjust.h"

#include <algorithm>
#include <cmath>

namespace {

template <typename T>
T Clamp(T v, T lo, T hi) {
  return std::min(std::max(v, lo), hi);
}

}  // namespace

COLORADJUSTMENT ClampColorAdjustment(const COLORADJUSTMENT& a) {
  COLORADJUSTMENT c = a;
  c.caRedGamma = Clamp(c.caRedGamma, RGB_GAMMA_MIN, RGB_GAMMA_MAX);
  c.caGreenGamma = Clamp(c.caGreenGamma, RGB_GAMMA_MIN, RGB_GAMMA_MAX);
  c.caBlueGamma = Clamp(c.caBlueGamma, RGB_GAMMA_MIN, RGB_GAMMA_MAX);
  // The member is unsigned, so zero is already its floor and only the upper end needs a limit.
  c.caReferenceBlack = std::min(c.caReferenceBlack, REFERENCE_BLACK_MAX);
  // The type is named because the literal 10000 is an int, which would leave T ambiguous beside a
  // WORD.
  c.caReferenceWhite = Clamp<WORD>(c.caReferenceWhite, REFERENCE_WHITE_MIN, 10000);
  c.caContrast = Clamp(c.caContrast, COLOR_ADJ_MIN, COLOR_ADJ_MAX);
  c.caBrightness = Clamp(c.caBrightness, COLOR_ADJ_MIN, COLOR_ADJ_MAX);
  c.caColorfulness = Clamp(c.caColorfulness, COLOR_ADJ_MIN, COLOR_ADJ_MAX);
  c.caRedGreenTint = Clamp(c.caRedGreenTint, COLOR_ADJ_MIN, COLOR_ADJ_MAX);
  return c;
}

AdjustTables BuildAdjustTables(const COLORADJUSTMENT& raw) {
  // Clamping first keeps the divisors used below above zero: white minus black, and the gammas.
  const COLORADJUSTMENT a = ClampColorAdjustment(raw);
  AdjustTables t;
  const bool negative = (a.caFlags & CA_NEGATIVE) != 0;
  t.identity = !negative && a.caRedGamma == 10000 && a.caGreenGamma == 10000 && a.caBlueGamma == 10000 &&
               a.caReferenceBlack == 0 && a.caReferenceWhite == 10000 && a.caContrast == 0 && a.caBrightness == 0 &&
               a.caColorfulness == 0 && a.caRedGreenTint == 0;
  const double black = a.caReferenceBlack / 10000.0;
  const double white = a.caReferenceWhite / 10000.0;
  const double contrast = a.caContrast >= 0 ? 1.0 + a.caContrast / 50.0 : 1.0 + a.caContrast / 125.0;
  const double brightness = a.caBrightness / 200.0;
  const double tint = a.caRedGreenTint / 400.0;
  const double gammas[3] = {a.caRedGamma / 10000.0, a.caGreenGamma / 10000.0, a.caBlueGamma / 10000.0};
  std::array<std::uint8_t, 256>* tables[3] = {&t.red, &t.green, &t.blue};
  for (int channel = 0; channel < 3; ++channel) {
    for (int i = 0; i < 256; ++i) {
      // With black 1000 and white 9000, level 25 (0.098) falls below 0.1 and becomes 0, while
      // level 230 (0.902) passes 0.9 and becomes 1.
      double v = Clamp((i / 255.0 - black) / (white - black), 0.0, 1.0);
      // The exponent is the reciprocal, so a larger gamma lightens: 20000 gives 1/2, and 0.25
      // becomes 0.5.
      v = std::pow(v, 1.0 / gammas[channel]);
      v = Clamp(0.5 + (v - 0.5) * contrast, 0.0, 1.0);
      // Moving by a share of the remaining distance cannot leave 0 to 1, so no clamp is needed: at
      // +100, 0.4 becomes 0.7; at -100, 0.2.
      v = brightness >= 0 ? v + (1.0 - v) * brightness : v * (1.0 + brightness);
      // Tint: towards red lifts red and lowers green; towards green the reverse.
      const double up = channel == 0 ? tint : (channel == 1 ? -tint : 0.0);
      v = up >= 0 ? v + (1.0 - v) * up : v * (1.0 + up);
      if (negative) v = 1.0 - v;
      (*tables[channel])[static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(std::lround(Clamp(v, 0.0, 1.0) * 255.0));
    }
  }
  // Even +1 gives 259 after rounding, so only zero colourfulness yields the 256 at which Apply
  // skips its luminance step.
  t.saturation = static_cast<int>(std::lround(256.0 * (1.0 + a.caColorfulness / 100.0)));
  return t;
}

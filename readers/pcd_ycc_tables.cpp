// Builds the Photo CD colour tables. All multiplications of the conversion
// happen here, so a pixel costs only lookups, additions and shifts.
#include <array>
#include <mutex>

#include "readers/loaders.h"
#include "readers/pcd_ycc.h"

namespace {

// Indices 237..273 of the curve's shoulder; 274..330 follow in flat steps.
constexpr BYTE kShoulder[] = {237, 237, 238, 239, 240, 240, 241, 241, 242, 243, 243, 244, 244,
                              244, 245, 245, 246, 246, 246, 247, 247, 247, 248, 248, 248, 248,
                              249, 249, 249, 249, 249, 250, 250, 250, 250, 250, 251};
static_assert(sizeof(kShoulder) == 273 - 237 + 1);

constexpr BYTE CurveAt(int index) {
  if (index < 0) return 0;
  if (index <= 236) return static_cast<BYTE>(index);
  if (index <= 273) return kShoulder[index - 237];
  if (index <= 280) return 251;
  if (index <= 290) return 252;
  if (index <= 306) return 253;
  if (index <= 330) return 254;
  return 255;
}

constexpr std::array<BYTE, 768> MakeCurve() {
  std::array<BYTE, 768> curve{};
  for (int i = -256; i <= 511; ++i) curve[i + 256] = CurveAt(i);
  return curve;
}

constexpr std::array<BYTE, 768> kHighlightCurve = MakeCurve();

YccTables g_tables;
std::once_flag g_built;

void Build() {
  for (int i = -256; i <= 511; ++i) g_tables.clamp[i + 256] = static_cast<BYTE>(i < 0 ? 0 : i > 255 ? 255 : i);
  for (int v = 0; v < 256; ++v) {
    g_tables.luma[v] = 89024 * v;
    g_tables.c1Blue[v] = 145352 * (v - 156);
    g_tables.c2Red[v] = 119374 * (v - 137);
    // Exact products, so truncation toward zero is that of the true value.
    g_tables.c1Green[v] = static_cast<std::int32_t>(std::int64_t{g_tables.c1Blue[v]} * -194 / 1000);
    g_tables.c2Green[v] = static_cast<std::int32_t>(std::int64_t{g_tables.c2Red[v]} * -509 / 1000);
  }
  g_tables.curve = kHighlightCurve.data() + 256;
}

}  // namespace

// Thread-safe as well, for the tools and tests that decode without the
// application's start-up having run it.
void BuildYccTables() { std::call_once(g_built, Build); }

const YccTables& GetYccTables() {
  BuildYccTables();
  return g_tables;
}

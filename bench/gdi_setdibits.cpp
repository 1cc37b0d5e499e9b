// The loaders' band writes: SetDIBits of 40-row bands of a 6000-pixel-wide
// 24-bit DIB into 32-bit and 16-bit device bitmaps, against a plain memcpy
// of the same bytes. Reported in megapixels per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

constexpr int kW = 6000, kH = 4000, kBand = 40;
constexpr int kStride = kW * 3;

void SetMegapixels(benchmark::State& state) {
  state.counters["MPix/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kW * kH / 1e6, benchmark::Counter::kIsRate);
}

void RunBands(benchmark::State& state, const DisplayModel& model) {
  SetDisplayModel(model);
  HDC dc = CreateDisplayDC();
  HBITMAP bitmap = CreateCompatibleBitmap(dc, kW, kH);
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> band(static_cast<std::size_t>(kStride) * kBand);
  for (std::size_t i = 0; i < band.size(); ++i) band[i] = static_cast<std::uint8_t>(i * 7);
  for (auto _ : state) {
    for (int next = 1; next + kBand - 1 <= kH; next += kBand)
      SetDIBits(dc, bitmap, static_cast<UINT>(kH - (next + kBand - 1)), kBand, band.data(), &info, DIB_RGB_COLORS);
  }
  SetMegapixels(state);
  DeleteObject(bitmap);
  DeleteDC(dc);
  SetDisplayModel(DisplayModel{});
}

void BM_SetDIBits_Bands_To32Bit(benchmark::State& s) { RunBands(s, DisplayModel::Rgb32()); }
void BM_SetDIBits_Bands_To16Bit(benchmark::State& s) { RunBands(s, DisplayModel::Rgb16()); }

// The same source bytes copied band by band into a picture-sized buffer.
void BM_SetDIBits_Bands_PlainMemcpy(benchmark::State& state) {
  std::vector<std::uint8_t> band(static_cast<std::size_t>(kStride) * kBand, 1);
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(kStride) * kH);
  for (auto _ : state) {
    for (int row = 0; row + kBand <= kH; row += kBand)
      std::memcpy(picture.data() + static_cast<std::size_t>(row) * kStride, band.data(), band.size());
    benchmark::DoNotOptimize(picture.data());
  }
  SetMegapixels(state);
}

BENCHMARK(BM_SetDIBits_Bands_To32Bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetDIBits_Bands_To16Bit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetDIBits_Bands_PlainMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

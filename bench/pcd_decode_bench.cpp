// Photo CD decoding speed in megapixels per second: a 16Base image pack made
// by the tests' writer, decoded for a 3200 x 2400 screen (the decoder alone,
// and LoadPcd into a 32-bit device bitmap as the load thread runs it), with
// Base and 4Base decodes and a 256-colour Base load beside them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "bench/picture_file.h"
#include "document/load_context.h"
#include "document/load_errors.h"
#include "document/loaded_image.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "readers/loaders.h"
#include "readers/pcd_decoder.h"
#include "tests/support/pcd_writer.h"

namespace {

// A photograph-like scene: ramps, ripples and a fine texture, so that every
// residual row carries real corrections.
testing_support::Ycc Scene(double u, double v) {
  const double texture = 6 * std::sin(900 * u * v + 37 * u);
  return {static_cast<int>(40 + 150 * u * v + 30 * std::sin(25 * u) * std::cos(18 * v) + texture),
          static_cast<int>(110 + 70 * u + texture), static_cast<int>(90 + 80 * v - texture)};
}

using Fixture = bench_support::PictureFile;

const Fixture& TheFixture() {
  static const Fixture fixture(testing_support::WritePcd(testing_support::MakeLayeredPcd(Scene, 2).pack));
  return fixture;
}

void SetPixelRate(benchmark::State& state, double pixels) {
  state.counters["megapixels/s"] =
      benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_DecodePhotoCd(benchmark::State& state) {
  const Fixture& fixture = TheFixture();
  const int screenWidth = static_cast<int>(state.range(0));
  const int screenHeight = static_cast<int>(state.range(1));
  BuildYccTables();
  char message[kLoadMessageLength] = "";
  double pixels = 0;
  for (auto _ : state) {
    auto image = DecodePhotoCdData(reinterpret_cast<const BYTE*>(fixture.bytes.data()),
                                   static_cast<DWORD>(fixture.bytes.size()), screenWidth, screenHeight, false, message);
    if (!image) {
      state.SkipWithError(message);
      return;
    }
    pixels = static_cast<double>(image->width) * image->height;
    benchmark::DoNotOptimize(image->pixels);
  }
  SetPixelRate(state, pixels);
}
BENCHMARK(BM_DecodePhotoCd)->Args({1024, 768})->Args({1600, 1200})->Args({3200, 2400})->Unit(benchmark::kMillisecond);

void BM_LoadPcd(benchmark::State& state, const DisplayModel& model) {
  const Fixture& fixture = TheFixture();
  SetDisplayModel(model);
  BuildYccTables();
  LoadContext context;
  InitializeCriticalSection(&context.m_bitmapLock);
  HDC dc = CreateDisplayDC();
  double pixels = 0;
  for (auto _ : state) {
    LoadedImage image(fixture.path);
    context.m_pImage = &image;
    context.m_nRowsDone = 0;
    if (!LoadPcd(fixture.path.c_str(), &context, dc)) {
      state.SkipWithError(LoadMessageBuffer());
      break;
    }
    pixels = static_cast<double>(image.m_nWidth) * image.m_nHeight;
  }
  DeleteDC(dc);
  DeleteCriticalSection(&context.m_bitmapLock);
  SetPixelRate(state, pixels);
}
BENCHMARK_CAPTURE(BM_LoadPcd, 16Base_32bit, DisplayModel::Rgb32(3200, 2400))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadPcd, Base_256colours, DisplayModel::Palette8(1024, 768))->Unit(benchmark::kMillisecond);

}  // namespace

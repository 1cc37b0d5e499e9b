// LoadJpeg against a bare libjpeg loop with the same settings, on a
// 24-megapixel photograph-like picture: into a 32-bit device bitmap, and
// quantised to 256 colours for a palette display. The loader's overhead is
// the ratio of each pair (target: at most 1.05). The device bitmap's own
// cost (a fresh bitmap filled in bands) is measured alone beside them, and
// the same picture with a restart marker every MCU row, which the loader
// decodes in strips on every core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include "bench/picture_file.h"
#include "document/load_context.h"
#include "document/loaded_image.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "readers/jpeg_reader.h"
#include "tests/support/jpeg_writer.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The picture, compressed once, as bytes and as a file for the loader.
using Fixture = bench_support::PictureFile;

const Fixture& TheFixture() {
  static const Fixture fixture(testing_support::EncodeJpeg(testing_support::PhotoLikePicture(kWidth, kHeight), 90));
  return fixture;
}

const Fixture& TheRestartFixture() {
  testing_support::JpegCoding coding;
  coding.quality = 90;
  coding.restartRows = 1;
  static const Fixture fixture(testing_support::EncodeJpeg(testing_support::PhotoLikePicture(kWidth, kHeight), coding));
  return fixture;
}

// The loader's settings, as the document copies them from the options.
struct Loader {
  explicit Loader(const DisplayModel& model) {
    SetDisplayModel(model);
    context.m_nDctMethod = JDCT_IFAST;
    context.m_nUpsampling = 1;
    context.m_bTwoPassQuantize = TRUE;
    context.m_bDither = FALSE;
    InitializeCriticalSection(&context.m_bitmapLock);
    dc = CreateDisplayDC();
  }
  ~Loader() {
    DeleteDC(dc);
    DeleteCriticalSection(&context.m_bitmapLock);
    SetDisplayModel(DisplayModel{});
  }
  // One full decode as the load thread runs it, into a fresh picture.
  bool Decode(const std::string& path) {
    LoadedImage image(path);
    context.m_pImage = &image;
    context.m_nRowsDone = -1;
    const bool ok = LoadJpeg(path.c_str(), &context, dc) != FALSE;
    benchmark::DoNotOptimize(image.m_nWidth);
    context.m_pImage = nullptr;
    return ok;
  }
  LoadContext context;
  HDC dc = nullptr;
};

// libjpeg alone: the same settings, every row into one buffer.
void DecodeBare(const std::string& bytes, bool quantize, std::vector<JSAMPLE>& row) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = TRUE;
  if (quantize) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 256;
    cinfo.two_pass_quantize = TRUE;
    cinfo.dither_mode = JDITHER_NONE;
  }
  jpeg_start_decompress(&cinfo);
  row.resize(static_cast<std::size_t>(cinfo.output_width) * 3);
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  benchmark::DoNotOptimize(row.data());
}

void RunLoadJpeg(benchmark::State& state, const DisplayModel& model, const Fixture& fixture = TheFixture()) {
  Loader loader(model);
  for (auto _ : state) {
    if (!loader.Decode(fixture.path)) state.SkipWithError("LoadJpeg failed");
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void RunBareLibjpeg(benchmark::State& state, bool quantize) {
  const Fixture& fixture = TheFixture();
  std::vector<JSAMPLE> row;
  for (auto _ : state) DecodeBare(fixture.bytes, quantize, row);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// The two side by side: every iteration runs both, in alternating order,
// and "ratio" is the median of the iterations' loader/bare time ratios, so
// that a busy machine slows both halves of a pair alike.
void RunPair(benchmark::State& state, const DisplayModel& model, bool quantize) {
  const Fixture& fixture = TheFixture();
  Loader loader(model);
  std::vector<JSAMPLE> row;
  std::vector<double> ratios, loaderMs, bareMs;
  for (auto _ : state) {
    const bool loaderFirst = ratios.size() % 2 == 0;
    std::chrono::steady_clock::duration tLoader{}, tBare{};
    for (int half = 0; half < 2; ++half) {
      const auto start = std::chrono::steady_clock::now();
      if ((half == 0) == loaderFirst) {
        if (!loader.Decode(fixture.path)) state.SkipWithError("LoadJpeg failed");
        tLoader = std::chrono::steady_clock::now() - start;
      } else {
        DecodeBare(fixture.bytes, quantize, row);
        tBare = std::chrono::steady_clock::now() - start;
      }
    }
    loaderMs.push_back(Milliseconds(tLoader));
    bareMs.push_back(Milliseconds(tBare));
    ratios.push_back(Milliseconds(tLoader) / Milliseconds(tBare));
  }
  state.counters["ratio"] = Median(ratios);
  state.counters["loader_ms"] = Median(loaderMs);
  state.counters["bare_ms"] = Median(bareMs);
}

// What the true-colour path pays besides decoding: a fresh device bitmap of
// the picture's size filled in 40-row bands through SetDIBits.
void BM_DeviceBitmapBands_Rgb32(benchmark::State& state) {
  SetDisplayModel(DisplayModel::Rgb32());
  HDC dc = CreateDisplayDC();
  const LONG stride = kWidth * 3;
  std::vector<BYTE> band(static_cast<std::size_t>(stride) * 40, 0x80);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  for (auto _ : state) {
    HBITMAP bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
    for (LONG row = 40; row <= kHeight; row += 40)
      SetDIBits(dc, bitmap, static_cast<UINT>(kHeight - row), 40, band.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  SetDisplayModel(DisplayModel{});
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_LoadJpegOverBare_Rgb32(benchmark::State& state) { RunPair(state, DisplayModel::Rgb32(), false); }
void BM_LoadJpegOverBare_Palette8(benchmark::State& state) { RunPair(state, DisplayModel::Palette8(), true); }
void BM_LoadJpeg_Rgb32(benchmark::State& state) { RunLoadJpeg(state, DisplayModel::Rgb32()); }
void BM_LoadJpeg_Rgb32_RestartMarkers(benchmark::State& state) {
  RunLoadJpeg(state, DisplayModel::Rgb32(), TheRestartFixture());
}
void BM_LoadJpeg_Rgb24_RestartMarkers(benchmark::State& state) {
  RunLoadJpeg(state, DisplayModel::Rgb24(), TheRestartFixture());
}
void BM_BareLibjpeg_Rgb(benchmark::State& state) { RunBareLibjpeg(state, false); }
void BM_LoadJpeg_Palette8(benchmark::State& state) { RunLoadJpeg(state, DisplayModel::Palette8()); }
void BM_BareLibjpeg_Quantised256(benchmark::State& state) { RunBareLibjpeg(state, true); }

BENCHMARK(BM_LoadJpegOverBare_Rgb32)->Unit(benchmark::kMillisecond)->MinTime(6.0);
BENCHMARK(BM_LoadJpegOverBare_Palette8)->Unit(benchmark::kMillisecond)->MinTime(6.0);
BENCHMARK(BM_LoadJpeg_Rgb32)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadJpeg_Rgb32_RestartMarkers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadJpeg_Rgb24_RestartMarkers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareLibjpeg_Rgb)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DeviceBitmapBands_Rgb32)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadJpeg_Palette8)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareLibjpeg_Quantised256)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

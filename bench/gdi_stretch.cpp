// Repaint cost of the view's two drawing paths on a 24-megapixel picture
// (6000x4000, 24-bit DIB) into a 1920x1080 window of a 32-bit display, at
// zoom 25 (the whole picture, shrunk) and zoom 300 (a corner, enlarged),
// against QImage::scaled doing the same work, and the plain read of every
// source byte a zoom-25 repaint covers (the memory-bound limit). Qt's
// scaling of big images is itself spread over threads.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/stretch_cache.h"
#include "platform/gdi/surface_dc.h"

namespace {

constexpr int kW = 6000, kH = 4000, kWinW = 1920, kWinH = 1080;
constexpr int kStride = kW * 3;  // a multiple of 4 already

struct Picture {
  BITMAPINFO info{};
  std::vector<std::uint8_t> bits;
  Picture() : bits(static_cast<std::size_t>(kStride) * kH) {
    info.bmiHeader = BITMAPINFOHEADER{40, kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::uint32_t seed = 1;
    for (auto& b : bits) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  }
};

const Picture& ThePicture() {
  static const Picture picture;
  return picture;
}

// The view's stretched-case geometry for the top-left of the picture.
struct Geometry {
  int dw, dh, sw, sh, ySrc;
};
Geometry ViewGeometry(int zoom) {
  Geometry g{};
  g.dw = kWinW * 100 / zoom > kW ? kW * zoom / 100 : kWinW;
  g.dh = kWinH * 100 / zoom > kH ? kH * zoom / 100 : kWinH;
  g.sw = std::max(1, g.dw * 100 / zoom);
  g.sh = std::max(1, g.dh * 100 / zoom);
  g.ySrc = kH - std::min(kWinH * 100 / zoom, kH);
  return g;
}

void RunStretchDIBits(benchmark::State& state, int mode, bool adjust) {
  SetDisplayModel(DisplayModel::Rgb32(kWinW, kWinH));
  const Picture& p = ThePicture();
  const Geometry g = ViewGeometry(static_cast<int>(state.range(0)));
  QImage window = CreateBackingImage(kWinW, kWinH);
  HDC dc = CreateSurfaceDC(&window);
  if (adjust) {
    COLORADJUSTMENT ca;
    GetColorAdjustment(dc, &ca);
    ca.caBrightness = 20;
    ca.caContrast = 10;
    ca.caColorfulness = -10;
    SetColorAdjustment(dc, &ca);
  }
  SetStretchBltMode(dc, mode);
  for (auto _ : state) {
    StretchDIBits(dc, 0, 0, g.dw, g.dh, 0, g.ySrc, g.sw, g.sh, p.bits.data(), &p.info, DIB_RGB_COLORS, SRCCOPY);
    benchmark::DoNotOptimize(window.constBits());
  }
  state.counters["dest_MPix"] = g.dw * g.dh / 1e6;
  DeleteDC(dc);
}

// The source rectangle as a QImage over the same bytes (no copy), rows in
// memory order; the orientation does not change the work.
QImage SourceAsQImage(const Geometry& g) {
  const Picture& p = ThePicture();
  return QImage(p.bits.data(), g.sw, g.sh, kStride, QImage::Format_BGR888);
}

void RunQtScaled(benchmark::State& state, Qt::TransformationMode mode) {
  const Geometry g = ViewGeometry(static_cast<int>(state.range(0)));
  const QImage src = SourceAsQImage(g);
  for (auto _ : state) {
    QImage out = src.scaled(g.dw, g.dh, Qt::IgnoreAspectRatio, mode);
    benchmark::DoNotOptimize(out.constBits());
  }
}

void BM_Stretch_ColorOnColor_MultiThreaded(benchmark::State& s) { RunStretchDIBits(s, COLORONCOLOR, false); }
void BM_Stretch_BlackOnWhite_MultiThreaded(benchmark::State& s) { RunStretchDIBits(s, BLACKONWHITE, false); }
void BM_Stretch_QtFast(benchmark::State& s) { RunQtScaled(s, Qt::FastTransformation); }
void BM_Stretch_Halftone_Adjusted_MultiThreaded(benchmark::State& s) { RunStretchDIBits(s, HALFTONE, true); }
void BM_Stretch_QtSmooth(benchmark::State& s) { RunQtScaled(s, Qt::SmoothTransformation); }

// The same repaints from the picture as a 32-bit device bitmap (how a
// true-colour display holds decoded pictures), through a memory DC; a
// repeated shrink is copied from the one kept with the bitmap.
// Unless `kept`, each stretch is drawn afresh rather than copied from the
// one kept with the bitmap (the first repaint after a change).
void RunStretchBlt(benchmark::State& state, int mode, int brightness = 0, bool kept = true) {
  SetDisplayModel(DisplayModel::Rgb32(kWinW, kWinH));
  const Picture& p = ThePicture();
  const Geometry g = ViewGeometry(static_cast<int>(state.range(0)));
  HDC display = CreateDisplayDC();
  HBITMAP bitmap = CreateCompatibleBitmap(display, kW, kH);
  SetDIBits(display, bitmap, 0, kH, p.bits.data(), &p.info, DIB_RGB_COLORS);
  QImage window = CreateBackingImage(kWinW, kWinH);
  HDC dc = CreateSurfaceDC(&window);
  SetStretchBltMode(dc, mode);
  if (brightness) {
    COLORADJUSTMENT ca;
    GetColorAdjustment(dc, &ca);
    ca.caBrightness = static_cast<SHORT>(brightness);
    SetColorAdjustment(dc, &ca);
  }
  EnableStretchCache(kept);
  for (auto _ : state) {
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP old = SelectObject(mem, bitmap);
    StretchBlt(dc, 0, 0, g.dw, g.dh, mem, 0, 0, g.sw, g.sh, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    benchmark::DoNotOptimize(window.constBits());
  }
  EnableStretchCache(true);
  DeleteDC(dc);
  DeleteObject(bitmap);
  DeleteDC(display);
}

void BM_StretchBlt_DeviceBitmap_ColorOnColor_MultiThreaded(benchmark::State& s) { RunStretchBlt(s, COLORONCOLOR); }
void BM_StretchBlt_DeviceBitmap_Halftone_MultiThreaded(benchmark::State& s) { RunStretchBlt(s, HALFTONE); }
// Zoom 27 is the picture fitted to a maximized view, the view's repaint.
void BM_StretchBlt_DeviceBitmap_BlackOnWhite_MultiThreaded(benchmark::State& s) { RunStretchBlt(s, BLACKONWHITE); }
void BM_StretchBlt_DeviceBitmap_WhiteOnBlack_MultiThreaded(benchmark::State& s) { RunStretchBlt(s, WHITEONBLACK); }
void BM_StretchBlt_DeviceBitmap_BlackOnWhite_Afresh(benchmark::State& s) { RunStretchBlt(s, BLACKONWHITE, 0, false); }
void BM_StretchBlt_DeviceBitmap_WhiteOnBlack_Afresh(benchmark::State& s) { RunStretchBlt(s, WHITEONBLACK, 0, false); }
void BM_StretchBlt_DeviceBitmap_Halftone_Brightness20_MultiThreaded(benchmark::State& s) {
  RunStretchBlt(s, HALFTONE, 20);
}

// Reads every source byte a zoom-25 repaint covers once (the whole picture).
void BM_Stretch_PlainReadOfSource(benchmark::State& state) {
  const Picture& p = ThePicture();
  for (auto _ : state) {
    std::uint64_t sum = 0;
    const auto* words = reinterpret_cast<const std::uint64_t*>(p.bits.data());
    const std::size_t n = p.bits.size() / 8;
    for (std::size_t i = 0; i < n; ++i) sum += words[i];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(p.bits.size()));
}

BENCHMARK(BM_Stretch_ColorOnColor_MultiThreaded)->Arg(25)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Stretch_BlackOnWhite_MultiThreaded)->Arg(25)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Stretch_QtFast)->Arg(25)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Stretch_Halftone_Adjusted_MultiThreaded)->Arg(25)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Stretch_QtSmooth)->Arg(25)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StretchBlt_DeviceBitmap_ColorOnColor_MultiThreaded)
    ->Arg(25)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StretchBlt_DeviceBitmap_Halftone_MultiThreaded)
    ->Arg(25)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StretchBlt_DeviceBitmap_BlackOnWhite_MultiThreaded)->Arg(27)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StretchBlt_DeviceBitmap_WhiteOnBlack_MultiThreaded)->Arg(27)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StretchBlt_DeviceBitmap_BlackOnWhite_Afresh)->Arg(27)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StretchBlt_DeviceBitmap_WhiteOnBlack_Afresh)->Arg(27)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StretchBlt_DeviceBitmap_Halftone_Brightness20_MultiThreaded)
    ->Arg(27)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Stretch_PlainReadOfSource)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

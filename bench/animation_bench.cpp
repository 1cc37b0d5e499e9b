// Animated GIF playing, 1000 x 1000: a frame composed into a 32-bit
// display's picture from the file's bytes and copied to the window, against
// LoadGif's decode of one frame into a device bitmap (the load thread's and the decode tool's path);
// and how late frames come, timed as the views time them (a precise timer
// set for the frame's delay from when the frame before was shown).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <random>
#include <vector>

#include "bench/picture_file.h"
#include "document/load_context.h"
#include "document/load_errors.h"
#include "document/loaded_image.h"
#include "document/picture_player.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface_dc.h"
#include "readers/canvas_pixels.h"
#include "readers/gif_animation.h"
#include "readers/loaders.h"
#include "tests/support/gif_writer.h"

namespace {

constexpr int kSide = 1000;
constexpr int kFrames = 8;
constexpr int kDelayHundredths = 4;

// Noise with runs, as a dithered photograph gives: long and short strings.
std::vector<std::uint8_t> Values(unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> v(std::size_t{kSide} * kSide);
  for (std::size_t i = 0; i < v.size(); i++) v[i] = (i > 0 && gen() % 3 == 0) ? v[i - 1] : gen() % 256;
  return v;
}

const bench_support::PictureFile& Fixture() {
  static const bench_support::PictureFile file([] {
    std::vector<testing_support::GifColor> map;
    for (int i = 0; i < 256; i++) {
      map.push_back(
          {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 3)});
    }
    std::vector<testing_support::GifFrameSpec> frames;
    for (int f = 0; f < kFrames; f++) {
      testing_support::GifFrameSpec spec;
      spec.width = spec.height = kSide;
      spec.values = Values(static_cast<unsigned>(f));
      spec.delay = kDelayHundredths;
      spec.disposal = 1;
      frames.push_back(std::move(spec));
    }
    return testing_support::MakeAnimatedGif(kSide, kSide, map, frames, 0);
  }());
  return file;
}

PictureBytes BytesOf(const std::string& s) {
  return PictureBytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

void BM_AnimationStillDecode(benchmark::State& state) {
  const auto& fixture = Fixture();
  SetDisplayModel(DisplayModel::Rgb32());
  LoadContext context;
  InitializeCriticalSection(&context.m_bitmapLock);
  HDC dc = CreateDisplayDC();
  for (auto _ : state) {
    LoadedImage image(fixture.path);
    context.m_pImage = &image;
    context.m_nRowsDone = 0;
    if (!LoadGif(fixture.path.c_str(), &context, dc)) {
      state.SkipWithError(LoadMessageBuffer());
      break;
    }
  }
  DeleteDC(dc);
  DeleteCriticalSection(&context.m_bitmapLock);
  SetDisplayModel(DisplayModel{});
}
BENCHMARK(BM_AnimationStillDecode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A frame as the view shows it: the player composes it into the picture's
// device bitmap, and the repaint copies that onto the window's backing.
void BM_AnimationFrameShown(benchmark::State& state) {
  const auto& fixture = Fixture();
  SetDisplayModel(DisplayModel::Rgb32());
  LoadContext context;
  InitializeCriticalSection(&context.m_bitmapLock);
  HDC dc = CreateDisplayDC();
  LoadedImage image(fixture.path);
  context.m_pImage = &image;
  if (!LoadGif(fixture.path.c_str(), &context, dc)) state.SkipWithError(LoadMessageBuffer());
  image.m_nState = kImageLoaded;
  DWORD now = 0;
  std::unique_ptr<PicturePlayer> player = PicturePlayer::Open(&image, now);
  if (!player) state.SkipWithError("the fixture does not play");
  QImage window = CreateBackingImage(kSide, kSide);
  HDC surface = CreateSurfaceDC(&window);
  HDC memory = CreateCompatibleDC(surface);
  HBITMAP previous = SelectObject(memory, image.m_hBitmap);
  for (auto _ : state) {
    if (!player) break;
    now += static_cast<DWORD>(player->MillisecondsToNext(now));
    if (!player->Advance(now)) {
      state.SkipWithError(player->Warning().c_str());
      break;
    }
    BitBlt(surface, 0, 0, kSide, kSide, memory, 0, 0, SRCCOPY);
  }
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteDC(surface);
  player.reset();
  image.Release();
  DeleteDC(dc);
  DeleteCriticalSection(&context.m_bitmapLock);
  SetDisplayModel(DisplayModel{});
}
BENCHMARK(BM_AnimationFrameShown)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Each iteration plays 50 frames; the counters are the 99th percentile and
// the worst of how late a frame was shown, in milliseconds.
void BM_AnimationFrameJitter(benchmark::State& state) {
  int argc = 1;
  char name[] = "miravel-bench";
  char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  const auto& fixture = Fixture();
  std::vector<std::uint8_t> pixels(std::size_t{kSide} * kSide * 4);
  const FrameCanvas canvas{pixels.data(), kSide * 4, 4, kSide, kSide};
  TrueColorPixels device(true, 4);
  std::unique_ptr<FrameSource> source = OpenGifAnimation(BytesOf(fixture.bytes));
  std::vector<double> late;
  QElapsedTimer clock;
  clock.start();
  for (auto _ : state) {
    qint64 shownAt = clock.elapsed();
    for (int f = 0; f < 50; f++) {
      const qint64 due = shownAt + source->DelayMilliseconds();
      QEventLoop loop;
      QTimer timer;
      timer.setTimerType(Qt::PreciseTimer);
      timer.setSingleShot(true);
      QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
      timer.start(static_cast<int>(std::max<qint64>(1, due - clock.elapsed())));
      loop.exec();
      source->ShowNext(canvas, device);
      shownAt = clock.elapsed();
      late.push_back(static_cast<double>(shownAt - due));
    }
  }
  std::sort(late.begin(), late.end());
  if (!late.empty()) {
    state.counters["p99_late_ms"] = late[std::min(late.size() - 1, late.size() * 99 / 100)];
    state.counters["worst_late_ms"] = late.back();
  }
}
BENCHMARK(BM_AnimationFrameJitter)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

// The picture view on a 24-megapixel JPEG (6000 x 4000) on Qt's offscreen
// platform, 32-bit display (MIRAVEL_DISPLAY=24 or 16 chooses another, as for
// the viewer):
//  - BM_View_OpenAndShow: OpenDocumentFile with the real main frame and its
//    200 ms tick; next to the decode alone (LoadJpeg as the load thread
//    calls it, same run): when a twentieth of the rows had arrived, when the
//    first band was painted, when the whole picture was painted. Targets:
//    the first band at the first tick after a twentieth arrived; the whole
//    picture by decode + one tick + one full repaint.
//  - BM_View_Repaint/<mode>: one repaint (erase and OnDraw) of a view of
//    1920 x 1080 showing the fitted picture, per rendering mode, next to Qt
//    scaling the same picture to the same size in the same run (fast for
//    modes 0..2, smooth for half tone). Target: ratio_to_qt at most 1.0.
//    A repeated repaint copies the stretch kept with the bitmap;
//    uncached_ms is the first one after a change, drawn afresh.
//  - BM_View_RepaintAfterZoom/<mode>: the first repaint after a zoom change
//    (the zoom steps through more values than stretches are kept, so none
//    is there to copy), next to Qt drawing the same area from the same
//    bitmap, with QImage::scaled and with QPainter::drawImage, fast and
//    smooth. The mode's own Qt figure is the faster of the two with the
//    transformation that fits it: fast for colour on colour, which drops
//    pixels; smooth for half tone and for black on white and white on black,
//    which read every source pixel. Target: ratio_to_qt at most 1.0.
//  - BM_View_RotateRight: the Rotate Right command on the loaded picture
//    and the repaint of the view that follows it, together (turn_ms the
//    command alone). Target: at most 150 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/miravel_app.h"
#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "platform/gdi/stretch_cache.h"
#include "platform/gdi/surface_dc.h"
#include "platform/ui/doc_template.h"
#include "readers/jpeg_reader.h"
#include "res/register_resources.h"
#include "res/resource.h"
#include "tests/support/jpeg_writer.h"
#include "view/main_frame.h"
#include "view/miravel_view.h"

struct CMiravelViewTestAccess {
  static LONG& Zoom(CMiravelView* v) { return v->m_nZoom; }
  static LONG& RenderMode(CMiravelView* v) { return v->m_nRenderMode; }
  static SHORT& Brightness(CMiravelView* v) { return v->m_nBrightness; }
  static LONG RowsShown(CMiravelView* v) { return v->m_nRowsShown; }
  static BOOL LayoutDone(CMiravelView* v) { return v->m_bLayoutDone; }
  static BOOL Erase(CMiravelView* v, CDC* dc) { return v->OnEraseBkgnd(dc); }
};

namespace {

using Access = CMiravelViewTestAccess;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

double MsSince(Clock::time_point start, Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t - start).count();
}

// When the view painted what, for the open benchmark.
struct PaintLog {
  bool active = false;
  Clock::time_point twentieth{};  // a twentieth of the rows had arrived
  std::thread watcher;            // notes that moment; joined before the load can end
  Clock::time_point firstBand{};
  Clock::time_point whole{};
  bool haveFirstBand = false;
  bool haveWhole = false;
};
PaintLog g_log;

// The program's view, with the times of its paints noted.
class TimedView : public CMiravelView {
 public:
  // The watcher starts with the first request; the context it reads lives
  // until the posted end of the load is handled, after the watcher is joined.
  void OnInitialUpdate() override {
    if (g_log.active && GetDocument()->m_bLoading) {
      const LoadContext* context = GetDocument()->m_pContext;
      g_log.watcher = std::thread([context] {
        while (context->m_nRowsDone < kHeight / 20) std::this_thread::sleep_for(std::chrono::microseconds(50));
        g_log.twentieth = Clock::now();
      });
    }
    CMiravelView::OnInitialUpdate();
  }

  void OnDraw(CDC* pDC) override {
    CMiravelView::OnDraw(pDC);
    if (!g_log.active) return;
    CMiravelDoc* doc = GetDocument();
    const bool pictureShown =
        Access::LayoutDone(this) && doc->m_pImage->m_bHasPixels && (!doc->m_bLoading || Access::RowsShown(this) != 0);
    if (!pictureShown) return;
    const Clock::time_point now = Clock::now();
    if (!g_log.haveFirstBand) {
      g_log.firstBand = now;
      g_log.haveFirstBand = true;
    }
    CRect box;
    pDC->GetClipBox(&box);
    const LONG bottom = kHeight * Access::Zoom(this) / 100;
    if (!doc->m_bLoading && box.bottom >= bottom && !g_log.haveWhole) {
      g_log.whole = now;
      g_log.haveWhole = true;
    }
  }
};

void Pump(int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One application with its main frame for the whole run, in a temporary home.
struct Environment {
  Environment() {
    root = std::filesystem::temp_directory_path() / ("miravel-view-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QCoreApplication::instance()) qtApp = std::make_unique<QApplication>(argc, argv);
    const char* display = std::getenv("MIRAVEL_DISPLAY");
    SetDisplayModel(ApplyDisplaySetting(DisplayModel::Rgb32(2560, 1600), display ? display : ""));
    RegisterResources();
    app = std::make_unique<CMiravelApp>();
    frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) std::abort();
    app->m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 2200, 1500, FALSE);
    frame->ShowWindow(SW_SHOWNORMAL);
    app->AddDocTemplate(new CMultiDocTemplate(IDR_MIRAVELTYPE, RUNTIME_CLASS(CMiravelDoc), RUNTIME_CLASS(CMDIChildWnd),
                                              RUNTIME_CLASS(TimedView)));
    path = (root / "picture.jpg").string();
    const std::string bytes = testing_support::EncodeJpeg(testing_support::PhotoLikePicture(kWidth, kHeight), 90);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Pump(50);
  }
  ~Environment() { std::filesystem::remove_all(root); }

  int argc = 1;
  char arg0[16] = "miravel-bench";
  char* argv[2] = {arg0, nullptr};
  std::filesystem::path root;
  std::string path;
  std::unique_ptr<QApplication> qtApp;
  std::unique_ptr<CMiravelApp> app;
  CMainFrame* frame = nullptr;  // deletes itself with its window
};

Environment& Env() {
  static Environment* env = new Environment;  // lives to the end of the run
  return *env;
}

// LoadJpeg as the load thread calls it, on the test's thread.
double DecodeAloneMs(const std::string& path) {
  LoadedImage image(path);
  LoadContext context;
  const AppOptions& options = Env().app->m_options;
  context.m_nDctMethod = options.m_nDctMethod;
  context.m_nUpsampling = options.m_nUpsampling;
  context.m_bTwoPassQuantize = options.m_bTwoPassQuantize;
  context.m_bDither = options.m_bDither;
  context.m_nRowsDone = -1;
  context.m_pImage = &image;
  InitializeCriticalSection(&context.m_bitmapLock);
  HDC dc = CreateDisplayDC();
  const Clock::time_point start = Clock::now();
  if (!LoadJpeg(path.c_str(), &context, dc)) std::abort();
  const double ms = MsSince(start, Clock::now());
  DeleteDC(dc);
  image.Release();
  DeleteCriticalSection(&context.m_bitmapLock);
  return ms;
}

// One full repaint of the view's client area, as the window would run it;
// `eraseMs` receives the part the background took.
double RepaintMs(CMiravelView* view, QImage& surface, double* eraseMs = nullptr) {
  HDC dc = CreateSurfaceDC(&surface);
  const Clock::time_point start = Clock::now();
  Clock::time_point erased;
  {
    CDC cdc(dc);
    Access::Erase(view, &cdc);
    erased = Clock::now();
    view->OnDraw(&cdc);
  }
  const double ms = MsSince(start, Clock::now());
  if (eraseMs) *eraseMs = MsSince(start, erased);
  DeleteDC(dc);
  return ms;
}

// One timed repaint of the benchmark's iteration: its milliseconds, with
// the erase's part added to `erase`.
double TimedRepaint(benchmark::State& state, CMiravelView* view, QImage& surface, double& erase) {
  double eraseMs = 0;
  const double ms = RepaintMs(view, surface, &eraseMs);
  erase += eraseMs;
  state.SetIterationTime(ms / 1000.0);
  benchmark::DoNotOptimize(surface.constBits());
  return ms;
}

void BM_View_OpenAndShow(benchmark::State& state) {
  Environment& env = Env();
  double decode = 0, twentieth = 0, firstBand = 0, whole = 0, repaint = 0;
  for (auto _ : state) {
    decode = DecodeAloneMs(env.path);
    g_log = PaintLog{};
    g_log.active = true;
    const Clock::time_point start = Clock::now();
    auto* doc = static_cast<CMiravelDoc*>(env.app->OpenDocumentFile(env.path.c_str()));
    if (!doc) std::abort();
    g_log.watcher.join();
    while (!g_log.haveWhole) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      if (MsSince(start, Clock::now()) > 60000) std::abort();
    }
    g_log.active = false;
    twentieth = MsSince(start, g_log.twentieth);
    firstBand = MsSince(start, g_log.firstBand);
    whole = MsSince(start, g_log.whole);
    state.SetIterationTime(whole / 1000.0);

    CMiravelView* view = static_cast<CMiravelView*>(doc->GetViews().front());
    CRect client;
    view->GetClientRect(&client);
    QImage surface = CreateBackingImage(client.Width(), client.Height());
    repaint = RepaintMs(view, surface);
    doc->OnCloseDocument();
    Pump(20);
  }
  state.counters["decode_ms"] = decode;
  state.counters["twentieth_arrived_ms"] = twentieth;
  state.counters["first_band_painted_ms"] = firstBand;
  state.counters["first_band_after_twentieth_ms"] = firstBand - twentieth;
  state.counters["whole_painted_ms"] = whole;
  state.counters["full_repaint_ms"] = repaint;
  state.counters["whole_target_ms"] = decode + 200 + repaint;
}

// A loaded view whose client area is about 1920 x 1080.
CMiravelView* LoadedView() {
  static CMiravelView* view = [] {
    Environment& env = Env();
    auto* doc = static_cast<CMiravelDoc*>(env.app->OpenDocumentFile(env.path.c_str()));
    if (!doc) std::abort();
    while (doc->m_bLoading) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return static_cast<CMiravelView*>(doc->GetViews().front());
  }();
  return view;
}

// Qt scaling the picture as the view holds it (the device bitmap) to the
// size the view draws it at.
double QtScaledMs(const QImage& picture, int zoom, Qt::TransformationMode mode) {
  const Clock::time_point start = Clock::now();
  QImage out = picture.scaled(kWidth * zoom / 100, kHeight * zoom / 100, Qt::IgnoreAspectRatio, mode);
  benchmark::DoNotOptimize(out.constBits());
  return MsSince(start, Clock::now());
}

// Puts the loaded view in a rendering mode (half tone with an adjustment,
// whose tables it then applies); returns the bitmap the view draws from.
const QImage* SetRenderMode(CMiravelView* view, LONG mode) {
  Access::RenderMode(view) = mode;
  Access::Brightness(view) = mode == kRenderHalfTone ? 20 : 0;
  return DeviceBitmapImage(view->GetDocument()->m_pImage->m_hBitmap);
}

void BM_View_Repaint(benchmark::State& state) {
  CMiravelView* view = LoadedView();
  // The zoom at which the picture fits a maximized 1920 x 1080 view.
  const int zoom = kViewHeight * 100 / kHeight;
  const LONG mode = static_cast<LONG>(state.range(0));
  Access::Zoom(view) = zoom;
  const QImage* picture = SetRenderMode(view, mode);
  const Qt::TransformationMode qtMode = mode == 3 ? Qt::SmoothTransformation : Qt::FastTransformation;
  QImage surface = CreateBackingImage(kViewWidth, kViewHeight);
  double ours = 0, erase = 0, uncached = 0, qt = 0, qtSmooth = 0;
  for (auto _ : state) {
    // The first repaint after the picture, zoom or mode changed (nothing
    // kept to copy from), next to the repeated one the target is about.
    EnableStretchCache(false);
    uncached += RepaintMs(view, surface);
    EnableStretchCache(true);
    ours += TimedRepaint(state, view, surface, erase);
    qt += QtScaledMs(*picture, zoom, qtMode);
    qtSmooth += mode == 3 ? 0 : QtScaledMs(*picture, zoom, Qt::SmoothTransformation);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["zoom"] = zoom;
  state.counters["erase_ms"] = erase / n;
  state.counters["uncached_ms"] = uncached / n;
  state.counters["qt_ms"] = qt / n;
  state.counters["ratio_to_qt"] = ours / qt;
  // Black on white and white on black combine every source pixel, as Qt's
  // smooth scaling reads every one; its ratio puts their cost in proportion.
  if (mode != 3) state.counters["ratio_to_qt_smooth"] = ours / qtSmooth;
}

// Qt drawing the picture into a surface of the view's size, scaled to the
// size the view draws it at.
double QtDrawnMs(const QImage& picture, QImage& surface, int zoom, bool smooth) {
  const Clock::time_point start = Clock::now();
  {
    QPainter painter(&surface);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawImage(QRect(0, 0, kWidth * zoom / 100, kHeight * zoom / 100), picture);
  }
  benchmark::DoNotOptimize(surface.constBits());
  return MsSince(start, Clock::now());
}

void BM_View_RepaintAfterZoom(benchmark::State& state) {
  CMiravelView* view = LoadedView();
  const int fitted = kViewHeight * 100 / kHeight;
  const LONG mode = static_cast<LONG>(state.range(0));
  const QImage* picture = SetRenderMode(view, mode);
  QImage surface = CreateBackingImage(kViewWidth, kViewHeight);
  QImage qtSurface = CreateBackingImage(kViewWidth, kViewHeight);
  constexpr int kZooms = 4;  // more than the stretches kept with a bitmap
  int step = 0;
  double ours = 0, erase = 0, fastScaled = 0, fastDrawn = 0, smoothScaled = 0, smoothDrawn = 0;
  for (auto _ : state) {
    const int zoom = fitted - step++ % kZooms;
    Access::Zoom(view) = zoom;
    ours += TimedRepaint(state, view, surface, erase);
    fastScaled += QtScaledMs(*picture, zoom, Qt::FastTransformation);
    fastDrawn += QtDrawnMs(*picture, qtSurface, zoom, false);
    smoothScaled += QtScaledMs(*picture, zoom, Qt::SmoothTransformation);
    smoothDrawn += QtDrawnMs(*picture, qtSurface, zoom, true);
  }
  Access::Zoom(view) = fitted;
  const double n = static_cast<double>(state.iterations());
  const double fast = std::min(fastScaled, fastDrawn);
  const double smooth = std::min(smoothScaled, smoothDrawn);
  state.counters["first_repaint_ms"] = ours / n;
  state.counters["erase_ms"] = erase / n;
  state.counters["qt_fast_scaled_ms"] = fastScaled / n;
  state.counters["qt_fast_drawn_ms"] = fastDrawn / n;
  state.counters["qt_smooth_scaled_ms"] = smoothScaled / n;
  state.counters["qt_smooth_drawn_ms"] = smoothDrawn / n;
  state.counters["ratio_to_qt"] = ours / (mode == kRenderColorOnColor ? fast : smooth);
  if (mode != kRenderColorOnColor) state.counters["ratio_to_qt_fast"] = ours / fast;
}

void BM_View_RotateRight(benchmark::State& state) {
  CMiravelView* view = LoadedView();
  Access::Zoom(view) = kViewHeight * 100 / kHeight;
  Access::RenderMode(view) = kRenderColorOnColor;
  Access::Brightness(view) = 0;
  double turn = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!view->OnCmdMsg(ID_VIEW_ROTATE_RIGHT, nullptr)) std::abort();
    turn += MsSince(start, Clock::now());
    CRect client;
    view->GetClientRect(&client);
    QImage surface = CreateBackingImage(client.Width(), client.Height());
    RepaintMs(view, surface);
    state.SetIterationTime(MsSince(start, Clock::now()) / 1000.0);
  }
  state.counters["turn_ms"] = turn / static_cast<double>(state.iterations());
}

BENCHMARK(BM_View_OpenAndShow)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_View_Repaint)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_View_RepaintAfterZoom)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
// Whole turns, so that the picture is as it was for what runs after.
BENCHMARK(BM_View_RotateRight)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

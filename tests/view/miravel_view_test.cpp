// The picture view on Qt's offscreen platform: fitting the frame, the two
// drawing paths, the waiting text, progressive display, failure, a second
// window, the bitmap lock and the palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "document/bitmap_sink.h"
#include "platform/ui/window_impl.h"
#include "tests/support/thread_state.h"
#include "tests/view/view_test_util.h"
#include "view/miravel_view_geometry.h"

#if defined(__SANITIZE_THREAD__)
// From ThreadSanitizer's runtime: accesses to the range are not reported.
extern "C" void AnnotateBenignRaceSized(const char* file, int line, const volatile void* address, unsigned long size,
                                        const char* description);
#endif

namespace {

using namespace view_test;
using testing_support::PhotoLikePicture;

// The child frame's top-left in the MDI area's coordinates.
CPoint FramePositionInMdiArea(CMainFrame* mainFrame, CFrameWnd* child) {
  CRect frameRect;
  child->GetWindowRect(&frameRect);
  CPoint origin(0, 0);
  mainFrame->ClientToScreen(&origin);
  return CPoint(frameRect.left - origin.x, frameRect.top - origin.y - mainFrame->GetToolBarHeight());
}

// Top half red, bottom half blue: shows whether a drawing path keeps the
// picture upright.
testing_support::RawPicture RedOverBlue(int width, int height) {
  testing_support::RawPicture p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool top = y < height / 2;
      p.pixels.insert(p.pixels.end(),
                      {static_cast<std::uint8_t>(top ? 220 : 20), 20, static_cast<std::uint8_t>(top ? 20 : 220)});
    }
  }
  return p;
}

bool Reddish(std::uint32_t c) { return (c >> 16 & 0xFF) > 150 && (c & 0xFF) < 100; }
bool Bluish(std::uint32_t c) { return (c & 0xFF) > 150 && (c >> 16 & 0xFF) < 100; }

// Repaints of one band at a time, shrunk and enlarged, in every mode.
void ExpectUprightInPartialRepaints(CMiravelView* view) {
  for (LONG zoom : {50, 100, 200}) {
    for (LONG mode = 0; mode <= 3; ++mode) {
      Access::Zoom(view) = zoom;
      Access::RenderMode(view) = mode;
      const LONG h = 64 * zoom / 100;
      const LONG w = 80 * zoom / 100;
      // Where the picture stands: centred in a frame as small as it goes.
      view->SetScrollSizes(MM_TEXT, CSize(w, h));
      const CPoint at = Access::PictureOrigin(view);
      const RECT upper{at.x, at.y, at.x + w, at.y + h / 2 - 2};
      const RECT lower{at.x, at.y + h / 2 + 2, at.x + w, at.y + h};
      const QImage top = Render(view, &upper);
      const QImage bottom = Render(view, &lower);
      EXPECT_TRUE(Reddish(ColorAt(top, at.x + w / 2, at.y + h / 4))) << "zoom " << zoom << " mode " << mode;
      EXPECT_TRUE(Bluish(ColorAt(bottom, at.x + w / 2, at.y + 3 * h / 4))) << "zoom " << zoom << " mode " << mode;
    }
  }
}

// The erase leaves the picture's part to OnDraw: every repaint, shrunk,
// direct or enlarged, whole or partial, with the picture smaller than the
// clip box or the box past it, shows what it showed over a box all black.
void ExpectTheEraseLeavesOnlyWhatThePictureCovers(CMiravelView* view, std::initializer_list<LONG> zooms) {
  CRect client;
  view->GetClientRect(&client);
  const RECT clips[] = {client, {7, 5, 50, 40}, {30, 20, 400, 300}, {250, 200, 300, 260}};
  for (LONG zoom : zooms) {
    for (LONG mode = 0; mode <= 3; ++mode) {
      Access::Zoom(view) = zoom;
      Access::RenderMode(view) = mode;
      for (const RECT& clip : clips) {
        EXPECT_EQ(Render(view, &clip), Render(view, &clip, true))
            << "zoom " << zoom << " mode " << mode << " clip " << clip.left << "," << clip.top;
      }
    }
  }
}

// How many pixels the view draws otherwise than its picture's device
// bitmap holds them (all of them when there is no bitmap).
int PixelsNotFromTheBitmap(CMiravelView* view, const LoadedImage* picture) {
  const QImage shown = Render(view);
  const QImage* bitmap = DeviceBitmapImage(picture->m_hBitmap);
  if (!bitmap) return picture->m_nWidth * picture->m_nHeight;
  int differing = 0;
  for (int y = 0; y < picture->m_nHeight; ++y) {
    for (int x = 0; x < picture->m_nWidth; ++x) differing += ColorAt(shown, x, y) != ColorAt(*bitmap, x, y);
  }
  return differing;
}

class ViewTest : public ViewFixture {};

TEST_F(ViewTest, SmallerPictureIsShownAtOneHundredInAFrameThatWrapsItCentred) {
  // 200 x 150 pixels of gradients and grain.
  CMiravelDoc* doc = Open(WriteJpeg("small.jpg", PhotoLikePicture(200, 150)));
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  // The initial update waited for the size and fitted the frame at once.
  EXPECT_TRUE(Access::LayoutDone(view));
  EXPECT_EQ(Access::Zoom(view), 100);
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(client.Width(), 200);
  EXPECT_EQ(client.Height(), 150);
  EXPECT_EQ(view->GetTotalSize(), CSize(200, 150));

  CFrameWnd* child = view->GetParentFrame();
  CRect childRect;
  child->GetWindowRect(&childRect);
  CRect mainClient;
  m_frame->GetClientRect(&mainClient);
  const CPoint expected = view_geometry::CentredFramePosition(childRect.Size(), mainClient, m_frame->GetToolBarHeight(),
                                                              m_frame->GetStatusBarHeight());
  EXPECT_EQ(FramePositionInMdiArea(m_frame, child), expected);
  EXPECT_TRUE(IsTicking(view));

  ASSERT_TRUE(WaitLoaded(doc));
  EXPECT_FALSE(IsTicking(view));
  EXPECT_EQ(doc->m_pContext, nullptr);

  // Colour on colour at 100: the device bitmap pixel for pixel.
  EXPECT_EQ(PixelsNotFromTheBitmap(view, doc->m_pImage), 0);
  EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ViewTest, ATinyPictureGetsAFrameWithRoomForItsCaptionAndStandsInItsMiddle) {
  for (const CSize size : {CSize(1, 1), CSize(16, 12)}) {
    SCOPED_TRACE(size.cx);
    CMiravelDoc* doc = Open(WriteJpeg("tiny" + std::to_string(size.cx) + ".jpg",
                                      testing_support::SolidPicture(size.cx, size.cy, {250, 250, 250})));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(WaitLoaded(doc));
    CMiravelView* view = ViewOf(doc);
    auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame());
    ASSERT_NE(child, nullptr);
    CRect frame;
    child->GetWindowRect(&frame);
    // The classic platform's smallest captioned window, at the least.
    EXPECT_GE(child->GetMinTrackSize().cx, GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_GE(child->GetMinTrackSize().cy, GetSystemMetrics(SM_CYMINTRACK));
    EXPECT_EQ(frame.Width(), child->GetMinTrackSize().cx);
    // The picture is the only light part of the client area, in its middle.
    const QImage shown = Render(view);
    CRect light(shown.width(), shown.height(), -1, -1);
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        if ((ColorAt(shown, x, y) & 0xFF) < 128) continue;
        light = CRect(std::min<int>(light.left, x), std::min<int>(light.top, y), std::max<int>(light.right, x + 1),
                      std::max<int>(light.bottom, y + 1));
      }
    }
    EXPECT_EQ(light.Size(), size);
    EXPECT_EQ(light.left, (shown.width() - size.cx) / 2);
    EXPECT_EQ(light.top, shown.height() > size.cy ? (shown.height() - size.cy) / 2 : 0);
    doc->OnCloseDocument();
    PumpFor(20);
  }
}

TEST_F(ViewTest, PictureOf4000x3000InAnAreaOf800x600GetsZoom20) {
  // One colour: the size is what matters here.
  const std::string path = WriteJpeg("large.jpg", testing_support::SolidPicture(4000, 3000, {40, 90, 160}));
  // A first window to measure the frame's borders with.
  CMiravelDoc* first = Open(WriteJpeg("probe.jpg", PhotoLikePicture(16, 16)));
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(WaitLoaded(first));
  SetAvailableArea(ViewOf(first), SIZE{800, 600});
  ASSERT_EQ(Access::AvailableSize(ViewOf(first)), CSize(800, 600));
  first->OnCloseDocument();
  PumpFor(20);

  CMiravelDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  ASSERT_TRUE(WaitLoaded(doc));
  EXPECT_EQ(Access::Zoom(view), 20);
  EXPECT_EQ(view->GetTotalSize(), CSize(800, 600));
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(client.Width(), 800);
  EXPECT_EQ(client.Height(), 600);
  // The whole area shows the picture's one colour (no border, no text).
  const QImage shown = Render(view);
  const std::uint32_t corner = ColorAt(shown, 0, 0);
  EXPECT_EQ(ColorAt(shown, 799, 599), corner);
  EXPECT_EQ(ColorAt(shown, 400, 300), corner);
  EXPECT_NEAR(static_cast<int>((corner >> 16) & 0xFF), 40, 3);
  EXPECT_NEAR(static_cast<int>(corner & 0xFF), 160, 3);
}

TEST_F(ViewTest, HalfToneAtOneHundredIsStretchedWithItsAdjustmentTheOtherModesAreDirect) {
  CMiravelDoc* doc = Open(WriteJpeg("modes.jpg", PhotoLikePicture(120, 90)));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(WaitLoaded(doc));
  CMiravelView* view = ViewOf(doc);
  ASSERT_EQ(Access::Zoom(view), 100);
  const QImage* bitmap = DeviceBitmapImage(doc->m_pImage->m_hBitmap);
  ASSERT_NE(bitmap, nullptr);
  Access::Brightness(view) = 60;
  for (LONG mode = 0; mode <= 3; ++mode) {
    Access::RenderMode(view) = mode;
    const QImage shown = Render(view);
    long long brighter = 0;
    int differing = 0;
    for (int y = 0; y < 90; ++y) {
      for (int x = 0; x < 120; ++x) {
        const std::uint32_t s = ColorAt(shown, x, y);
        const std::uint32_t b = ColorAt(*bitmap, x, y);
        differing += s != b;
        brighter += static_cast<int>(s >> 8 & 0xFF) - static_cast<int>(b >> 8 & 0xFF);
      }
    }
    if (mode == 3) {
      EXPECT_GT(differing, 120 * 90 / 2) << "half tone applies the brightness";
      EXPECT_GT(brighter, 0);
    } else {
      EXPECT_EQ(differing, 0) << "mode " << mode << " draws pixel for pixel, unadjusted";
    }
  }
}

TEST_F(ViewTest, PartialRepaintsFromADeviceBitmapKeepThePictureUpright) {
  CMiravelDoc* doc = Open(WriteJpeg("upright.jpg", RedOverBlue(80, 64), 95));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(WaitLoaded(doc));
  ASSERT_NE(doc->m_pImage->m_hBitmap, nullptr);
  ExpectUprightInPartialRepaints(ViewOf(doc));
}

// Whether any pixel is white (the waiting text), and whether every other
// pixel is black (the erased background).
struct TextScan {
  int white = 0;  // white or the light grey edges of the glyphs
  int other = 0;  // neither black nor grey
  int black = 0;
};
TextScan ScanForText(const QImage& image) {
  TextScan scan;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const std::uint32_t c = ColorAt(image, x, y);
      const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
      if (r != g || g != b) {
        ++scan.other;
      } else if (r >= 128) {
        ++scan.white;
      } else if (r == 0) {
        ++scan.black;
      }
    }
  }
  return scan;
}

TEST_F(ViewTest, TheEraseLeavesOnlyWhatThePictureCoversLoadingOrLoaded) {
  // Two of the sink's bands: every row is in once the counter is complete,
  // while the end of the load is not delivered yet.
  CMiravelDoc* doc = Open(WriteJpeg("cover.jpg", PhotoLikePicture(120, 80)));
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  WaitForRowsDone(doc, 80);
  ASSERT_TRUE(doc->m_bLoading);
  ASSERT_EQ(doc->m_pContext->m_nRowsDone, 80);
  Access::RowsShown(view) = 80;
  ExpectTheEraseLeavesOnlyWhatThePictureCovers(view, {50});
  ASSERT_TRUE(WaitLoaded(doc));
  ExpectTheEraseLeavesOnlyWhatThePictureCovers(view, {37, 50, 100, 250});
}

TEST_F(ViewTest, WaitingTextIsDrawnWhileNothingCanBeShownYet) {
  // Large enough that the decode is still running when the window is up;
  // the posted end of the load is not delivered while we do not pump.
  CMiravelDoc* doc = Open(WriteJpeg("wait.jpg", PhotoLikePicture(2000, 1500)));
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  ASSERT_TRUE(doc->m_bLoading);
  ASSERT_EQ(Access::RowsShown(view), 0);
  const QImage shown = Render(view);
  const TextScan scan = ScanForText(shown);
  EXPECT_GT(scan.white, 20) << "the text is white";
  EXPECT_EQ(scan.other, 0) << "on black";
  EXPECT_GT(scan.black, shown.width() * shown.height() * 9 / 10) << "the background is erased black";
  // Centred: the white pixels lie around the middle of the client area.
  long long sumX = 0, sumY = 0;
  int count = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      if ((ColorAt(shown, x, y) & 0xFF) >= 128) sumX += x, sumY += y, ++count;
    }
  }
  ASSERT_GT(count, 0);
  EXPECT_NEAR(static_cast<double>(sumX) / count, shown.width() / 2.0, shown.width() / 10.0);
  EXPECT_NEAR(static_cast<double>(sumY) / count, shown.height() / 2.0, shown.height() / 10.0);

  // Once the picture is in, it replaces the text.
  ASSERT_TRUE(WaitLoaded(doc));
  const QImage loaded = Render(view);
  EXPECT_GT(ScanForText(loaded).other, loaded.width() * loaded.height() / 2) << "the picture, not the text";
}

TEST_F(ViewTest, FailedLoadShowsOneBoxWithPathAndTextNoWaitingTextAndClosesTheWindow) {
  const std::string path = m_home.WriteFile("Broken.jpg", "GIF89a this is not a JPEG file at all");
  // During the box the view repaints; it must show no waiting text then.
  std::vector<MessageBoxRequest> boxes;
  int whileBoxWhite = -1;
  CMiravelView* failing = nullptr;
  MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& box) {
    boxes.push_back(box);
    if (failing) whileBoxWhite = ScanForText(Render(failing)).white;
    return IDOK;
  });
  CMiravelDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  failing = ViewOf(doc);
  const HWND hwnd = failing->GetSafeHwnd();
  EXPECT_TRUE(PumpUntil([&] { return m_app.m_documentList.empty(); }));
  SetMessageBoxHandler(previous);

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, MB_OK);
  const std::string prefix = path + ": ";
  ASSERT_GT(boxes[0].text.size(), prefix.size()) << boxes[0].text;
  EXPECT_EQ(boxes[0].text.substr(0, prefix.size()), prefix) << "the path keeps its case";
  EXPECT_NE(boxes[0].text.find("JPEG"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(whileBoxWhite, 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(ViewTest, AWindowThatGoesWhileItsFailureBoxIsUpIsNotTouchedAfterwards) {
  const std::string path = m_home.WriteFile("broken.jpg", "not a picture");
  CMiravelDoc* doc = nullptr;
  int boxes = 0;
  // The box's own loop may run what closes the document (a request that
  // replaces the current window, say).
  MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest&) {
    ++boxes;
    if (doc) doc->OnCloseDocument();
    return IDOK;
  });
  doc = Open(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return m_app.m_documentList.empty(); }));
  PumpFor(50);
  SetMessageBoxHandler(previous);
  EXPECT_EQ(boxes, 1);
}

// A thread that asks for a lock at once, then holds it until the gate goes.
class LockGate {
 public:
  explicit LockGate(CRITICAL_SECTION* lock)
      : m_thread([this, lock, letGo = m_letGo.get_future()] {
          m_tid = testing_support::CurrentThreadId();
          EnterCriticalSection(lock);
          m_holds = true;
          letGo.wait();
          LeaveCriticalSection(lock);
        }) {}
  ~LockGate() {
    m_letGo.set_value();
    m_thread.join();
  }
  LockGate(const LockGate&) = delete;
  LockGate& operator=(const LockGate&) = delete;
  // Until it waits in the lock's queue (or holds the lock).
  void WaitQueued() const {
    if (!m_holds) testing_support::WaitUntilSleeps(m_tid);
  }
  void WaitHolds() const {
    while (!m_holds) std::this_thread::yield();
  }

 private:
  std::promise<void> m_letGo;
  std::atomic<pid_t> m_tid{0};
  std::atomic<bool> m_holds{false};
  std::thread m_thread;
};

// A document whose load thread waits at its first band until the test lets
// it go: the UI thread holds the bitmap lock from the start.
class HeldDoc : public CMiravelDoc {
 public:
  HeldDoc() { EnterCriticalSection(&m_pContext->m_bitmapLock); }
};

// Opens a picture as a HeldDoc, through a template of its own.
CMiravelDoc* OpenHeld(CWinApp& app, const std::string& path) {
  auto* held = new CMultiDocTemplate(IDR_MIRAVELTYPE, RUNTIME_CLASS(HeldDoc), RUNTIME_CLASS(CMDIChildWnd),
                                     RUNTIME_CLASS(CMiravelView));
  app.AddDocTemplate(held);
  return static_cast<CMiravelDoc*>(held->OpenDocumentFile(path.c_str()));
}

TEST_F(ViewTest, ProgressiveBandsOfATwentiethOnlyForTheActiveView) {
  const std::string path = WriteJpeg("progressive.jpg", PhotoLikePicture(3000, 2000));
  // Ticks come from our hand only: the event loop (and the frame's timer)
  // does not run while the rows arrive. The lock serves in turn; a gate
  // thread queues for it before the holder lets go, so the load thread,
  // when it waits there, writes one hold of rows (at most one band of the
  // sink) between two ticks, however the threads are scheduled. A run where
  // the counter leapt by more than a band all the same (a gate that slept
  // before it asked) shows nothing of the view's pacing: it is made again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    CMiravelDoc* doc = OpenHeld(m_app, path);
    ASSERT_NE(doc, nullptr);
    CMiravelView* view = ViewOf(doc);
    ASSERT_TRUE(Access::LayoutDone(view));
    const LONG height = doc->m_pImage->m_nHeight;
    ASSERT_EQ(height, 2000);
    CRITICAL_SECTION* lock = &doc->m_pContext->m_bitmapLock;
    std::vector<LONG> bands;
    LONG shown = Access::RowsShown(view);
    LONG seen = std::max<LONG>(0, doc->m_pContext->m_nRowsDone);
    bool paced = true;
    std::unique_ptr<LockGate> gate;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (doc->m_pContext->m_nRowsDone < height && std::chrono::steady_clock::now() < giveUp) {
      auto next = std::make_unique<LockGate>(lock);
      next->WaitQueued();
      if (gate) {
        gate.reset();
      } else {
        LeaveCriticalSection(lock);  // held by this thread from the start
      }
      next->WaitHolds();
      gate = std::move(next);
      const LONG rows = doc->m_pContext->m_nRowsDone;
      paced = paced && rows - seen <= BitmapSink::kBandRows;
      seen = std::max(seen, rows);
      view->Tick(nullptr);  // another view is active
      ASSERT_EQ(Access::RowsShown(view), shown);
      view->Tick(view->GetSafeHwnd());
      if (Access::RowsShown(view) != shown) {
        bands.push_back(Access::RowsShown(view) - shown);
        shown = Access::RowsShown(view);
      }
    }
    if (gate) {
      gate.reset();
    } else {
      LeaveCriticalSection(lock);
    }
    ASSERT_EQ(doc->m_pContext->m_nRowsDone, height);
    view->Tick(view->GetSafeHwnd());
    if (Access::RowsShown(view) != shown) bands.push_back(Access::RowsShown(view) - shown);
    ASSERT_TRUE(WaitLoaded(doc));
    EXPECT_FALSE(IsTicking(view));
    if (!paced) {
      doc->OnCloseDocument();
      continue;
    }
    ASSERT_GE(bands.size(), 5u) << "the picture arrived in several bands";
    LONG total = 0;
    for (LONG band : bands) {
      EXPECT_GE(band, height / 20);
      total += band;
    }
    // The last rows, less than a twentieth, wait for the end of the load.
    EXPECT_GT(total, height - height / 20);
    return;
  }
  FAIL() << "no load was paced by the lock";
}

TEST_F(ViewTest, TheWaitingTextIsErasedBesideAPictureSmallerThanTheWindow) {
  const std::string path = WriteJpeg("small in a big window.jpg", PhotoLikePicture(160, 120));
  CMiravelDoc* doc = OpenHeld(m_app, path);
  ASSERT_NE(doc, nullptr);
  // The load goes on at the latest when the test ends, however it ends.
  struct Release {
    CRITICAL_SECTION* lock;
    ~Release() {
      if (lock) LeaveCriticalSection(lock);
    }
  } release{&doc->m_pContext->m_bitmapLock};
  CMiravelView* view = ViewOf(doc);
  // A maximized child: the client area is far larger than the picture, and
  // the text sits in its middle, beside the picture.
  view->GetParentFrame()->ShowWindow(SW_SHOWMAXIMIZED);
  PumpFor(50);
  const QImage& backing = view->GetImpl()->backing;
  ASSERT_GT(backing.width(), 400);
  ASSERT_GT(backing.height(), 300);
  // Pixels of the text (white, and the grey of its edges) beside the picture.
  const auto whiteOutside = [&] {
    int white = 0;
    for (int y = 0; y < backing.height(); ++y) {
      for (int x = y < 120 ? 160 : 0; x < backing.width(); ++x) white += (ColorAt(backing, x, y) & 0x808080) != 0;
    }
    return white;
  };
  ASSERT_GT(whiteOutside(), 20) << "the waiting text is up";
  LeaveCriticalSection(std::exchange(release.lock, nullptr));
  ASSERT_TRUE(WaitLoaded(doc));
  PumpFor(50);
  EXPECT_EQ(whiteOutside(), 0) << "the text is gone beside the picture";
}

TEST_F(ViewTest, WhileAnotherDocumentLoadsTheSizeIsNotAwaitedAndTheFirstTickFitsTheWindow) {
  CMiravelDoc* doc = OpenBehindALoadingOne("second.jpg", PhotoLikePicture(240, 180));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(m_loadingFirst->m_bLoading);
  CMiravelView* view = ViewOf(doc);
  // Had it waited, the size (known within a few milliseconds) would be in.
  EXPECT_FALSE(Access::LayoutDone(view));
  EXPECT_TRUE(IsTicking(view));
  EXPECT_GT(ScanForText(Render(view)).white, 0) << "the waiting text";

  WaitForSize(doc);
  view->Tick(nullptr);  // not the active view: nothing happens
  EXPECT_FALSE(Access::LayoutDone(view));
  view->Tick(view->GetSafeHwnd());
  EXPECT_TRUE(Access::LayoutDone(view));
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(client.Size(), CSize(240, 180));
  EXPECT_EQ(Access::RowsShown(view), 0) << "the fitting tick invalidates no band";
  ASSERT_TRUE(WaitLoaded(doc));
  ASSERT_TRUE(WaitLoaded(m_loadingFirst));
}

TEST_F(ViewTest, AnInactiveWindowThatMissedItsSizeIsFittedWhenItsLoadEnds) {
  CMiravelDoc* first = Open(WriteJpeg("first.jpg", PhotoLikePicture(64, 48)));
  ASSERT_NE(first, nullptr);
  CMiravelDoc* doc = Open(WriteJpeg("late.jpg", PhotoLikePicture(200, 120)));
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  ASSERT_FALSE(Access::LayoutDone(view));
  // The other window is active, so the ticks pass this one by.
  static_cast<CMDIChildWnd*>(ViewOf(first)->GetParentFrame())->MDIActivate();
  ASSERT_NE(m_frame->MDIGetActive(), nullptr);
  ASSERT_EQ(m_frame->MDIGetActive()->GetActiveView(), ViewOf(first));
  ASSERT_TRUE(WaitLoaded(doc));
  EXPECT_TRUE(Access::LayoutDone(view));
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(client.Size(), CSize(200, 120));
  EXPECT_FALSE(IsTicking(view));
  ASSERT_TRUE(WaitLoaded(first));
}

TEST_F(ViewTest, NewWindowIsDisabledWhileLoadingAndASecondWindowIsSizedAtOnceWithoutTicking) {
  CMiravelDoc* doc = Open(WriteJpeg("twice.jpg", PhotoLikePicture(1200, 900)));
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  CCmdUI ui;
  ui.m_nID = ID_WINDOW_NEW;
  ASSERT_TRUE(view->OnCmdMsg(ID_WINDOW_NEW, &ui));
  EXPECT_FALSE(ui.m_bEnabled);
  ASSERT_TRUE(WaitLoaded(doc));
  CCmdUI after;
  after.m_nID = ID_WINDOW_NEW;
  ASSERT_TRUE(view->OnCmdMsg(ID_WINDOW_NEW, &after));
  EXPECT_TRUE(after.m_bEnabled);

  ASSERT_TRUE(m_frame->ExecuteCommand(ID_WINDOW_NEW));
  PumpFor(20);
  ASSERT_EQ(doc->GetViews().size(), 2u);
  CMiravelView* second = ViewOf(doc, 1);
  EXPECT_TRUE(Access::LayoutDone(second));
  EXPECT_EQ(Access::Zoom(second), Access::Zoom(view));
  EXPECT_EQ(second->GetTotalSize(), view->GetTotalSize());
  CRect client;
  second->GetClientRect(&client);
  EXPECT_EQ(client.Size(), view->GetTotalSize());
  EXPECT_FALSE(IsTicking(second));
}

TEST_F(ViewTest, APictureLoadedAheadIsShownByTheWindowOpenedForItAndItsEndReachesTheBarsAtOnce) {
  const auto fullScreenEnabled = [this] {
    CToolBar& bar = m_frame->GetToolBar();
    for (int i = 0; i < bar.GetCount(); ++i) {
      if (bar.GetItemID(i) == ID_VIEW_FULL_SCREEN) return bar.IsButtonEnabled(i) != FALSE;
    }
    return false;
  };
  const std::string path = WriteJpeg("ahead.jpg", PhotoLikePicture(200, 150));
  CMiravelDoc::StartLoadAhead(path);
  CMiravelDoc* doc = Open(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->m_bLoadedAhead);
  CMiravelView* view = ViewOf(doc);
  EXPECT_TRUE(Access::LayoutDone(view));
  EXPECT_EQ(view->GetTotalSize(), CSize(200, 150));
  m_frame->OnIdleUpdateCmdUI();
  EXPECT_FALSE(fullScreenEnabled());
  // No idle update runs here: the end of the load sets the bars itself.
  ASSERT_TRUE(WaitLoaded(doc));
  EXPECT_TRUE(fullScreenEnabled());
  EXPECT_EQ(PixelsNotFromTheBitmap(view, doc->m_pImage), 0);
  EXPECT_TRUE(m_boxes.Boxes().empty());
}

// A load begun before the display was known is begun again when the display
// proved to be another, and stands when it is the one guessed.
TEST_F(ViewTest, APictureLoadedAheadForAnotherDisplayIsLoadedAgainForThisOne) {
  const std::string path = WriteJpeg("guessed.jpg", PhotoLikePicture(200, 150));
  for (const DisplayModel& guessed : {DisplayModel::Rgb24(), DisplayModel()}) {
    SetDisplayModel(guessed);
    CMiravelDoc::StartLoadAhead(path);
    SetDisplayModel(DisplayModel());
    CMiravelDoc::StartLoadAhead(path);
    CMiravelDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->m_bLoadedAhead);
    ASSERT_TRUE(WaitLoaded(doc));
    const QImage* bitmap = DeviceBitmapImage(doc->m_pImage->m_hBitmap);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->format(), QImage::Format_RGB32) << "guessed " << guessed.bitsPerPixel;
    EXPECT_EQ(PixelsNotFromTheBitmap(ViewOf(doc), doc->m_pImage), 0);
    doc->OnCloseDocument();
    PumpFor(20);
  }
  EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ViewTest, DrawingFromADeviceBitmapReleasesTheLockWhenLoadingEndsMeanwhile) {
  // 40 rows: the sink's one band, after which the row counter is complete.
  CMiravelDoc* doc = Open(WriteJpeg("lock.jpg", PhotoLikePicture(64, 40)));
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  // Let the decode finish; its posted end stays queued, so the document is
  // still loading and keeps its context.
  WaitForRowsDone(doc, 40);
  ASSERT_EQ(doc->m_pContext->m_nRowsDone, 40);
  ASSERT_TRUE(doc->m_bLoading);
  ASSERT_NE(doc->m_pImage->m_hBitmap, nullptr);
  Access::RowsShown(view) = 40;
  CRITICAL_SECTION* lock = &doc->m_pContext->m_bitmapLock;

  // A writer holds the lock as the drawing starts, and ends the loading
  // before it lets go. Only the UI thread ends a load in the program; the
  // writer does it here while the drawing reads the flag, on purpose, to
  // reach the interleaving the drawing must survive.
#if defined(__SANITIZE_THREAD__)
  AnnotateBenignRaceSized(__FILE__, __LINE__, &doc->m_bLoading, sizeof doc->m_bLoading,
                          "the test ends the load from another thread");
#endif
  std::promise<void> held;
  std::thread writer([&] {
    EnterCriticalSection(lock);
    held.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    doc->m_bLoading = FALSE;
    LeaveCriticalSection(lock);
  });
  held.get_future().wait();
  const QImage shown = Render(view);
  writer.join();
  EXPECT_EQ(ScanForText(shown).white, 0);

  // Another thread can take the lock now: the drawing left it.
  std::atomic<bool> taken{false};
  std::thread other([&] {
    EnterCriticalSection(lock);
    taken = true;
    LeaveCriticalSection(lock);
  });
  for (int i = 0; i < 5000 && !taken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool leaked = !taken;
  if (leaked) LeaveCriticalSection(lock);  // free the other thread so the test can end
  other.join();
  EXPECT_FALSE(leaked) << "the drawing kept the bitmap lock";
  doc->m_bLoading = TRUE;
  ASSERT_TRUE(WaitLoaded(doc));
}

// An 8-bit palette display: pictures come with their own palettes.
class PaletteViewTest : public ViewFixture {
 protected:
  // The system palette's entries besides the 20 static colours.
  static constexpr int kFreeEntries = 236;

  void SetUp() override {
    SetDisplayModel(DisplayModel::Palette8(1280, 1024));
    ViewFixture::SetUp();
  }
  void TearDown() override {
    ViewFixture::TearDown();
    SetDisplayModel(DisplayModel{});
  }

  // How many of the picture's palette colours the system palette holds.
  static int ColoursInSystemPalette(HPALETTE palette) {
    PALETTEENTRY entries[256];
    const UINT n = GetPaletteEntries(palette, 0, 256, entries);
    std::set<std::uint32_t> system;
    for (QRgb c : SystemPaletteColorTable()) system.insert(c & 0xFFFFFF);
    int found = 0;
    for (UINT i = 0; i < n; ++i) {
      found += system.count(static_cast<std::uint32_t>(entries[i].peRed) << 16 |
                            static_cast<std::uint32_t>(entries[i].peGreen) << 8 | entries[i].peBlue);
    }
    return found;
  }
  static int PaletteSize(HPALETTE palette) {
    PALETTEENTRY entries[256];
    return static_cast<int>(GetPaletteEntries(palette, 0, 256, entries));
  }
};

testing_support::RawPicture Tinted(int width, int height, unsigned seed, int channel) {
  testing_support::RawPicture p = PhotoLikePicture(width, height, seed);
  for (std::size_t i = static_cast<std::size_t>(channel); i < p.pixels.size(); i += 3) p.pixels[i] = 0;
  return p;
}

TEST_F(PaletteViewTest, PartialRepaintsFromDibRowsKeepThePictureUpright) {
  CMiravelDoc* doc = Open(WriteJpeg("upright.jpg", RedOverBlue(80, 64), 95));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(WaitLoaded(doc));
  ASSERT_EQ(doc->m_pImage->m_hBitmap, nullptr);
  ASSERT_NE(doc->m_pImage->m_pBits, nullptr);
  ExpectUprightInPartialRepaints(ViewOf(doc));
}

TEST_F(PaletteViewTest, TheEraseLeavesOnlyWhatThePictureOfDibRowsCovers) {
  CMiravelDoc* doc = Open(WriteJpeg("cover.jpg", PhotoLikePicture(120, 90)));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(WaitLoaded(doc));
  ASSERT_EQ(doc->m_pImage->m_hBitmap, nullptr);
  ExpectTheEraseLeavesOnlyWhatThePictureCovers(ViewOf(doc), {37, 50, 100, 250});
}

TEST_F(PaletteViewTest, TheActiveViewRealisesItsPaletteInTheForeground) {
  // Two pictures with disjoint colours: one without red, one without blue.
  CMiravelDoc* a = Open(WriteJpeg("a.jpg", Tinted(160, 120, 3, 0)));
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(WaitLoaded(a));
  CMiravelDoc* b = Open(WriteJpeg("b.jpg", Tinted(160, 120, 4, 2)));
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(WaitLoaded(b));
  CMiravelView* viewA = ViewOf(a);
  CMiravelView* viewB = ViewOf(b);
  HPALETTE paletteA = a->m_pImage->m_hPalette;
  HPALETTE paletteB = b->m_pImage->m_hPalette;
  ASSERT_NE(paletteA, nullptr);
  ASSERT_NE(paletteB, nullptr);
  ASSERT_GE(PaletteSize(paletteA), kFreeEntries);
  ASSERT_GE(PaletteSize(paletteB), kFreeEntries);

  // Activating a view realises its palette in the foreground: all of it.
  static_cast<CMDIChildWnd*>(viewA->GetParentFrame())->MDIActivate();
  PumpFor(20);
  EXPECT_EQ(ColoursInSystemPalette(paletteA), kFreeEntries);
  // The other view realises in the background: no free entries are left.
  Access::RealizePalette(viewB, viewA->GetSafeHwnd());
  EXPECT_LT(ColoursInSystemPalette(paletteB), kFreeEntries / 2);
  EXPECT_EQ(ColoursInSystemPalette(paletteA), kFreeEntries);

  static_cast<CMDIChildWnd*>(viewB->GetParentFrame())->MDIActivate();
  PumpFor(20);
  EXPECT_EQ(ColoursInSystemPalette(paletteB), kFreeEntries);
}

// A 24-bit display, as X desktops run: device bitmaps and the window's
// image have three-byte pixels.
class ThreeByteViewTest : public ViewFixture {
 protected:
  void SetUp() override {
    SetDisplayModel(DisplayModel::Rgb24(1280, 1024));
    ViewFixture::SetUp();
  }
  void TearDown() override {
    ViewFixture::TearDown();
    SetDisplayModel(DisplayModel{});
  }
};

TEST_F(ThreeByteViewTest, RepaintsShowThePictureUprightAsItsBitmapHoldsItWithTheEraseAround) {
  CMiravelDoc* upright = Open(WriteJpeg("upright.jpg", RedOverBlue(80, 64), 95));
  ASSERT_NE(upright, nullptr);
  ASSERT_TRUE(WaitLoaded(upright));
  const QImage* bitmap = DeviceBitmapImage(upright->m_pImage->m_hBitmap);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->format(), QImage::Format_BGR888);
  ExpectUprightInPartialRepaints(ViewOf(upright));

  CMiravelDoc* doc = Open(WriteJpeg("cover.jpg", PhotoLikePicture(120, 90)));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(WaitLoaded(doc));
  CMiravelView* view = ViewOf(doc);
  ExpectTheEraseLeavesOnlyWhatThePictureCovers(view, {37, 50, 100, 250});
  Access::Zoom(view) = 100;
  for (LONG mode = 0; mode <= 2; ++mode) {
    Access::RenderMode(view) = mode;
    EXPECT_EQ(PixelsNotFromTheBitmap(view, doc->m_pImage), 0) << "mode " << mode;
  }
}

}  // namespace

// Full screen and timed browsing on Qt's offscreen platform, with the tick
// count under the test's control: the cycle modes over open documents, the
// commands' enabled states, stepping with wrap-around, slide shows that
// decode one picture ahead and let go of the ones behind, the ways full
// screen ends, and where the picture lands on the black surface.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <sstream>
#include <vector>

#include "platform/ui/drop.h"
#include "platform/ui/frame_wnd.h"
#include "tests/view/view_test_util.h"

namespace {

using namespace view_test;

// One clear colour per picture, so the surface tells which one it shows.
const std::vector<std::vector<std::uint8_t>> kColours = {
    {220, 30, 30}, {30, 200, 30}, {30, 30, 220}, {220, 220, 30}, {220, 30, 220}};

// 1-based index of the picture shown at the surface's centre; 0 for black
// or no surface.
int ShownPicture() {
  const QImage image = SurfaceImage();
  if (image.isNull()) return 0;
  const std::uint32_t c = ColorAt(image, image.width() / 2, image.height() / 2);
  const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  for (size_t i = 0; i < kColours.size(); ++i) {
    if (std::abs(r - kColours[i][0]) < 40 && std::abs(g - kColours[i][1]) < 40 && std::abs(b - kColours[i][2]) < 40)
      return static_cast<int>(i) + 1;
  }
  return 0;
}

// The bounding box of everything that is not black.
QRect LitArea(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const std::uint32_t c = ColorAt(image, x, y);
      if ((c >> 16 & 0xFF) > 60 || (c >> 8 & 0xFF) > 60 || (c & 0xFF) > 60) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// "1,3" for a slide show whose first and third pictures hold pixels.
std::string PicturesWithPixels(const CMiravelDoc* doc) {
  std::ostringstream out;
  int index = 1;
  for (const LoadedImage* picture : doc->m_imageList) {
    if (picture->m_bHasPixels) out << (out.tellp() > 0 ? "," : "") << index;
    ++index;
  }
  return out.str();
}

void RightClick(CMiravelView* view) { view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, 0); }
void LeftClick(CMiravelView* view) { view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0); }
void Key(CMiravelView* view, char c = 'x') { view->SendMessage(WM_CHAR, static_cast<WPARAM>(c), 1); }

bool Enabled(CMiravelView* view, UINT id) {
  CCmdUI ui;
  ui.m_nID = id;
  EXPECT_TRUE(view->OnCmdMsg(id, &ui));
  return ui.m_bEnabled;
}

void ExpectEnabled(CMiravelView* view, bool fullScreen, bool autoBrowse) {
  EXPECT_EQ(Enabled(view, ID_VIEW_FULL_SCREEN), fullScreen);
  EXPECT_EQ(Enabled(view, ID_VIEW_AUTO_BROWSE), autoBrowse);
}

class FullScreenTest : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    m_waitBase = GetWaitCursorCount();
  }

  void TearDown() override {
    ViewFixture::TearDown();
    EXPECT_EQ(GetWaitCursorCount(), m_waitBase) << "the hourglass outlived the test";
    EXPECT_EQ(GetCapture(), nullptr);
  }

  std::string Picture(int index, int width = 96, int height = 64) {
    return WriteJpeg("picture" + std::to_string(index) + ".jpg",
                     testing_support::SolidPicture(width, height, kColours[index - 1]));
  }

  // Open documents showing pictures 1..count, the first one active.
  std::vector<CMiravelView*> OpenPictures(int count) {
    std::vector<CMiravelView*> views;
    for (int i = 1; i <= count; ++i) {
      CMiravelDoc* doc = Open(Picture(i));
      EXPECT_NE(doc, nullptr);
      if (!doc) return views;
      EXPECT_TRUE(WaitLoaded(doc));
      views.push_back(ViewOf(doc));
    }
    Activate(views.front());
    return views;
  }

  void Activate(CMiravelView* view) {
    m_frame->MDIActivate(view->GetParentFrame());
    PumpFor(10);
  }

  // A slide show of pictures 1..count, dropped on the main window with
  // "Create a slide show from files" and "Add to existing list" on an empty
  // slide list.
  CMiravelDoc* OpenSlideShow(int count) {
    m_app.m_options.m_nDropAction = kDropSlideShow;
    m_app.m_options.m_bAddToList = TRUE;
    m_app.m_slideList.clear();
    std::vector<std::string> paths;
    for (int i = 1; i <= count; ++i) paths.push_back(Picture(i));
    const size_t before = m_app.m_documentList.size();
    m_frame->OnDropFiles(CreateDrop(paths));
    if (m_app.m_documentList.size() != before + 1) return nullptr;
    CMiravelDoc* doc = m_app.m_documentList.back();
    return doc->m_imageList.size() == static_cast<size_t>(count) ? doc : nullptr;
  }

  void Tick() { m_frame->OnTimer(CMainFrame::kTickTimer); }

  // Lets the clock run to `ms` after its start and ticks once.
  void TickAt(DWORD ms) {
    m_clock.Set(kStart + ms);
    Tick();
  }

  static constexpr DWORD kStart = 5000;
  testing_support::ManualClock m_clock{kStart};
  int m_waitBase = 0;
};

TEST_F(FullScreenTest, AutoBrowseCycledOnceEndsWithoutShowingTheFirstAgain) {
  m_app.m_options.m_nCycleMode = kCycleOnce;
  m_app.m_options.m_nBrowseSeconds = 2;
  const auto views = OpenPictures(3);
  ASSERT_EQ(views.size(), 3u);
  CMiravelView* view = views[0];
  ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_AUTO_BROWSE, nullptr));
  EXPECT_EQ(Access::Mode(view), CMiravelView::modeFullScreen);
  EXPECT_TRUE(IsTicking(view));
  EXPECT_EQ(ShownPicture(), 1);

  TickAt(1999);
  EXPECT_EQ(ShownPicture(), 1);
  TickAt(2000);
  EXPECT_EQ(ShownPicture(), 2);
  TickAt(4000);
  EXPECT_EQ(ShownPicture(), 3);
  // Back at the start: nothing is painted, and a posted character ends it.
  TickAt(6000);
  EXPECT_EQ(ShownPicture(), 3);
  EXPECT_TRUE(PumpUntil([&] { return Access::Mode(view) == CMiravelView::modeNormal; }, 5000));
  EXPECT_EQ(Surface(), nullptr);
  EXPECT_FALSE(IsTicking(view));
  EXPECT_FALSE(m_frame->IsZoomed());  // restored as it was
  EXPECT_EQ(m_app.m_documentList.size(), 3u);
}

TEST_F(FullScreenTest, AutoBrowseContinuousOrManualCyclesUntilAClickTakesOver) {
  // "Manually" has no say over Auto-browse: it runs as "continuously".
  for (int mode : {kCycleContinuously, kCycleManually}) {
    SCOPED_TRACE(mode);
    m_app.m_options.m_nCycleMode = mode;
    m_app.m_options.m_nBrowseSeconds = 1;
    m_clock.Set(kStart);
    const auto views = OpenPictures(3);
    ASSERT_EQ(views.size(), 3u);
    CMiravelView* view = views[0];
    ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_AUTO_BROWSE, nullptr));
    std::vector<int> shown{ShownPicture()};
    for (DWORD t = 1000; t <= 4000; t += 1000) {
      TickAt(t);
      shown.push_back(ShownPicture());
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 1, 2}));

    // A click steps once and stops the timer.
    RightClick(view);
    EXPECT_EQ(ShownPicture(), 3);
    EXPECT_EQ(Access::NextAdvance(view), 0u);
    EXPECT_FALSE(IsTicking(view));
    TickAt(9000);
    EXPECT_EQ(ShownPicture(), 3);

    // A key over open documents only ends full screen.
    Key(view);
    EXPECT_EQ(Access::Mode(view), CMiravelView::modeNormal);
    PumpFor(50);
    EXPECT_EQ(m_app.m_documentList.size(), 3u);
    m_app.CloseAllDocuments(TRUE);
    PumpFor(20);
  }
}

TEST_F(FullScreenTest, RightClickStartsManualFullScreenAndTheButtonsStepWithWrapAround) {
  const auto views = OpenPictures(3);
  ASSERT_EQ(views.size(), 3u);
  CMiravelView* view = views[1];
  Activate(view);
  RightClick(view);
  ASSERT_EQ(Access::Mode(view), CMiravelView::modeFullScreen);
  EXPECT_EQ(Access::NextAdvance(view), 0u);
  EXPECT_EQ(GetCapture(), view->m_hWnd);  // every click comes to the view
  EXPECT_TRUE(m_frame->IsZoomed());
  std::vector<int> shown{ShownPicture()};
  for (bool right : {true, true, false, false, false}) {
    right ? RightClick(view) : LeftClick(view);
    shown.push_back(ShownPicture());
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 3, 1, 3, 2, 1}));

  Key(view, '\x1b');
  EXPECT_EQ(Access::Mode(view), CMiravelView::modeNormal);
  EXPECT_EQ(Surface(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(m_frame->IsZoomed());
}

TEST_F(FullScreenTest, OneDocumentStepsOutOfFullScreenAndDisablesAutoBrowse) {
  const auto views = OpenPictures(1);
  ASSERT_EQ(views.size(), 1u);
  CMiravelView* view = views[0];
  ExpectEnabled(view, true, false);
  ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_FULL_SCREEN, nullptr));
  EXPECT_EQ(ShownPicture(), 1);
  RightClick(view);  // a list of one: the step ends full screen
  EXPECT_EQ(Access::Mode(view), CMiravelView::modeNormal);
  EXPECT_EQ(Surface(), nullptr);
}

TEST_F(FullScreenTest, BothCommandsAndTheRightClickWaitWhileADocumentLoads) {
  const auto views = OpenPictures(2);
  ASSERT_EQ(views.size(), 2u);
  CMiravelView* view = views[0];
  ExpectEnabled(view, true, true);
  // The other document stands for one still decoding.
  CMiravelDoc* other = views[1]->GetDocument();
  other->m_bLoading = TRUE;
  ExpectEnabled(view, false, false);
  RightClick(view);
  EXPECT_EQ(Access::Mode(view), CMiravelView::modeNormal);
  other->m_bLoading = FALSE;
}

// The cases of slide shows in manual mode: which pictures hold pixels after
// the start and after each step (once the prefetch has arrived), and which
// picture each step shows.
struct SlideShowCase {
  int pictures;
  std::string steps;                // R right button, L left button
  std::vector<std::string> pixels;  // after the start, then after each step
  std::vector<int> shown;           // likewise
};

class SlideShowTest : public FullScreenTest, public ::testing::WithParamInterface<SlideShowCase> {};

TEST_P(SlideShowTest, DecodesOneAheadAndLetsGoOfTheOnesBehind) {
  const SlideShowCase& c = GetParam();
  m_app.m_options.m_nCycleMode = kCycleManually;
  CMiravelDoc* doc = OpenSlideShow(c.pictures);
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  ASSERT_TRUE(PumpUntil([&] { return Access::Mode(view) == CMiravelView::modeFullScreen; }));
  EXPECT_EQ(Access::BrowseSource(view), CMiravelView::browsePictureList);
  // The hourglass shows while the prefetch is outstanding.
  EXPECT_EQ(GetWaitCursorCount(), m_waitBase + (Access::LoadRequested(view) ? 1 : 0));
  ASSERT_TRUE(PumpUntil([&] { return !Access::LoadRequested(view); }));
  EXPECT_EQ(GetWaitCursorCount(), m_waitBase);
  EXPECT_EQ(PicturesWithPixels(doc), c.pixels[0]);
  EXPECT_EQ(ShownPicture(), c.shown[0]);

  CRITICAL_SECTION* lock = &doc->m_pContext->m_bitmapLock;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    const bool right = c.steps[i] == 'R';
    // Held, the lock keeps the next decode from finishing while we look.
    EnterCriticalSection(lock);
    right ? RightClick(view) : LeftClick(view);
    EXPECT_EQ(ShownPicture(), c.shown[i + 1]);
    if (Access::LoadRequested(view)) {
      EXPECT_NE(doc->m_pContext->m_pImage->m_nState, kImageLoaded);
      EXPECT_EQ(GetWaitCursorCount(), m_waitBase + 1);
      // A click towards the picture being decoded does not move.
      right ? RightClick(view) : LeftClick(view);
      EXPECT_EQ(ShownPicture(), c.shown[i + 1]);
      EXPECT_EQ(GetWaitCursorCount(), m_waitBase + 1);
    }
    LeaveCriticalSection(lock);
    ASSERT_TRUE(PumpUntil([&] { return !Access::LoadRequested(view); }));
    EXPECT_EQ(GetWaitCursorCount(), m_waitBase);
    EXPECT_EQ(PicturesWithPixels(doc), c.pixels[i + 1]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlideShowTest,
    ::testing::Values(
        // Five: the first goes right after it is painted; from 3 to 4, 2 goes and 5 comes.
        SlideShowCase{5, "RRRRRL", {"2", "2,3", "2,3,4", "3,4,5", "1,4,5", "1,2,5", "1,4,5"}, {1, 2, 3, 4, 5, 1, 5}},
        // Two: only the first is ever let go of, at the start.
        SlideShowCase{2, "RRLR", {"2", "1,2", "1,2", "1,2", "1,2"}, {1, 2, 1, 2, 1}},
        // Three: once past the start, each step lets go of the picture just
        // ahead and asks for it again.
        SlideShowCase{3, "RRRRL", {"2", "2,3", "1,2,3", "1,2,3", "1,2,3", "1,2,3"}, {1, 2, 3, 1, 2, 1}}),
    [](const ::testing::TestParamInfo<SlideShowCase>& info) { return "Of" + std::to_string(info.param.pictures); });

TEST_F(FullScreenTest, TimedSlideShowWaitsForItsPrefetchAndCyclesOnceThenCloses) {
  m_app.m_options.m_nCycleMode = kCycleOnce;
  m_app.m_options.m_nBrowseSeconds = 1;
  CMiravelDoc* doc = OpenSlideShow(3);
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  ASSERT_TRUE(PumpUntil([&] { return Access::Mode(view) == CMiravelView::modeFullScreen; }));
  EXPECT_EQ(GetWaitCursorCount(), m_waitBase);  // no hourglass on a timer
  const DWORD start = m_clock.Now() - kStart;
  std::vector<int> shown{ShownPicture()};
  for (DWORD t = start + 1000; t <= start + 2000; t += 1000) {
    // The tick does not step past a picture still being decoded.
    EnterCriticalSection(&doc->m_pContext->m_bitmapLock);
    if (Access::LoadRequested(view)) {
      TickAt(t);
      EXPECT_EQ(ShownPicture(), shown.back());
    }
    LeaveCriticalSection(&doc->m_pContext->m_bitmapLock);
    ASSERT_TRUE(PumpUntil([&] { return !Access::LoadRequested(view); }));
    TickAt(t);
    shown.push_back(ShownPicture());
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(PumpUntil([&] { return !Access::LoadRequested(view); }));
  TickAt(start + 3000);
  EXPECT_EQ(ShownPicture(), 3);
  // The posted character ends full screen and closes the slide show.
  EXPECT_TRUE(PumpUntil([&] { return m_app.m_documentList.empty(); }, 10000));
  EXPECT_EQ(Surface(), nullptr);
}

TEST_F(FullScreenTest, KeyActivationOrRepaintEndsFullScreenAndClosesOnlyASlideShow) {
  enum Ending { kKey, kActivation, kRepaint };
  for (Ending ending : {kKey, kActivation, kRepaint}) {
    for (bool slideShow : {false, true}) {
      SCOPED_TRACE(std::to_string(ending) + (slideShow ? " slide show" : " open documents"));
      const auto views = OpenPictures(2);
      ASSERT_EQ(views.size(), 2u);
      CMiravelView* view = views[0];
      if (slideShow) {
        m_app.m_options.m_nCycleMode = kCycleManually;
        CMiravelDoc* doc = OpenSlideShow(2);
        ASSERT_NE(doc, nullptr);
        view = ViewOf(doc);
        ASSERT_TRUE(PumpUntil([&] { return Access::Mode(view) == CMiravelView::modeFullScreen; }));
      } else {
        Activate(views[1]);
        view = views[1];
        ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_FULL_SCREEN, nullptr));
      }
      switch (ending) {
        case kKey:
          Key(view);
          break;
        case kActivation:
          m_frame->MDIActivate(views[0]->GetParentFrame());
          break;
        case kRepaint:
          Render(view);
          break;
      }
      EXPECT_EQ(Access::Mode(view), CMiravelView::modeNormal);
      EXPECT_EQ(Surface(), nullptr);
      EXPECT_EQ(GetCapture(), nullptr);
      // The two open documents stay; a slide show goes.
      EXPECT_TRUE(PumpUntil([&] { return m_app.m_documentList.size() == 2; }, 10000));
      PumpFor(50);
      EXPECT_EQ(m_app.m_documentList.size(), 2u);
      EXPECT_EQ(GetWaitCursorCount(), m_waitBase);
      m_app.CloseAllDocuments(TRUE);
      PumpFor(20);
    }
  }
}

TEST_F(FullScreenTest, ClosingEverythingInFullScreenLeavesNothingLockedOrWaiting) {
  m_app.m_options.m_nCycleMode = kCycleManually;
  CMiravelDoc* doc = OpenSlideShow(3);
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  ASSERT_TRUE(PumpUntil([&] { return Access::Mode(view) == CMiravelView::modeFullScreen; }));
  ASSERT_TRUE(PumpUntil([&] { return !Access::LoadRequested(view); }));
  EnterCriticalSection(&doc->m_pContext->m_bitmapLock);
  RightClick(view);
  LeaveCriticalSection(&doc->m_pContext->m_bitmapLock);
  ASSERT_EQ(GetWaitCursorCount(), m_waitBase + 1);
  m_app.CloseAllDocuments(TRUE);
  PumpFor(50);
  EXPECT_TRUE(m_app.m_documentList.empty());
  EXPECT_EQ(GetWaitCursorCount(), m_waitBase);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Surface(), nullptr);
  // The main frame's updates are no longer locked: another window may lock.
  const HWND bar = m_frame->GetToolBar().GetSafeHwnd();
  EXPECT_TRUE(LockWindowUpdate(bar));
  LockWindowUpdate(nullptr);
}

TEST_F(FullScreenTest, FailedSlideShowDecodeEndsFullScreenReportsAndCloses) {
  m_app.m_options.m_nCycleMode = kCycleManually;
  const std::string broken = m_home.WriteFile("broken.jpg", "this is no picture");
  m_app.m_slideList = {Picture(1), broken};  // as the slide-show dialog leaves it
  CMiravelDoc* doc = Open("A List");
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return m_app.m_documentList.empty(); }, 10000));
  const auto texts = m_boxes.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(broken + ": ", 0), 0u) << texts[0];
  EXPECT_EQ(Surface(), nullptr);
  EXPECT_FALSE(m_frame->IsZoomed());
}

TEST_F(FullScreenTest, SmallPictureCentredAtOneHundredLargeOneShrunkToFit) {
  CMiravelDoc* small = Open(Picture(1, 96, 64));
  ASSERT_NE(small, nullptr);
  ASSERT_TRUE(WaitLoaded(small));
  CMiravelView* view = ViewOf(small);
  ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_FULL_SCREEN, nullptr));
  QImage image = SurfaceImage();
  ASSERT_FALSE(image.isNull());
  const int w = image.width(), h = image.height();
  EXPECT_EQ(LitArea(image), QRect((w - 96) / 2, (h - 64) / 2, 96, 64));
  EXPECT_EQ(ColorAt(image, 0, 0), 0u);
  Key(view);

  // Wider and taller than the surface, in proportion 3 : 2.
  const int bigW = (w * 2 + 15) / 16 * 16, bigH = bigW * 2 / 3;
  CMiravelDoc* large = Open(Picture(2, bigW, bigH));
  ASSERT_NE(large, nullptr);
  ASSERT_TRUE(WaitLoaded(large));
  view = ViewOf(large);
  const LONG zoomBefore = Access::Zoom(view);
  ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_FULL_SCREEN, nullptr));
  image = SurfaceImage();
  ASSERT_EQ(image.size(), QSize(w, h));
  const QRect lit = LitArea(image);
  EXPECT_TRUE(QRect(0, 0, w, h).contains(lit));
  // It fills the surface one way, keeps its shape, and stands in the middle.
  EXPECT_TRUE(lit.width() >= w - 1 || lit.height() >= h - 1) << lit.width() << "x" << lit.height();
  EXPECT_NEAR(lit.width() * 2.0 / 3.0, lit.height(), 2.0);
  EXPECT_NEAR(lit.center().x(), (w - 1) / 2.0, 1.0);
  EXPECT_NEAR(lit.center().y(), (h - 1) / 2.0, 1.0);
  Key(view);
  EXPECT_EQ(Access::Zoom(view), zoomBefore);  // the window's own zoom is kept
}

// An 8-bit palette display: full screen realises the picture's palette
// before it paints, so colours that are not static ones show true.
class PaletteFullScreenTest : public FullScreenTest {
 protected:
  void SetUp() override {
    SetDisplayModel(DisplayModel::Palette8(1280, 1024));
    FullScreenTest::SetUp();
  }
  void TearDown() override {
    FullScreenTest::TearDown();
    SetDisplayModel(DisplayModel{});
  }
};

TEST_F(PaletteFullScreenTest, EachPictureShowsInItsOwnColours) {
  // A violet and an orange that no static colour comes near; the window
  // opened last has the system palette when full screen starts.
  CMiravelDoc* violet = Open(WriteJpeg("violet.jpg", testing_support::SolidPicture(96, 64, {150, 90, 200}), 95));
  ASSERT_NE(violet, nullptr);
  ASSERT_TRUE(WaitLoaded(violet));
  CMiravelDoc* orange = Open(WriteJpeg("orange.jpg", testing_support::SolidPicture(96, 64, {230, 140, 40}), 95));
  ASSERT_NE(orange, nullptr);
  ASSERT_TRUE(WaitLoaded(orange));
  CMiravelView* view = ViewOf(orange);
  Activate(view);
  ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_FULL_SCREEN, nullptr));
  RightClick(view);  // on to the violet one
  const QImage image = SurfaceImage();
  ASSERT_FALSE(image.isNull());
  const std::uint32_t c = ColorAt(image, image.width() / 2, image.height() / 2);
  EXPECT_NEAR(static_cast<int>(c >> 16 & 0xFF), 150, 12);
  EXPECT_NEAR(static_cast<int>(c >> 8 & 0xFF), 90, 12);
  EXPECT_NEAR(static_cast<int>(c & 0xFF), 200, 12);
  EXPECT_EQ(ColorAt(image, 0, 0), 0u);
  Key(view);
}

}  // namespace

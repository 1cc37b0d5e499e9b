// Zoom on Qt's offscreen platform: the four commands and the history, the
// frame wrapping the zoomed picture, the left button's rubber band (drawn
// inverting on the window outside the paint), One-for-One after a load, and
// scrolling by keys and wheel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/kernel/kernel.h"
#include "tests/view/view_test_util.h"
#include "view/zoom_geometry.h"

namespace {

using namespace view_test;
using testing_support::PhotoLikePicture;

// Each result is cut to a whole number before the next step starts from it: 225 gives 337.5, kept
// as 337, and 337 gives 505.5, kept as 505. Stepping from the untruncated 337.5 would end at 506
// instead.
TEST(ZoomGeometryTest, ZoomInStepsByHalfAgainTruncated) {
  LONG zoom = 100;
  for (LONG expected : {150, 225, 337, 505}) {
    zoom = view_geometry::ZoomedIn(zoom);
    EXPECT_EQ(zoom, expected);
  }
  // Half again of 1 is 1.5, cut back to 1, so a zoom of 1 cannot be left by this step.
  EXPECT_EQ(view_geometry::ZoomedIn(1), 1);
}

TEST(ZoomGeometryTest, TheWheelsStepBackUndoesAStepInAndThePointerKeepsItsPoint) {
  // The zooms tried here are even, so half again of them is exact (150 gives 225) and the step
  // back has no lost fraction to make up for.
  for (LONG zoom : {100, 150, 1000}) EXPECT_EQ(view_geometry::ZoomedOut(view_geometry::ZoomedIn(zoom)), zoom);
  EXPECT_EQ(view_geometry::ZoomedOut(1), 1);
  EXPECT_EQ(view_geometry::ZoomedOut(2), 1);
  const POINT at{52, 36}, scroll{424, 312};
  // The window point plus the scroll offset, scaled back to 100: (52 + 424) x 100 / 800 is 59.5,
  // kept as 59, and (36 + 312) x 100 / 800 is 43.5, kept as 43.
  const POINT point = view_geometry::PicturePointAt(at, scroll, 800);
  EXPECT_EQ(point.x, 59);
  EXPECT_EQ(point.y, 43);
  // The inverse at another zoom: 59 x 1200 / 100 - 52 = 656 and 43 x 1200 / 100 - 36 = 480. It
  // starts from the truncated picture point, so the fractions dropped above do not come back.
  const POINT kept = view_geometry::ScrollKeepingPointAt(point, at, 1200);
  EXPECT_EQ(kept.x, 656);
  EXPECT_EQ(kept.y, 480);
}

TEST(ZoomGeometryTest, BandZoomTakesTheTighterAxisAndStaysInBounds) {
  struct Case {
    RECT band;
    LONG zoom;
    LONG expected;
  };
  // All cases use an 800 x 600 window and a 5000 x 4000 picture. In the fifth the band alone would
  // ask for 600 x 100000, so the bound decides, and it comes from the picture's longer side: 4000
  // would have allowed 268435.
  const Case cases[] = {
      {{100, 100, 300, 200}, 50, 200},     // min(800/200, 600/100) = 4
      {{0, 0, 1600, 1200}, 50, 25},        // larger than the window: out
      {{0, 0, 2400, 1}, 50, 16},           // the width decides: 800/2400 x 50
      {{0, 0, 100000, 100000}, 3, 1},      // below 1 % stays at 1
      {{0, 0, 1, 1}, 100000, 214748},      // the picture's bound: 0x40000000 / 5000
      {{-300, -200, -100, -100}, 50, 200}  // dragged up and left of the window
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view_geometry::BandZoom(c.band, SIZE{800, 600}, c.zoom, 5000, 4000), c.expected)
        << c.band.left << "," << c.band.top << " zoom " << c.zoom;
  }
}

// A repaint of the view as the screen shows it: its client widget grabbed,
// which paints what is invalid and presents the backing image.
QImage OnScreen(CMiravelView* view) {
  // One fixed format for every grab, because QImage's == finds images of different formats unequal
  // and the tests compare whole grabs.
  return view->GetClientWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Drives the view as a user would, with commands and mouse messages sent straight to its window,
// while the tick count stands still at 1000. Command and Drag run the event loop afterwards; Mouse
// does not, so a test can look at the state in the middle of a drag or keep posted events waiting.
class ZoomTest : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    // Nothing here may depend on the clock.
    SetTickCountSource([] { return DWORD{1000}; });
  }
  void TearDown() override {
    SetTickCountSource(nullptr);
    ViewFixture::TearDown();
  }

  // A loaded picture in a child frame fitted to an available area of `area`.
  CMiravelView* OpenFitted(const std::string& name, int width, int height, SIZE area = SIZE{800, 600}) {
    // Null when the document does not open or its load does not end in time, so callers assert on
    // the result before using it. The available area can be set only through an existing view,
    // which is why the picture is opened first and fitted again afterwards.
    CMiravelDoc* doc = Open(WriteJpeg(name, PhotoLikePicture(width, height)));
    if (!doc || !WaitLoaded(doc)) return nullptr;
    CMiravelView* view = ViewOf(doc);
    SetAvailableArea(view, area);
    // The picture was first fitted to whatever area the main frame then gave. This fits it to
    // `area`: 1600 x 1200 in 800 x 600 comes to 50, while 400 x 300 stays at 100. The command also
    // saves a history entry.
    Command(view, ID_VIEW_RESIZE_TO_FIT);
    // As a picture just opened: no zoom to go back to.
    Access::ClearHistory(view);
    return view;
  }

  static void Command(CMiravelView* view, UINT id) {
    // Sent directly, without asking whether the command is enabled, so a test can also deliver one
    // that is disabled.
    view->SendMessage(WM_COMMAND, id, 0);
    PumpFor(10);
  }

  bool Enabled(UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    // The main frame is asked, not a particular view, so the tests call this while the view they
    // mean is the last one opened.
    m_frame->UpdateCommand(&ui);
    return ui.m_bEnabled;
  }

  static CSize ClientSize(CMiravelView* view) {
    CRect client;
    view->GetClientRect(&client);
    return client.Size();
  }

  static void Mouse(CMiravelView* view, UINT message, int x, int y) {
    // The key state tells what is held after the event, so a button-up message carries no
    // MK_LBUTTON.
    view->SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  }
  static void Drag(CMiravelView* view, POINT from, POINT to) {
    Mouse(view, WM_LBUTTONDOWN, from.x, from.y);
    // The move is what gives the band its extent. A button released elsewhere without one counts
    // as a click and does not zoom.
    Mouse(view, WM_MOUSEMOVE, to.x, to.y);
    Mouse(view, WM_LBUTTONUP, to.x, to.y);
    PumpFor(10);
  }
};

TEST_F(ZoomTest, ZoomInGoesByHalfAgainAndStaysAtOneFromOne) {
  CMiravelView* view = OpenFitted("steps.jpg", 64, 48);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(Access::Zoom(view), 100);
  EXPECT_TRUE(Enabled(ID_VIEW_ZOOMIN));
  for (LONG expected : {150, 225, 337, 505}) {
    Command(view, ID_VIEW_ZOOMIN);
    EXPECT_EQ(Access::Zoom(view), expected);
    // Sizes are truncated as well: at 505 the 64 x 48 picture is 323 x 242, from 323.2 and 242.4.
    EXPECT_EQ(view->GetTotalSize(), CSize(64 * expected / 100, 48 * expected / 100));
  }
  EXPECT_EQ(Access::HistoryDepth(view), 4u);

  // Written straight into the view, past the commands, so the history stays at 4 entries and the
  // next Zoom In makes the fifth.
  Access::Zoom(view) = 1;
  Command(view, ID_VIEW_ZOOMIN);
  EXPECT_EQ(Access::Zoom(view), 1);
  EXPECT_EQ(Access::HistoryDepth(view), 5u) << "the entry is saved all the same";
}

TEST_F(ZoomTest, ZoomOutRetracesEveryStepWithItsScrollPositionAndSizeThenIsDisabled) {
  CMiravelView* view = OpenFitted("retrace.jpg", 400, 300);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(Access::Zoom(view), 100);
  EXPECT_FALSE(Enabled(ID_VIEW_ZOOMOUT));

  struct State {
    LONG zoom;
    CPoint scroll;
    CSize size;
    CSize client;
  };
  auto now = [view] {
    return State{Access::Zoom(view), view->GetDeviceScrollPosition(), view->GetTotalSize(), ClientSize(view)};
  };
  // The first element is the fitted state, and element i is the state after i steps in. Zoom Out
  // has to pass through them in reverse.
  std::vector<State> states{now()};
  EXPECT_EQ(states[0].scroll, CPoint(0, 0));
  EXPECT_EQ(states[0].size, CSize(400, 300));
  for (int i = 0; i < 3; ++i) {
    Command(view, ID_VIEW_ZOOMIN);
    states.push_back(now());
  }
  // 150 fits the area: the frame wraps 600 x 450. 225 does not: the frame
  // keeps that size and the picture point at its centre, (200, 150), stays.
  EXPECT_EQ(states[1].client, CSize(600, 450));
  EXPECT_EQ(states[2].zoom, 225);
  // This is (150, 112): half of the 600 x 450 client area is taken off the zoomed centre (450,
  // 337), whose y is 337.5 truncated.
  EXPECT_EQ(states[2].scroll, CPoint(225 * 200 / 100 - 300, 225 * 150 / 100 - 225));
  EXPECT_NE(states[3].scroll, states[2].scroll);

  // The saved values must come back exactly, which arithmetic alone would not promise: two thirds
  // of 337 is 224.67, yet the step before it was 225.
  for (int i = 2; i >= 0; --i) {
    EXPECT_TRUE(Enabled(ID_VIEW_ZOOMOUT));
    Command(view, ID_VIEW_ZOOMOUT);
    EXPECT_EQ(Access::Zoom(view), states[i].zoom) << i;
    EXPECT_EQ(view->GetDeviceScrollPosition(), states[i].scroll) << i;
    EXPECT_EQ(view->GetTotalSize(), states[i].size) << i;
  }
  // Back at 100 the frame wraps the picture again.
  EXPECT_EQ(ClientSize(view), CSize(400, 300));
  EXPECT_FALSE(Enabled(ID_VIEW_ZOOMOUT));
  Command(view, ID_VIEW_ZOOMOUT);  // as F10 would, disabled or not
  EXPECT_EQ(Access::Zoom(view), 100);
}

TEST_F(ZoomTest, OneForOneAtOneHundredStillSavesAnEntry) {
  CMiravelView* view = OpenFitted("one.jpg", 200, 150);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(Access::Zoom(view), 100);
  Command(view, ID_VIEW_ONE_FOR_ONE);
  EXPECT_EQ(Access::Zoom(view), 100);
  EXPECT_TRUE(Enabled(ID_VIEW_ZOOMOUT));
  Command(view, ID_VIEW_ZOOMOUT);
  EXPECT_EQ(Access::Zoom(view), 100);
  EXPECT_FALSE(Enabled(ID_VIEW_ZOOMOUT));

  // From a fitted zoom it shows the picture pixel for pixel, scrolled.
  CMiravelView* big = OpenFitted("big.jpg", 1600, 1200);
  ASSERT_NE(big, nullptr);
  // Both axes agree here: 800 / 1600 and 600 / 1200 are one half.
  ASSERT_EQ(Access::Zoom(big), 50);
  Command(big, ID_VIEW_ONE_FOR_ONE);
  EXPECT_EQ(Access::Zoom(big), 100);
  EXPECT_EQ(big->GetTotalSize(), CSize(1600, 1200));
  EXPECT_LE(ClientSize(big).cx, 800) << "the frame keeps its size";
}

TEST_F(ZoomTest, ABandOf200x100In800x600AtFiftyZoomsTo200AroundItsCentre) {
  CMiravelView* view = OpenFitted("band.jpg", 1600, 1200);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(Access::Zoom(view), 50);
  ASSERT_EQ(ClientSize(view), CSize(800, 600));
  // The band is 200 x 100, so the width allows a factor of 4 and the height 6. The smaller one
  // wins, and 50 x 4 gives 200.
  Drag(view, POINT{100, 100}, POINT{300, 200});
  EXPECT_EQ(Access::Mode(view), CMiravelView::modeNormal);
  EXPECT_EQ(Access::Band(view), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Access::Zoom(view), 200);
  EXPECT_EQ(Access::HistoryDepth(view), 1u);
  // The band's centre (200, 150) is picture point (400, 300); at 200 it is
  // at (800, 600), shown at the centre of the 800 x 600 window.
  EXPECT_EQ(view->GetDeviceScrollPosition(), CPoint(400, 300));
  EXPECT_EQ(view->GetTotalSize(), CSize(3200, 2400));

  Command(view, ID_VIEW_ZOOMOUT);
  EXPECT_EQ(Access::Zoom(view), 50);
  EXPECT_EQ(view->GetDeviceScrollPosition(), CPoint(0, 0));
}

TEST_F(ZoomTest, ABandDraggedBeyondTheWindowZoomsOutWhileTheMouseIsCaptured) {
  CMiravelView* view = OpenFitted("out.jpg", 1600, 1200);
  ASSERT_NE(view, nullptr);
  Command(view, ID_VIEW_ONE_FOR_ONE);
  ASSERT_EQ(Access::Zoom(view), 100);
  // Read after One-for-One, so that the band below is exactly twice the client area on both axes.
  // The factor is then one half, whatever the size is, and 100 becomes 50.
  const CSize client = ClientSize(view);
  Mouse(view, WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(GetCapture(), view->GetSafeHwnd());
  EXPECT_EQ(Access::Mode(view), CMiravelView::modeRubberBand);
  Mouse(view, WM_MOUSEMOVE, client.cx * 2, client.cy * 2);
  Mouse(view, WM_LBUTTONUP, client.cx * 2, client.cy * 2);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Access::Zoom(view), 50);
}

TEST_F(ZoomTest, AClickOrAnEmptyBandChangesNothingAndLeavesNoOutline) {
  CMiravelView* view = OpenFitted("click.jpg", 400, 300);
  ASSERT_NE(view, nullptr);
  // Leaves one history entry and a zoom other than the fitted one, so an extra entry or a fallback
  // to the fit would show in the checks below.
  Command(view, ID_VIEW_ZOOMIN);
  const QImage before = OnScreen(view);
  const LONG zoom = Access::Zoom(view);
  const CPoint scroll = view->GetDeviceScrollPosition();
  struct Case {
    const char* what;
    POINT from, to;
    bool move;
  };
  // A column has no width and a row no height, so neither offers a ratio to zoom by. They must end
  // like a click, although the mouse did move.
  for (const Case& c : {Case{"click", {50, 50}, {50, 50}, false}, Case{"no move", {50, 50}, {90, 90}, false},
                        Case{"column", {50, 40}, {50, 200}, true}, Case{"row", {40, 60}, {300, 60}, true},
                        Case{"point", {70, 70}, {70, 70}, true}}) {
    Mouse(view, WM_LBUTTONDOWN, c.from.x, c.from.y);
    if (c.move) Mouse(view, WM_MOUSEMOVE, c.to.x, c.to.y);
    Mouse(view, WM_LBUTTONUP, c.to.x, c.to.y);
    EXPECT_EQ(Access::Zoom(view), zoom) << c.what;
    EXPECT_EQ(Access::HistoryDepth(view), 1u) << c.what;
    EXPECT_EQ(view->GetDeviceScrollPosition(), scroll) << c.what;
    EXPECT_EQ(Access::Mode(view), CMiravelView::modeNormal) << c.what;
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
    EXPECT_TRUE(OnScreen(view) == before) << c.what << ": the screen is as before";
  }
}

TEST_F(ZoomTest, TheBandIsAnInvertedOutlineOnScreenThatMovingAndRepaintsKeepExact) {
  CMiravelView* view = OpenFitted("outline.jpg", 400, 300);
  ASSERT_NE(view, nullptr);
  const QImage picture = OnScreen(view);
  // Inverting flips the 24 colour bits; the top byte of an RGB32 pixel holds no colour and is
  // masked off on both sides.
  auto inverted = [&](const QImage& shown, int x, int y) {
    return (shown.pixel(x, y) & 0xFFFFFF) == (~picture.pixel(x, y) & 0xFFFFFF);
  };
  auto same = [&](const QImage& shown, int x, int y) { return shown.pixel(x, y) == picture.pixel(x, y); };

  Mouse(view, WM_LBUTTONDOWN, 50, 40);
  Mouse(view, WM_MOUSEMOVE, 250, 140);
  ASSERT_NE(Access::Band(view), nullptr);
  QImage shown = OnScreen(view);
  // The top left corner, then a point on the top, right, bottom and left edges. The right and
  // bottom edges lie on 250 and 140 themselves, not one pixel before.
  for (POINT p : {POINT{50, 40}, POINT{150, 40}, POINT{250, 90}, POINT{150, 140}, POINT{50, 90}}) {
    EXPECT_TRUE(inverted(shown, p.x, p.y)) << p.x << "," << p.y;
  }
  EXPECT_TRUE(same(shown, 150, 90)) << "inside the band";

  // A repaint of part of the window during the drag keeps the outline.
  const RECT part{0, 0, 200, 100};
  view->InvalidateRect(&part, TRUE);
  shown = OnScreen(view);
  EXPECT_TRUE(inverted(shown, 150, 40));
  EXPECT_TRUE(inverted(shown, 50, 90));

  // Dragged up and to the left of the anchor: the band is normalized and
  // the old outline is gone, pixel for pixel.
  Mouse(view, WM_MOUSEMOVE, 20, 10);
  EXPECT_EQ(Access::Band(view)->m_rect, CRect(20, 10, 50, 40));
  shown = OnScreen(view);
  EXPECT_TRUE(inverted(shown, 35, 10));
  int left = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      // The new band is left out with its edges, which are inclusive. The old outline lay outside
      // this square except for the shared anchor corner, so remains of it are counted.
      if (x >= 20 && x <= 50 && y >= 10 && y <= 40) continue;
      left += !same(shown, x, y);
    }
  }
  EXPECT_EQ(left, 0) << "pixels outside the band that differ from the picture";
  Mouse(view, WM_LBUTTONUP, 20, 10);
}

TEST_F(ZoomTest, ResizeToFitRestoresAMaximizedChildFitsAtMostOneHundredAndKeepsTheHistory) {
  CMiravelView* view = OpenFitted("resize.jpg", 1600, 1200);
  ASSERT_NE(view, nullptr);
  CFrameWnd* child = view->GetParentFrame();
  Command(view, ID_VIEW_ZOOMIN);
  Command(view, ID_VIEW_ZOOMIN);
  // From the fitted 50 the two steps give 75 and then 112, which is 112.5 truncated.
  ASSERT_EQ(Access::Zoom(view), 112);
  child->ShowWindow(SW_SHOWMAXIMIZED);
  PumpFor(20);
  ASSERT_TRUE(child->IsZoomed());

  Command(view, ID_VIEW_RESIZE_TO_FIT);
  EXPECT_FALSE(child->IsZoomed());
  EXPECT_EQ(Access::Zoom(view), 50);
  EXPECT_EQ(ClientSize(view), CSize(800, 600));
  // The resize saved the zoom it left: Zoom Out comes back to it, then
  // goes on down the history.
  EXPECT_EQ(Access::HistoryDepth(view), 3u);
  Command(view, ID_VIEW_ZOOMOUT);
  EXPECT_EQ(Access::Zoom(view), 112);
  Command(view, ID_VIEW_ZOOMOUT);
  EXPECT_EQ(Access::Zoom(view), 75);
}

TEST_F(ZoomTest, TheFrameWrapsTheZoomedPictureOnlyWhenItFitsAndIsNeitherMinimizedNorMaximized) {
  CMiravelView* view = OpenFitted("wrap.jpg", 300, 200);
  ASSERT_NE(view, nullptr);
  CFrameWnd* child = view->GetParentFrame();
  struct Case {
    const char* what;
    int show;   // the child frame's state before the zoom
    LONG from;  // Zoom In takes it half again
    bool wraps;
  };
  // In the 800 x 600 area, 300 x 200 at 150 is 450 x 300 and fits. At 300 it is 900 x 600, too
  // wide although the height just fits.
  for (const Case& c :
       {Case{"fits", SW_SHOWNORMAL, 100, true}, Case{"too big", SW_SHOWNORMAL, 200, false},
        Case{"maximized", SW_SHOWMAXIMIZED, 100, false}, Case{"minimized", SW_SHOWMINIMIZED, 100, false}}) {
    // Start at 100 in a frame that wraps the picture.
    child->ShowWindow(SW_SHOWNORMAL);
    Command(view, ID_VIEW_RESIZE_TO_FIT);
    ASSERT_EQ(ClientSize(view), CSize(300, 200)) << c.what;
    child->ShowWindow(c.show);
    PumpFor(20);
    CRect before;
    child->GetWindowRect(&before);
    // Setting the zoom directly leaves the frame as measured in `before`, so a change of size
    // found afterwards comes from the Zoom In alone.
    Access::Zoom(view) = c.from;
    Command(view, ID_VIEW_ZOOMIN);
    const LONG zoom = Access::Zoom(view);
    ASSERT_EQ(zoom, c.from * 3 / 2) << c.what;
    CRect after;
    child->GetWindowRect(&after);
    if (c.wraps) {
      EXPECT_EQ(ClientSize(view), CSize(300 * zoom / 100, 200 * zoom / 100)) << c.what;
    } else {
      EXPECT_EQ(after.Size(), before.Size()) << c.what;
    }
    EXPECT_EQ(child->IsZoomed() != FALSE, c.show == SW_SHOWMAXIMIZED) << c.what;
    EXPECT_EQ(child->IsIconic() != FALSE, c.show == SW_SHOWMINIMIZED) << c.what;
  }
}

TEST_F(ZoomTest, BeforeThePicturesSizeIsKnownZoomingChangesNothingAndTheFirstFitIsAtOneHundred) {
  CMiravelDoc* doc = OpenBehindALoadingOne("early.jpg", PhotoLikePicture(240, 180));
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  ASSERT_FALSE(Access::LayoutDone(view));
  const CSize client = ClientSize(view);
  // SendMessage is used instead of Command, and Mouse instead of Drag, because those run the event
  // loop. That would deliver the first document's end of load, and the second view would no longer
  // be in the state under test.
  for (UINT id : {ID_VIEW_ZOOMIN, ID_VIEW_ONE_FOR_ONE, ID_VIEW_RESIZE_TO_FIT}) view->SendMessage(WM_COMMAND, id, 0);
  Mouse(view, WM_LBUTTONDOWN, 5, 5);
  Mouse(view, WM_MOUSEMOVE, 25, 15);
  Mouse(view, WM_LBUTTONUP, 25, 15);
  EXPECT_EQ(Access::Zoom(view), 100);
  EXPECT_EQ(Access::HistoryDepth(view), 0u);
  EXPECT_FALSE(Access::LayoutDone(view));
  EXPECT_EQ(ClientSize(view), client);

  WaitForSize(doc);
  // The tick is given by hand, since the event loop has still not run. It is the first one to find
  // the size known, and it lays the view out at 100.
  view->Tick(view->GetSafeHwnd());
  ASSERT_TRUE(Access::LayoutDone(view));
  EXPECT_EQ(ClientSize(view), CSize(240, 180));
  ASSERT_TRUE(WaitLoaded(doc));
  ASSERT_TRUE(WaitLoaded(m_loadingFirst));
}

TEST_F(ZoomTest, TheLoadEndingDuringADragCompletesTheDocumentOnceAndTheBandStillZooms) {
  CMiravelDoc* doc = Open(WriteJpeg("drag.jpg", PhotoLikePicture(640, 480)));
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  // The end of the load is posted; it has not been handled yet.
  ASSERT_TRUE(doc->m_bLoading);
  Mouse(view, WM_LBUTTONDOWN, 10, 10);
  Mouse(view, WM_MOUSEMOVE, 110, 60);
  // Runs the event loop with the button still down, so the end of the load is handled in the
  // middle of the drag.
  ASSERT_TRUE(WaitLoaded(doc));
  EXPECT_EQ(Access::Mode(view), CMiravelView::modeRubberBand);
  EXPECT_EQ(doc->m_pContext, nullptr) << "the load thread ended and its context went";
  EXPECT_FALSE(IsTicking(view));
  const LONG fitted = Access::Zoom(view);
  Mouse(view, WM_LBUTTONUP, 110, 60);
  // No available area was set here, so the fitted zoom is not a fixed number. The test asks only
  // that the 100 x 50 band enlarges it.
  EXPECT_GT(Access::Zoom(view), fitted);
  EXPECT_FALSE(doc->m_bLoading);
}

TEST_F(ZoomTest, WithOneForOneOnALoadedPictureIsShownAtOneHundredIfItWasFittedSmaller) {
  m_app.m_options.m_bOneForOne = TRUE;
  // A probe sets the available area to 800 x 600 before the pictures open.
  CMiravelDoc* probe = Open(WriteJpeg("probe.jpg", PhotoLikePicture(16, 16)));
  ASSERT_NE(probe, nullptr);
  ASSERT_TRUE(WaitLoaded(probe));
  SetAvailableArea(ViewOf(probe), SIZE{800, 600});
  probe->OnCloseDocument();
  PumpFor(20);

  struct Case {
    int width, height;
    size_t entries;
  };
  // The large picture is fitted at 50 and then switched to 100, which saves the 50. The small one
  // is at 100 from the start and gets no entry, unlike the One-for-One command, which saves one
  // even then.
  for (const Case& c : {Case{1600, 1200, 1}, Case{400, 300, 0}}) {
    CMiravelDoc* doc = Open(WriteJpeg("m1.jpg", PhotoLikePicture(c.width, c.height)));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(WaitLoaded(doc));
    PumpFor(20);
    CMiravelView* view = ViewOf(doc);
    EXPECT_EQ(Access::Zoom(view), 100) << c.width;
    EXPECT_EQ(Access::HistoryDepth(view), c.entries) << c.width;
    if (c.entries) {
      Command(view, ID_VIEW_ZOOMOUT);
      EXPECT_EQ(Access::Zoom(view), 50);
    }
    doc->OnCloseDocument();
    PumpFor(20);
  }
}

// Notches closer than a moment are one gesture: one history entry, which
// Zoom Out undoes at once; the picture point under the pointer stays there.
TEST_F(ZoomTest, CtrlWheelZoomsAroundThePointerWithOneHistoryEntryPerGesture) {
  CMiravelView* view = OpenFitted("wheel.jpg", 1600, 1200);
  ASSERT_NE(view, nullptr);
  Command(view, ID_VIEW_ONE_FOR_ONE);
  view->ScrollToDevicePosition(CPoint(300, 200));
  const CPoint start = view->GetDeviceScrollPosition();
  // Taken after One-for-One, which has saved an entry of its own; the gestures are counted from
  // here.
  const size_t depth = Access::HistoryDepth(view);
  DWORD now = 1000;
  SetTickCountSource([&now] { return now; });
  const auto notch = [view](short delta, UINT keys) {
    // The wheel delta sits in the high word and the keys in the low one. Going through WORD keeps
    // the sign of a negative delta from spreading above the high word.
    const WPARAM wParam = (static_cast<WPARAM>(static_cast<WORD>(delta)) << 16) | keys;
    return view->SendMessage(WM_MOUSEWHEEL, wParam, MAKELPARAM(40, 30));
  };
  // A nonzero result means the view took the notch as a zoom; without Ctrl it returns 0.
  EXPECT_NE(notch(WHEEL_DELTA, MK_CONTROL), 0);
  now += 100;
  EXPECT_NE(notch(WHEEL_DELTA, MK_CONTROL), 0);
  EXPECT_EQ(Access::Zoom(view), 225);
  EXPECT_EQ(Access::HistoryDepth(view), depth + 1);
  // Picture point ((300 + 40) x 100 / 100, (200 + 30) x 100 / 100) stays under (40, 30).
  EXPECT_EQ(view->GetDeviceScrollPosition(), CPoint(225 * 340 / 100 - 40, 225 * 230 / 100 - 30));

  now += 1000;  // a new gesture, back by a step
  EXPECT_NE(notch(-WHEEL_DELTA, MK_CONTROL), 0);
  EXPECT_EQ(Access::Zoom(view), 150);
  EXPECT_EQ(Access::HistoryDepth(view), depth + 2);
  // Returns to 225, where the second gesture began. The next Zoom Out goes straight to 100,
  // passing over the 150 between the two notches of the first gesture.
  Command(view, ID_VIEW_ZOOMOUT);
  EXPECT_EQ(Access::Zoom(view), 225);
  Command(view, ID_VIEW_ZOOMOUT);
  EXPECT_EQ(Access::Zoom(view), 100);
  EXPECT_EQ(view->GetDeviceScrollPosition(), start);
  // Without Ctrl the wheel is the scroll view's.
  EXPECT_EQ(notch(-WHEEL_DELTA, 0), 0);
  EXPECT_EQ(Access::Zoom(view), 100);
  // The source set above refers to the local `now`, so it is replaced before that variable goes
  // out of scope.
  SetTickCountSource([] { return DWORD{1000}; });
}

TEST_F(ZoomTest, ArrowPageKeysAndTheWheelScrollAPictureLargerThanTheWindow) {
  CMiravelView* view = OpenFitted("scroll.jpg", 1600, 1200);
  ASSERT_NE(view, nullptr);
  Command(view, ID_VIEW_ONE_FOR_ONE);
  // One-for-One does not start at the top left corner, so the position is set to make the first
  // key's effect measurable from zero.
  view->ScrollToDevicePosition(CPoint(0, 0));
  QWidget* client = view->GetClientWidget();
  auto press = [client](int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(client, &down);
  };
  press(Qt::Key_Down);
  const CPoint line = view->GetDeviceScrollPosition();
  EXPECT_EQ(line.x, 0);
  EXPECT_GT(line.y, 0);
  press(Qt::Key_Right);
  EXPECT_GT(view->GetDeviceScrollPosition().x, 0);
  press(Qt::Key_PageDown);
  // One line was already scrolled, so exceeding two lines means that the page step is larger than
  // the line step.
  EXPECT_GT(view->GetDeviceScrollPosition().y, line.y * 2);

  const CPoint beforeWheel = view->GetDeviceScrollPosition();
  // An angle delta of -120 is one notch towards the user, which scrolls down.
  QWheelEvent wheel(QPointF(50, 50), client->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(client, &wheel);
  EXPECT_GT(view->GetDeviceScrollPosition().y, beforeWheel.y);

  // The view itself takes no zoom keys: + and - are the main window's.
  press(Qt::Key_Plus);
  press(Qt::Key_Minus);
  EXPECT_EQ(Access::Zoom(view), 100);
}

}  // namespace

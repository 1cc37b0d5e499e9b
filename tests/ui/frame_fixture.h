// A small program on the class library for the window tests: an MDI main
// frame from menu 128, one template (129) with a document and scroll view
// that count what happens to them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "tests/support/test_env.h"

namespace ui_test {

// These classes make up a program whose parts write down what reaches them, so a test can check
// where a command, paint, click or timer ended up. The application, main frame, document and view
// each log the commands they handle. FrameTest owns the application and builds the frame and
// template around it, and Open and ViewOf lead from a path to the document and its view. Pump and
// PumpUntil run the Qt events by hand, because the tests mostly work without a running event loop.
constexpr UINT kMainMenu = 128, kDocMenu = 129;
constexpr UINT kCmdView = 32775, kCmdDoc = 32776, kCmdFrame = 32777, kCmdApp = 32778, kCmdNobody = 32779;

class TestDoc : public CDocument {
 public:
  TestDoc() {
    AddCommandHandler(kCmdDoc, [this] { log.push_back("doc"); });
    // The view handles this command too; "doc-view" in the log would mean the document got it
    // ahead of the view.
    AddCommandHandler(kCmdView, [this] { log.push_back("doc-view"); });
  }
  BOOL OnOpenDocument(const char* path) override {
    // No file is read: the text "fail" anywhere in the path, folders included, makes the open
    // fail.
    if (std::string(path).find("fail") != std::string::npos) return FALSE;
    SetPathName(path, FALSE);
    return TRUE;
  }
  std::vector<std::string> log;
};

class TestView : public CScrollView {
 public:
  TestView() {
    AddCommandHandler(kCmdView, [this] { log.push_back("view"); });
    // The check mark is always set, while the enabled state follows viewEnabled, so a test can
    // switch the command off.
    AddUpdateHandler(kCmdView, [this](CCmdUI* ui) {
      ui->Enable(viewEnabled);
      ui->SetCheck(1);
    });
  }
  void OnInitialUpdate() override {
    // The tests count on this size: a fitted view has a 300 x 200 client area, and a narrower one
    // can scroll.
    SetScrollSizes(MM_TEXT, CSize(300, 200));
    ++initialUpdates;
  }
  void OnDraw(CDC* pDC) override {
    ++draws;
    RECT clip;
    GetClipBox(pDC->m_hDC, &clip);
    // Keeps the clip of the latest draw, in the view's logical coordinates, to show which part was
    // repainted.
    lastClip = clip;
  }
  BOOL OnEraseBkgnd(CDC* pDC) override {
    ++erases;
    return CScrollView::OnEraseBkgnd(pDC);
  }
  void OnTimer(UINT_PTR id) override { timers.push_back(id); }
  void OnLButtonDown(UINT, CPoint point) override { clicks.push_back(point); }
  std::vector<std::string> log;
  std::vector<UINT_PTR> timers;
  std::vector<CPoint> clicks;
  int draws = 0, erases = 0, initialUpdates = 0;
  bool viewEnabled = true;
  RECT lastClip{};
};

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("Miravel") {
    AddCommandHandler(kCmdApp, [this] { log.push_back("app"); });
  }
  std::vector<std::string> log;
};

class TestMainFrame : public CMDIFrameWnd {
 public:
  TestMainFrame() {
    AddCommandHandler(kCmdFrame, [this] { log.push_back("main"); });
  }
  int OnCreate(LPCREATESTRUCT cs) override {
    // The base class goes first, as the bars are created as children of this frame. A return of -1
    // makes the creation fail.
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    // The 0 is a separator and takes up an index, so the buttons stand at 0 and 2.
    static const UINT buttons[] = {kCmdView, 0, kCmdNobody};
    if (!m_wndToolBar.Create(this) || !m_wndToolBar.LoadBitmap(128) || !m_wndToolBar.SetButtons(buttons, 3)) return -1;
    static const UINT indicators[] = {0};
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 1)) return -1;
    m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    return 0;
  }
  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;
  std::vector<std::string> log;
};

void RegisterTestResources();

inline void Pump(int ms = 0) {
  QElapsedTimer timer;
  timer.start();
  do {
    // processEvents leaves deferred deletions alone when called outside a running loop, so they
    // are sent first. The body runs once even for 0 ms.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (timer.elapsed() < ms);
}

inline bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) Pump();
  // Asks once more after the time is up, so a condition met by the last pump still counts.
  return done();
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens a document in a new child window (a made-up path: the test
  // document opens anything whose name does not contain "fail").
  TestDoc* Open(const std::string& path);
  TestView* ViewOf(CDocument* doc);

  // Declared before the application, so the temporary home exists when the application is made and
  // outlasts it.
  testing_support::TempHome m_home;
  TestApp m_app;
  TestMainFrame* m_frame = nullptr;
  CMultiDocTemplate* m_template = nullptr;
};

}  // namespace ui_test

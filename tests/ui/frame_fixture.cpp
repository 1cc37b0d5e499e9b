// The window tests' small program (see frame_fixture.h).
#include "tests/ui/frame_fixture.h"

#include <unistd.h>

#include <QImage>
#include <cstdlib>

namespace ui_test {

// Sets up the program the window tests run against: strings, menus, an accelerator and a toolbar
// bitmap go into process-wide tables, then each test gets an application with one document
// template and a shown main frame. The tables are filled at the first call and later calls return
// at once. SetUp needs them before it loads the frame, whose bars use the bitmap and the strings.
// TearDown closes the documents before the frame and then pumps events, so that deferred deletions
// are done before the next test.
void RegisterTestResources() {
  static bool done = false;
  if (done) return;
  done = true;
  // In a command's string the part before the line break is the status bar prompt and the part
  // after it the tooltip, as with "Zoom in on the picture" and "Zoom In".
  RegisterStrings({{128, "Miravel"},
                   {129, "\nMirave\nMirave\nImage Files (*.jpg)\n.jpg\nMiravel.Document\nMiravel Document"},
                   {57345, "Ready"},
                   {kCmdView, "Zoom in on the picture\nZoom In"},
                   {kCmdNobody, "Nothing takes this\nNobody"}});
  RegisterMenu(kMainMenu, {Popup("&File", {Item("&Open...\tCtrl+O", 57601), Separator(), Item("Recent File", 57616),
                                           Separator(), Item("E&xit", 57665)}),
                           Popup("&View", {Item("&Toolbar", 59392), Item("&Status Bar", 59393)})});
  RegisterMenu(kDocMenu, {Popup("&File", {Item("&Close", 57602), Item("Recent File", 57616)}),
                          Popup("&View", {Item("Zoom In\tF9", kCmdView), Item("Doc", kCmdDoc), Item("Frame", kCmdFrame),
                                          Item("App", kCmdApp), Item("Nobody", kCmdNobody), Separator(),
                                          Item("&Toolbar", 59392)}),
                          Popup("&Window", {Item("&New Window", 57648), Item("&Arrange Icons", 57649)})});
  RegisterAccelerators(kMainMenu, {{"F9", kCmdView}});
  // Two 16 x 15 images side by side, written once for the run.
  static const std::string strip = [] {
    QImage image(32, 15, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // One file per test process: the tests run in parallel.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("miravel-ui-test-strip-" + std::to_string(::getpid()) + ".png"))
            .string();
    image.save(QString::fromStdString(path));
    // atexit takes a plain function, so the lambda can't capture the path and builds it again from
    // the same process id. The error_code form of remove keeps a missing file from throwing during
    // exit.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(
          std::filesystem::temp_directory_path() / ("miravel-ui-test-strip-" + std::to_string(::getpid()) + ".png"),
          ec);
    });
    return path;
  }();
  RegisterBitmap(128, strip, 16, 15);
}

void FrameTest::SetUp() {
  RegisterTestResources();
  m_app.SetRegistryKey("Tarnwick");
  m_app.LoadStdProfileSettings(4);
  m_template =
      new CMultiDocTemplate(kDocMenu, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(TestView));
  m_app.AddDocTemplate(m_template);
  m_frame = new TestMainFrame;
  // A failure ends SetUp here, before m_pMainWnd is set, and TearDown then skips closing.
  ASSERT_TRUE(m_frame->LoadFrame(kMainMenu));
  m_app.m_pMainWnd = m_frame;
  m_frame->MoveWindow(0, 0, 800, 600, FALSE);
  m_frame->ShowWindow(SW_SHOWNORMAL);
  Pump();
}

void FrameTest::TearDown() {
  // Also skips the closing when the application no longer has a main window.
  if (m_app.m_pMainWnd) {
    m_app.CloseAllDocuments(FALSE);
    m_app.m_pMainWnd->DestroyWindow();
  }
  Pump();
}

// Gives null when the document refuses the path. The pump lets the new window's pending events run
// before the test looks at it.
TestDoc* FrameTest::Open(const std::string& path) {
  auto* doc = dynamic_cast<TestDoc*>(m_app.OpenDocumentFile(path.c_str()));
  Pump();
  return doc;
}

// Takes a null document and returns null for it, as for a document without views, so the result of
// Open can be passed straight in.
TestView* FrameTest::ViewOf(CDocument* doc) {
  POSITION position = doc ? doc->GetFirstViewPosition() : nullptr;
  return position ? dynamic_cast<TestView*>(doc->GetNextView(position)) : nullptr;
}

}  // namespace ui_test

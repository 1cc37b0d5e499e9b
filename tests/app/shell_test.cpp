// The application shell on Qt's offscreen platform: start-up from the store,
// the command line, "Replace Current Window", the recent-file list, drops,
// the placement kept on close, the options written at exit, the shell
// registration, a second instance, and the About box.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/miravel_app.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "platform/ui/control_bars.h"
#include "platform/ui/dialog.h"
#include "platform/ui/drop.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/open_request.h"
#include "platform/ui/recent_file_list.h"
#include "platform/ui/resources.h"
#include "platform/ui/shell_registration.h"
#include "readers/formats.h"
#include "res/register_resources.h"
#include "res/resource.h"
#include "tests/app/app_session.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_env.h"
#include "view/main_frame.h"
#include "view/miravel_view.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ProfileString(const std::filesystem::path& file, const char* section, const char* key) {
  char buffer[1024] = "";
  GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, file.c_str());
  return buffer;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearResources();
    RegisterResources();
    m_startDirectory = std::filesystem::current_path();
  }
  void TearDown() override {
    Stop();
    std::filesystem::current_path(m_startDirectory);
    CDialog::SetModalHook({});
    CFileDialog::SetModalHook({});
  }

  // A small JPEG of its own under the temporary home.
  std::string Picture(const std::string& name) {
    static const std::string jpeg = testing_support::EncodeJpeg(testing_support::PhotoLikePicture(24, 16));
    return home.WriteFile(name, jpeg);
  }
  std::filesystem::path StoreFile() const { return home.ConfigHome() / "Tarnwick" / "Miravel.ini"; }
  void WriteStore(const std::string& text) const { home.WriteFile("config/Tarnwick/Miravel.ini", text); }

  CMiravelApp& Start(const std::string& commandLine = "") {
    return Start(commandLine.empty() ? std::vector<std::string>{} : std::vector<std::string>{commandLine});
  }
  CMiravelApp& Start(const std::vector<std::string>& arguments) {
    app = std::make_unique<CMiravelApp>();
    std::vector<char*> argv = {const_cast<char*>("miravel")};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    app->m_lpCmdLine = JoinCommandLine(static_cast<int>(argv.size()), argv.data());
    app->m_arguments = arguments;
    EXPECT_TRUE(app->InitApplication());
    EXPECT_TRUE(app->InitInstance());
    Pump();
    return *app;
  }
  CMainFrame* Frame() const { return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr; }
  void Stop() { app_testing::Stop(app); }
  static void ClearQuitRequest() { app_testing::ClearQuitRequest(); }
  static void Pump(int rounds = 10) { app_testing::Pump(rounds); }
  std::vector<std::string> OpenPaths() const { return app_testing::OpenPaths(*app); }
  // A second start handing the path over: it runs on another thread, the
  // first instance serves it on the UI thread. False when it was not taken;
  // eachPump runs on the UI thread while the hand-over is under way.
  bool HandOver(const std::string& path, const std::function<void()>& eachPump = {}) {
    auto sent = std::async(std::launch::async, [&] { return SendOpenRequest(path); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
      Pump(1);
      if (eachPump) eachPump();
    }
    return sent.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready && sent.get();
  }
  bool IsEnabled(UINT id) const {
    CCmdUI ui;
    ui.m_nID = id;
    Frame()->UpdateCommand(&ui);
    return ui.m_bEnabled;
  }

  testing_support::TempHome home;
  testing_support::MessageBoxRecorder boxes;
  std::unique_ptr<CMiravelApp> app;
  std::filesystem::path m_startDirectory;
};

TEST_F(ShellTest, AnEmptyStoreStartsAtTheDefaultsShownNormally) {
  Start();
  ASSERT_NE(Frame(), nullptr);
  EXPECT_TRUE(Frame()->IsWindowVisible());
  EXPECT_FALSE(Frame()->IsIconic());
  EXPECT_FALSE(Frame()->IsZoomed());
  EXPECT_EQ(app->m_options.m_nShowState, 1);
  EXPECT_EQ(app->m_options.m_nRenderMode, 1);
  EXPECT_EQ(app->m_options.m_nBrowseSeconds, 10u);
  EXPECT_EQ(app->m_options.m_nDctMethod, 1);
  EXPECT_EQ(std::filesystem::current_path(), m_startDirectory);
  EXPECT_EQ(app->m_nWinVersion, 4 * 256);
  EXPECT_TRUE(app->m_documentList.empty());
  // Nothing is written before the exit.
  EXPECT_FALSE(std::filesystem::exists(StoreFile()));
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ShellTest, AStoredMaximizedWindowComesBackMaximized) {
  WriteStore("[Defaults]\nSS=2\nPL=40\nPT=30\nPR=640\nPB=430\n");
  Start();
  EXPECT_TRUE(Frame()->IsZoomed());
  EXPECT_EQ(app->m_options.m_nShowState, 2);
}

// The stored rectangle is the window's whole rectangle, applied before the
// window is first shown; it must come back as it was, or the window creeps
// from one start to the next.
TEST_F(ShellTest, AStoredRectangleComesBackExactlyShownNormallyOrMaximized) {
  WriteStore("[Defaults]\nSS=1\nPL=40\nPT=30\nPR=640\nPB=430\n");
  Start();
  RECT rect;
  Frame()->GetWindowRect(&rect);
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 30);
  EXPECT_EQ(rect.right, 640);
  EXPECT_EQ(rect.bottom, 430);
  Stop();

  WriteStore("[Defaults]\nSS=2\nPL=40\nPT=30\nPR=640\nPB=430\n");
  Start();
  WINDOWPLACEMENT placement;
  Frame()->GetWindowPlacement(&placement);
  EXPECT_EQ(placement.rcNormalPosition.left, 40);
  EXPECT_EQ(placement.rcNormalPosition.top, 30);
  EXPECT_EQ(placement.rcNormalPosition.right, 640);
  EXPECT_EQ(placement.rcNormalPosition.bottom, 430);
}

TEST_F(ShellTest, AStoredRectangleWithRightEdgeZeroIsNotApplied) {
  Start();
  RECT unplaced;
  Frame()->GetWindowRect(&unplaced);
  Stop();

  WriteStore("[Defaults]\nSS=1\nPL=40\nPT=30\nPR=0\nPB=430\n");
  Start();
  RECT rect;
  Frame()->GetWindowRect(&rect);
  EXPECT_EQ(rect.left, unplaced.left);
  EXPECT_EQ(rect.top, unplaced.top);
  EXPECT_EQ(rect.right, unplaced.right);
  EXPECT_EQ(rect.bottom, unplaced.bottom);
}

TEST_F(ShellTest, WithoutACommandLineAMinimizedWindowStaysMinimized) {
  WriteStore("[Defaults]\nSS=0\n");
  Start();
  EXPECT_TRUE(Frame()->IsIconic());
}

TEST_F(ShellTest, ACommandLinePathInQuotesAndBlanksOpensAndShowsTheWindowNormally) {
  WriteStore("[Defaults]\nSS=0\n");
  const std::string path = Picture("my photo.jpg");
  Start("  \"" + path + "\" ");
  EXPECT_FALSE(Frame()->IsIconic());
  EXPECT_FALSE(Frame()->IsZoomed());
  EXPECT_EQ(OpenPaths(), std::vector<std::string>{path});
}

// Each argument is one path; a folder stands for its pictures in
// file-manager order; together they open as a drop of them would.
TEST_F(ShellTest, SeveralPathsAndAFolderOnTheCommandLineOpenAsADropOfThePictures) {
  const std::string a = Picture("a b.jpg");
  const std::string two = Picture("pics/img2.jpg");
  const std::string ten = Picture("pics/img10.jpg");
  home.WriteFile("pics/notes.txt", "not a picture");
  Start(std::vector<std::string>{a, home.Root().string() + "/pics"});
  EXPECT_EQ(OpenPaths(), (std::vector<std::string>{a, two, ten}));
  EXPECT_TRUE(boxes.Boxes().empty());
  Stop();

  // "Create a slide show from files": the same start is one slide show.
  WriteStore("[Defaults]\nDM=1\nDA=1\n");
  Start(std::vector<std::string>{home.Root().string() + "/pics", a});
  EXPECT_EQ(app->m_slideList, (std::list<std::string>{two, ten, a}));
  ASSERT_EQ(app->m_documentList.size(), 1u);
  EXPECT_EQ(app->m_documentList.front()->m_imageList.size(), 3u);
  Stop();

  // A folder without pictures opens nothing and says so.
  std::filesystem::create_directory(home.Root() / "empty");
  Start(std::vector<std::string>{(home.Root() / "empty").string()});
  EXPECT_TRUE(OpenPaths().empty());
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{CDocument::kFailedToOpenText});
}

TEST_F(ShellTest, ASecondStartHandsAllItsPathsOverInOneRequestAndHearsWhatFailed) {
  const std::string a = Picture("a.jpg");
  const std::string b = Picture("b.jpg");
  const std::string folded = Picture("pics/c.jpg");
  const std::string text = home.WriteFile("notes.txt", "not a picture");
  const std::string missing = (home.Root() / "missing.jpg").string();
  Start();
  const auto handOver = [&](const std::vector<std::string>& paths) {
    OpenRequestOutcome outcome;
    auto sent = std::async(std::launch::async, [&] { return SendOpenRequest(paths, 5000, &outcome); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
      Pump(1);
    EXPECT_TRUE(sent.get());
    Pump();
    return outcome;
  };
  OpenRequestOutcome outcome = handOver({a, missing, b, (home.Root() / "pics").string()});
  EXPECT_EQ(OpenPaths(), (std::vector<std::string>{a, b, folded}));
  EXPECT_TRUE(outcome.anyOpened);
  EXPECT_EQ(outcome.failures, std::vector<std::string>{missing + ": No such file or directory"});

  // Nothing of it opens: the start that handed it over is told so.
  boxes.Clear();
  outcome = handOver({missing, text});
  EXPECT_FALSE(outcome.anyOpened);
  EXPECT_EQ(outcome.failures,
            (std::vector<std::string>{missing + ": No such file or directory", text + ": Unsupported file type."}));
  // The boxes keep their texts.
  EXPECT_EQ(boxes.Texts().front(), CDocument::kFailedToOpenText);
}

// Next Picture and Previous Picture put the folder's neighbour in the
// window's place, in file-manager order and wrapping; a picture that does
// not decode is passed over with its error in the status bar, not a box.
TEST_F(ShellTest, NextAndPreviousPictureWalkTheFolderPassingOverWhatFails) {
  const std::string one = Picture("pics/img1.jpg");
  const std::string two = Picture("pics/img2.jpg");
  const std::string bad = home.WriteFile("pics/img3.jpg", "not a picture");
  const std::string ten = Picture("pics/img10.jpg");
  home.WriteFile("pics/notes.txt", "not a picture either");
  Start(one);
  // The command, then the new window alone once the old one (and any that
  // failed on the way) has gone.
  const auto step = [&](UINT id, const std::string& expected) {
    Frame()->SendMessage(WM_COMMAND, id, 0);
    for (int i = 0; i < 500 && OpenPaths() != std::vector<std::string>{expected}; ++i) Pump(1);
    return OpenPaths();
  };
  EXPECT_EQ(step(ID_VIEW_NEXT_PICTURE, two), std::vector<std::string>{two});
  EXPECT_EQ(step(ID_VIEW_NEXT_PICTURE, ten), std::vector<std::string>{ten});
  EXPECT_EQ(Frame()->GetStatusBar().GetPaneText(0), bad + ": Not a JPEG file: starts with 0x6e 0x6f");
  EXPECT_EQ(step(ID_VIEW_NEXT_PICTURE, one), std::vector<std::string>{one});  // round to the first
  EXPECT_EQ(step(ID_VIEW_PREVIOUS_PICTURE, ten), std::vector<std::string>{ten});
  EXPECT_EQ(step(ID_VIEW_PREVIOUS_PICTURE, two), std::vector<std::string>{two});
  EXPECT_TRUE(boxes.Boxes().empty());
  // The window's title follows the picture.
  ASSERT_EQ(app->m_documentList.size(), 1u);
  EXPECT_EQ(app->m_documentList.front()->GetTitle(), two);
}

TEST_F(ShellTest, AFileNameHoldingAQuoteOpensFromTheCommandLineAndThroughTheRunningInstance) {
  const std::string first = Picture("say \"cheese\".jpg");
  const std::string second = Picture("12\" ruler.jpg");
  Start(first);
  EXPECT_EQ(OpenPaths(), std::vector<std::string>{first});
  std::filesystem::current_path(home.Root());
  const std::string handed = OpenRequestPathFromCommandLine("12\" ruler.jpg");
  EXPECT_TRUE(HandOver(handed));
  Pump();
  EXPECT_EQ(OpenPaths(), (std::vector<std::string>{first, second}));
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ShellTest, AStartDirectoryIsEnteredAfterTheCommandLineOpened) {
  const std::string path = Picture("here/boat.jpg");
  const std::filesystem::path elsewhere = home.Path("elsewhere");
  std::filesystem::create_directories(elsewhere);
  WriteStore("[Defaults]\nDD=" + elsewhere.string() + "\n");
  std::filesystem::current_path(home.Path("here"));
  Start("boat.jpg");  // relative to the directory the program started in
  EXPECT_EQ(OpenPaths(), std::vector<std::string>{path});
  EXPECT_EQ(std::filesystem::current_path(), elsewhere);
}

TEST_F(ShellTest, ReplaceCurrentWindowClosesTheOldWindowOnlyForAnotherFileAndAfterTheNewOne) {
  const std::string first = Picture("first.jpg");
  const std::string second = Picture("second.jpg");
  Start();
  app->m_options.m_nOpenAction = 1;

  CDocument* firstDoc = app->OpenDocumentFile(first.c_str());
  ASSERT_NE(firstDoc, nullptr);
  Pump();
  // The same file by another name: nothing closes, the window is activated.
  std::filesystem::current_path(home.Root());
  EXPECT_EQ(app->OpenDocumentFile("./first.jpg"), firstDoc);
  Pump();
  EXPECT_EQ(OpenPaths(), std::vector<std::string>{first});

  CDocument* secondDoc = app->OpenDocumentFile(second.c_str());
  ASSERT_NE(secondDoc, nullptr);
  // The new window exists before the old one goes.
  EXPECT_EQ(OpenPaths(), (std::vector<std::string>{first, second}));
  Pump();
  EXPECT_EQ(OpenPaths(), std::vector<std::string>{second});
  EXPECT_TRUE(boxes.Boxes().empty());

  // An open that fails leaves the window it would have replaced.
  std::filesystem::create_directories(home.Path("a folder"));
  for (const std::string& failing : {home.Path("missing.jpg").string(), home.Path("a folder").string()}) {
    EXPECT_EQ(app->OpenDocumentFile(failing.c_str()), nullptr) << failing;
    Pump();
    EXPECT_EQ(OpenPaths(), std::vector<std::string>{second}) << failing;
  }
  EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST_F(ShellTest, CreateNewWindowKeepsEveryWindow) {
  Start();
  app->OpenDocumentFile(Picture("a.jpg").c_str());
  app->OpenDocumentFile(Picture("b.jpg").c_str());
  Pump();
  EXPECT_EQ(app->m_documentList.size(), 2u);
}

TEST_F(ShellTest, OpeningRestoresAMinimizedMainWindow) {
  Start();
  app->m_options.m_nShowState = 2;
  Frame()->ShowWindow(SW_MINIMIZE);
  Pump();
  app->OpenDocumentFile(Picture("a.jpg").c_str());
  Pump();
  EXPECT_FALSE(Frame()->IsIconic());
  EXPECT_TRUE(Frame()->IsZoomed());
}

TEST_F(ShellTest, TheRecentListKeepsFourEntriesAndNeverASlideShowName) {
  Start();
  std::vector<std::string> paths;
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}) {
    paths.push_back(home.Path(name).string());
    app->AddToRecentFileList(paths.back());
  }
  app->AddToRecentFileList("A List");
  app->AddToRecentFileList(home.Path("Holiday Data List").string());  // a real file ending so
  ASSERT_NE(app->GetRecentFileList(), nullptr);
  EXPECT_EQ(app->GetRecentFileList()->Entries(), (std::vector<std::string>{paths[4], paths[3], paths[2], paths[1]}));

  // Opening a file puts it on the list; the list is stored at exit.
  const std::string picture = Picture("boat.jpg");
  app->OpenDocumentFile(picture.c_str());
  Pump();
  EXPECT_EQ(app->GetRecentFileList()->Entries().front(), picture);
  Stop();
  EXPECT_EQ(ProfileString(StoreFile(), "Recent File List", "File1"), picture);
}

// The store holds one line per value, so a path with a line break cannot be
// kept: it stays off the list and the others keep their places.
TEST_F(ShellTest, ARecentPathTheStoreRefusesShiftsNoOtherEntry) {
  Start();
  std::vector<std::string> paths;
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) {
    paths.push_back(home.Path(name).string());
    app->AddToRecentFileList(paths.back());
  }
  const std::vector<std::string> newestFirst(paths.rbegin(), paths.rend());
  Stop();
  Start();
  for (const char* name : {"two\nlines.jpg", "carriage\rreturn.jpg"}) {
    SCOPED_TRACE(name);
    const std::string refused = Picture(name);
    app->OpenDocumentFile(refused.c_str());  // the picture opens; only the list leaves it out
    Pump();
    EXPECT_EQ(OpenPaths().back(), refused);
    EXPECT_EQ(app->GetRecentFileList()->Entries(), newestFirst);
  }
  Stop();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(ProfileString(StoreFile(), "Recent File List", ("File" + std::to_string(i + 1)).c_str()), newestFirst[i]);
  Start();
  EXPECT_EQ(app->GetRecentFileList()->Entries(), newestFirst);
}

TEST_F(ShellTest, ADropOnAMinimizedWindowRestoresItAndBecomesASlideShowByTheRule) {
  const std::string a = Picture("a.jpg");
  const std::string b = Picture("b.jpg");
  Start();
  app->m_options.m_nDropAction = 1;  // "Create a slide show from files"
  app->m_options.m_bAddToList = TRUE;
  app->m_options.m_nShowState = 2;
  Frame()->ShowWindow(SW_MINIMIZE);
  Pump();

  Frame()->OnDropFiles(CreateDrop({a, b}));
  Pump();
  EXPECT_FALSE(Frame()->IsIconic());
  EXPECT_TRUE(Frame()->IsZoomed());
  EXPECT_EQ(app->m_slideList, (std::list<std::string>{a, b}));
  ASSERT_EQ(app->m_documentList.size(), 1u);
  EXPECT_EQ(app->m_documentList.front()->m_imageList.size(), 2u);  // a slide show of the two

  // With "Add to existing list" the dropped paths follow the list, even those
  // already in it.
  Frame()->OnDropFiles(CreateDrop({a}));
  Pump();
  EXPECT_EQ(app->m_slideList, (std::list<std::string>{a, b, a}));
}

TEST_F(ShellTest, ADropWithoutTheListCountedOpensAWindowPerFileUnlessReplacing) {
  const std::vector<std::string> files = {Picture("a.jpg"), Picture("b.jpg"), Picture("c.jpg")};
  Start();
  app->m_options.m_nDropAction = 1;
  app->m_options.m_bAddToList = FALSE;
  app->m_slideList = {"kept.jpg"};
  Frame()->OnDropFiles(CreateDrop(files));
  Pump();
  EXPECT_EQ(OpenPaths(), files);
  EXPECT_EQ(app->m_slideList, std::list<std::string>{"kept.jpg"});

  // "Replace Current Window" makes the same drop a slide show of the three alone.
  app->m_options.m_nOpenAction = 1;
  Frame()->OnDropFiles(CreateDrop(files));
  Pump();
  EXPECT_EQ(app->m_slideList, (std::list<std::string>(files.begin(), files.end())));
}

TEST_F(ShellTest, ClosingMaximizedStoresStateTwoAndTheRestoredRectangle) {
  Start();
  Frame()->MoveWindow(50, 60, 500, 400, TRUE);
  Pump();
  Frame()->ShowWindow(SW_SHOWMAXIMIZED);
  Pump();
  EXPECT_EQ(app->m_options.m_nShowState, 2);
  Frame()->SendMessage(WM_CLOSE);
  Pump();
  EXPECT_EQ(app->m_options.m_nShowState, 2);
  EXPECT_EQ(app->m_options.m_rcWindow.left, 50);
  EXPECT_EQ(app->m_options.m_rcWindow.top, 60);
  EXPECT_EQ(app->m_options.m_rcWindow.right, 550);
  EXPECT_EQ(app->m_options.m_rcWindow.bottom, 460);
}

TEST_F(ShellTest, MinimizingKeepsTheStateAndClosingMinimizedStoresZero) {
  Start();
  Frame()->ShowWindow(SW_MINIMIZE);
  Pump();
  EXPECT_EQ(app->m_options.m_nShowState, 1);
  Frame()->SendMessage(WM_CLOSE);
  Pump();
  EXPECT_EQ(app->m_options.m_nShowState, 0);
}

TEST_F(ShellTest, OptionsAreWrittenOnceAtExitAndReadBackAtTheNextStart) {
  Start();
  app->m_options.m_nBrowseSeconds = 42;
  app->m_options.m_nOpenAction = 1;
  Frame()->MoveWindow(20, 30, 600, 450, TRUE);
  Pump();
  Frame()->SendMessage(WM_CLOSE);
  Pump();
  // The close stored the bars; the options wait for the exit.
  EXPECT_EQ(GetPrivateProfileIntA("Defaults", "BT", -1, StoreFile().c_str()), static_cast<UINT>(-1));
  app->ExitInstance();
  app.reset();
  ClearQuitRequest();
  EXPECT_EQ(GetPrivateProfileIntA("Defaults", "BT", -1, StoreFile().c_str()), 42u);
  EXPECT_EQ(GetPrivateProfileIntA("Defaults", "SS", -1, StoreFile().c_str()), 1u);
  EXPECT_EQ(GetPrivateProfileIntA("Defaults", "PR", -1, StoreFile().c_str()) -
                GetPrivateProfileIntA("Defaults", "PL", -1, StoreFile().c_str()),
            600u);

  Start();
  EXPECT_EQ(app->m_options.m_nBrowseSeconds, 42u);
  EXPECT_EQ(app->m_options.m_nOpenAction, 1);
}

TEST_F(ShellTest, TheExitEmptiesTheSlideList) {
  Start();
  app->m_slideList = {"a.jpg", "b.jpg"};
  Frame()->SendMessage(WM_CLOSE);
  Pump();
  app->ExitInstance();
  EXPECT_TRUE(app->m_slideList.empty());
  app.reset();
  ClearQuitRequest();
}

TEST_F(ShellTest, AMainFrameThatCannotBeMadeEndsTheStartAndTheExitStillSaves) {
  ClearResources();  // no toolbar bitmap: the frame's creation fails
  app = std::make_unique<CMiravelApp>();
  EXPECT_TRUE(app->InitApplication());
  EXPECT_FALSE(app->InitInstance());
  EXPECT_EQ(app->m_pMainWnd, nullptr);
  app->ExitInstance();
  app.reset();
  EXPECT_EQ(GetPrivateProfileIntA("Defaults", "SS", -1, StoreFile().c_str()), 1u);
  EXPECT_EQ(ProfileString(StoreFile(), "Defaults", "DD"), m_startDirectory.string());
}

TEST_F(ShellTest, AHiddenToolbarTakesNoRoomAndStaysHiddenAtTheNextStart) {
  Start();
  EXPECT_EQ(Frame()->GetToolBar().GetCount(), 17);
  EXPECT_EQ(Frame()->GetToolBar().GetItemID(0), ID_FILE_OPEN);
  EXPECT_EQ(Frame()->GetToolBar().GetItemID(16), ID_APP_ABOUT);
  EXPECT_GT(Frame()->GetToolBarHeight(), 0);
  EXPECT_GT(Frame()->GetStatusBarHeight(), 0);
  EXPECT_TRUE(Frame()->ExecuteCommand(ID_VIEW_TOOLBAR));
  Pump();
  EXPECT_EQ(Frame()->GetToolBarHeight(), 0);
  Stop();

  Start();
  EXPECT_EQ(Frame()->GetToolBarHeight(), 0);
  EXPECT_GT(Frame()->GetStatusBarHeight(), 0);
}

TEST_F(ShellTest, AToolbarDockedOnASideTakesNoHeightAndOneAtTheBottomDoes) {
  // DockArea as the bar state stores it: 1 left, 2 right, 8 bottom.
  for (const auto& [area, takesHeight] : {std::pair{1, false}, std::pair{2, false}, std::pair{8, true}}) {
    WriteStore("[Miravel-Summary]\nBars=1\n[Miravel-Bar0]\nBarID=59392\nVisible=1\nDockArea=" + std::to_string(area) +
               "\n");
    Start();
    if (takesHeight) {
      EXPECT_GT(Frame()->GetToolBarHeight(), 0) << area;
    } else {
      EXPECT_EQ(Frame()->GetToolBarHeight(), 0) << area;
    }
    Stop();
  }
}

// Counts the paint events of one top-level window and everything in it.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* window) : m_window(window) { QCoreApplication::instance()->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && widget && widget->window() == m_window) ++paints;
    return false;
  }
  int paints = 0;

 private:
  QWidget* m_window;
};

TEST_F(ShellTest, TheFrameIsPaintedBeforeTheNewWindowWaitsForThePictureSize) {
  const std::string path = Picture("waited for.jpg");
  Start();
  // Nothing runs the loop between the open and its wait: what is painted by
  // the time the open returns was painted before the wait.
  PaintCounter counter(Frame()->GetWidget());
  ASSERT_NE(app->OpenDocumentFile(path.c_str()), nullptr);
  EXPECT_GT(counter.paints, 0);
}

TEST_F(ShellTest, CommandsWithoutAHandlerYetAreDisabled) {
  Start();
  EXPECT_TRUE(IsEnabled(ID_FILE_OPEN));
  EXPECT_TRUE(IsEnabled(ID_APP_ABOUT));
  EXPECT_TRUE(IsEnabled(ID_APP_EXIT));
  EXPECT_TRUE(IsEnabled(ID_FILE_SLIDESHOW));
  EXPECT_FALSE(IsEnabled(ID_OPTIONS_BRIGHTER));
}

TEST_F(ShellTest, TheDesktopEntryIsWrittenAndOnlyMissingDefaultsAreSet) {
  home.WriteFile("config/mimeapps.list",
                 "[Added Associations]\nimage/png=viewer.desktop;\n\n"
                 "[Default Applications]\nimage/gif=other.desktop\nimage/bmp=\n");
  Start();
  const std::string entry = ReadFile(home.DataHome() / "applications" / "org.tarnwick.Miravel.desktop");
  EXPECT_NE(entry.find("MimeType=image/jpeg;image/gif;image/x-photo-cd;image/bmp;"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Exec=\""), std::string::npos) << entry;
  EXPECT_NE(entry.find("\" %F\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Name=Miravel\n"), std::string::npos) << entry;

  const std::string mimeapps = ReadFile(home.ConfigHome() / "mimeapps.list");
  EXPECT_NE(mimeapps.find("image/jpeg=org.tarnwick.Miravel.desktop"), std::string::npos) << mimeapps;
  EXPECT_NE(mimeapps.find("image/gif=other.desktop"), std::string::npos) << mimeapps;
  EXPECT_EQ(mimeapps.find("image/gif=org.tarnwick.Miravel.desktop"), std::string::npos) << mimeapps;
  EXPECT_NE(mimeapps.find("image/bmp=org.tarnwick.Miravel.desktop"), std::string::npos) << mimeapps;
  EXPECT_NE(mimeapps.find("image/x-photo-cd=org.tarnwick.Miravel.desktop"), std::string::npos) << mimeapps;
  EXPECT_NE(mimeapps.find("image/png=viewer.desktop;"), std::string::npos) << mimeapps;
}

TEST_F(ShellTest, ADefaultAnywhereInTheLookupIsKept) {
  // One type each with a default in a system-wide list; the others have none.
  home.WriteFile("system-config/mimeapps.list", "[Default Applications]\nimage/jpeg=system.desktop;\n");
  home.WriteFile("system-data/applications/mimeapps.list", "[Default Applications]\nimage/gif=data.desktop;\n");
  home.WriteFile("system-data/applications/defaults.list", "[Default Applications]\nimage/bmp=legacy.desktop\n");
  Start();
  const std::string mimeapps = ReadFile(home.ConfigHome() / "mimeapps.list");
  // Every other type the formats list names has no default, so Miravel becomes it.
  std::string expected = "[Default Applications]\n";
  for (const std::string& type : PictureMimeTypes()) {
    if (type != "image/jpeg" && type != "image/gif" && type != "image/bmp")
      expected += type + "=org.tarnwick.Miravel.desktop;\n";
  }
  EXPECT_EQ(mimeapps, expected);
  EXPECT_EQ(GetDefaultApplication("image/jpeg"), "system.desktop");
  EXPECT_EQ(GetDefaultApplication("image/bmp"), "legacy.desktop");
}

TEST_F(ShellTest, AnInstalledEntryForThisProgramIsNotShadowedAndTheEarlierEntryGoes) {
  // What an earlier start wrote: its entry under the old name and the default naming it.
  home.WriteFile("data/applications/miravel.desktop",
                 "[Desktop Entry]\nType=Application\nName=Miravel\nComment=Graphics image viewing\n"
                 "Exec=\"/old/miravel\" %f\nIcon=miravel\n");
  home.WriteFile("data/applications/other.desktop", "[Desktop Entry]\nName=Other\nExec=other %f\n");
  home.WriteFile("config/mimeapps.list", "[Default Applications]\nimage/jpeg=miravel.desktop;\n");
  home.WriteFile(
      "system-data/applications/org.tarnwick.Miravel.desktop",
      "[Desktop Entry]\nType=Application\nName=Miravel\nExec=" + QuoteExecArgument(GetExecutablePath()) + " %f\n");
  Start();
  const auto applications = home.DataHome() / "applications";
  EXPECT_FALSE(std::filesystem::exists(applications / "miravel.desktop"));
  EXPECT_FALSE(std::filesystem::exists(applications / "org.tarnwick.Miravel.desktop"));
  EXPECT_TRUE(std::filesystem::exists(applications / "other.desktop"));
  EXPECT_EQ(GetDefaultApplication("image/jpeg"), "org.tarnwick.Miravel.desktop");
  EXPECT_EQ(GetDefaultApplication("image/gif"), "org.tarnwick.Miravel.desktop");
  Stop();

  // An installed entry of another program under the id does not count.
  home.WriteFile("system-data/applications/org.tarnwick.Miravel.desktop",
                 "[Desktop Entry]\nType=Application\nName=Miravel\nExec=/usr/bin/not-this-one %f\n");
  Start();
  EXPECT_TRUE(std::filesystem::exists(applications / "org.tarnwick.Miravel.desktop"));
}

TEST_F(ShellTest, ASecondInstanceHandsItsPathToTheFirst) {
  const std::string path = Picture("handed over.jpg");
  Start();
  EXPECT_TRUE(HandOver(path));
  Pump();
  EXPECT_EQ(OpenPaths(), std::vector<std::string>{path});
}

// The threads of this process other than Qt's pooled workers (which large
// image transforms borrow and which outlive them by half a minute).
int ThreadCount() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name != "Thread (pooled)") ++count;
  }
  return count;
}

// Forty pictures asked for by one second start after another, with windows
// closed while their pictures decode (by the close command, by the frame's
// own close, the oldest when a third is open, and the last ones at once at
// the end): this instance takes every request,
// nothing is reported, and every document and load thread goes (the test
// build's leak checker sees the memory).
TEST_F(ShellTest, FortyOpenRequestsWithWindowsClosedMidDecodeLeaveNothingBehind) {
  // Slow enough to decode (progressive, 12 megapixels, reduced to a palette
  // in two passes) that a window closed just after it opened is still
  // decoding; the palette display is also where the rows a view draws from
  // belong to the document.
  struct PaletteDisplay {
    DisplayModel previous = GetDisplayModel();
    PaletteDisplay() { SetDisplayModel(DisplayModel::Palette8()); }
    ~PaletteDisplay() { SetDisplayModel(previous); }
  } display;
  const std::string jpeg = testing_support::EncodeJpeg(testing_support::PhotoLikePicture(4000, 3000), 85, true);
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back(home.WriteFile("stress/picture " + std::to_string(i) + ".jpg", jpeg));
  Start();
  const int threadsBefore = ThreadCount();
  int closedWhileDecoding = 0;
  const auto close = [&](CMiravelDoc* doc, int how) {
    if (doc->m_pImage && doc->m_pImage->m_nState != kImageLoaded) ++closedWhileDecoding;
    CView* view = doc->GetViews().front();
    if (how == 0) view->PostMessage(WM_COMMAND, ID_FILE_CLOSE, 0);
    if (how == 1) view->GetParentFrame()->PostMessage(WM_CLOSE, 0, 0);
    if (how == 2) doc->OnCloseDocument();
  };
  for (int i = 0; i < 40; ++i) {
    // Two of three go as soon as their window is there.
    const std::size_t before = app->m_documentList.size();
    bool closed = i % 3 == 0;
    const bool taken = HandOver(OpenRequestPathFromCommandLine(paths[i]), [&] {
      if (!closed && app->m_documentList.size() > before) {
        close(app->m_documentList.back(), i % 3 - 1);
        closed = true;
      }
    });
    ASSERT_TRUE(taken) << "request " << i << " was not taken by the running instance";
    Pump();  // the posted closes
    // At most two windows stay.
    while (app->m_documentList.size() > 2) close(app->m_documentList.front(), 2);
  }
  while (!app->m_documentList.empty()) close(app->m_documentList.back(), 2);
  Pump();
  std::printf("  %d windows closed while decoding\n", closedWhileDecoding);
  EXPECT_GT(closedWhileDecoding, 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  // A load thread may still be on its way out after its last signal.
  for (int wait = 0; wait < 200 && ThreadCount() > threadsBefore; ++wait) Pump(1);
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(ShellTest, FileOpenOffersTheTemplateFilterAndAllFilesAndOpensTheChoice) {
  const std::string path = Picture("chosen.jpg");
  Start();
  QStringList filters;
  CFileDialog::SetModalHook([&](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    dialog->selectFile(QString::fromStdString(path));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  EXPECT_TRUE(Frame()->ExecuteCommand(ID_FILE_OPEN));
  Pump();
  EXPECT_EQ(filters, (QStringList{"Image Files (*.jpg;*.gif,*.pcd,*.bmp)", "All Files (*.*)"}));
  EXPECT_EQ(OpenPaths(), std::vector<std::string>{path});
}

TEST_F(ShellTest, ThePaletteQueryNeedsAnActivePictureWindow) {
  Start();
  EXPECT_FALSE(Frame()->OnQueryNewPalette());
  app->OpenDocumentFile(Picture("a.jpg").c_str());
  Pump();
  EXPECT_TRUE(Frame()->OnQueryNewPalette());
}

TEST_F(ShellTest, AViewIsOnTheTickingListAtMostOnceWhileItsPictureLoads) {
  Start();
  CDocument* doc = app->OpenDocumentFile(Picture("a.jpg").c_str());
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->GetViews().size(), 1u);
  auto* view = dynamic_cast<CMiravelView*>(doc->GetViews().front());
  ASSERT_NE(view, nullptr);
  // The load's end is posted, so until the loop runs the view is still ticking.
  EXPECT_EQ(Frame()->GetTickingViews(), std::list<CMiravelView*>{view});
  Frame()->AddTickingView(view);
  EXPECT_EQ(Frame()->GetTickingViews().size(), 1u);
  Frame()->RemoveTickingView(view);
  EXPECT_TRUE(Frame()->GetTickingViews().empty());
  Frame()->RemoveTickingView(view);
  Frame()->AddTickingView(view);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Frame()->GetTickingViews().empty() && std::chrono::steady_clock::now() < deadline) Pump(1);
  EXPECT_TRUE(Frame()->GetTickingViews().empty());  // the view left when its picture was in
}

TEST_F(ShellTest, TheAboutBoxShowsItsFourTexts) {
  Start();
  std::string caption;
  std::vector<std::string> labels;
  std::string button;
  bool icon = false;
  CDialog::SetModalHook([&](CDialog* dialog) {
    QWidget* widget = dialog->GetWidget();
    caption = widget->windowTitle().toStdString();
    for (QLabel* label : widget->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) labels.push_back(label->text().toStdString());
      if (!label->pixmap().isNull()) icon = true;
    }
    for (QPushButton* push : widget->findChildren<QPushButton*>()) button = push->text().toStdString();
    dialog->PressButton(IDOK);
  });
  EXPECT_TRUE(Frame()->ExecuteCommand(ID_APP_ABOUT));
  EXPECT_EQ(caption, "About Miravel");
  EXPECT_EQ(labels, (std::vector<std::string>{"Miravel Version 1.70", "Graphics Image Viewing for Linux"}));
  EXPECT_EQ(button, "OK");
  EXPECT_TRUE(icon);
}

}  // namespace

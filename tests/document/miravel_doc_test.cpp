// The image document: construction and its thread, opening one picture or a
// slide show, and the settings file beside the picture.
#include "document/miravel_doc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "app/miravel_app.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/document/document_test_util.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_env.h"

namespace {

// Drives the image document from construction through opening to its end, and checks what each
// stage leaves behind. A document joins the application's list and takes its copy of the decode
// options when constructed; opening then sets the picture, path and title, and the settings file
// is read by a separate call afterwards. Closing writes changed settings and destroys the
// document, so nothing may touch the pointer after that. Loads started ahead of a document are
// state shared by all documents, so the tests that start one also take it over or discard it. The
// application class here records the recent-file paths so that they can be compared.
class RecordingApp : public CMiravelApp {
 public:
  void AddToRecentFileList(const std::string& path) override { m_recent.push_back(path); }
  std::vector<std::string> m_recent;
};

// Members are destroyed in reverse order, the application first and the temporary home last. The
// tests therefore end their documents inside the test body, while the application and its document
// list still exist.
class DocTest : public ::testing::Test {
 protected:
  std::string Picture(const std::string& name) {
    // Encoded once, on the first call, and shared by the tests that follow. The 8 pixel width is
    // what the load-ahead test expects of the decoded picture.
    static const std::string jpeg = testing_support::EncodeJpeg(testing_support::PhotoLikePicture(8, 8));
    return home.WriteFile(name, jpeg);
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Binary mode and raw buffer iterators keep each byte as stored, line ends included, so two
    // reads can be compared to show that a file was not rewritten.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  testing_support::TempHome home;
  testing_support::MessageBoxRecorder boxes;
  RecordingApp app;
};

TEST_F(DocTest, JoinsTheDocumentListAndKeepsItsCopyOfTheJpegOptions) {
  app.m_options.m_nDctMethod = 2;
  app.m_options.m_nUpsampling = 0;
  app.m_options.m_bDither = TRUE;
  app.m_options.m_bTwoPassQuantize = FALSE;
  auto* first = new CMiravelDoc;
  auto* second = new CMiravelDoc;
  // Changed only after both documents exist: the first one still holding 2 shows that it has a
  // copy and does not look at the application's options later.
  app.m_options.m_nDctMethod = 0;
  EXPECT_EQ(app.m_documentList, (std::list<CMiravelDoc*>{first, second}));
  ASSERT_NE(first->m_pContext, nullptr);
  EXPECT_EQ(first->m_pContext->m_nDctMethod, 2);
  EXPECT_EQ(first->m_pContext->m_nUpsampling, 0);
  EXPECT_TRUE(first->m_pContext->m_bDither);
  EXPECT_FALSE(first->m_pContext->m_bTwoPassQuantize);
  EXPECT_TRUE(first->m_bLoading);
  EXPECT_FALSE(first->m_bThreadFailed);
  // Deleting a document takes it out of the list by itself, and the other entry stays.
  delete first;
  EXPECT_EQ(app.m_documentList, (std::list<CMiravelDoc*>{second}));
  delete second;
  EXPECT_TRUE(app.m_documentList.empty());
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(DocTest, APictureKeepsItsPathsCaseEverywhere) {
  const std::string path = Picture("Pics/Boat.JPG");
  auto* doc = new CMiravelDoc;
  ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
  EXPECT_EQ(doc->m_pImage->m_strPath, path);
  EXPECT_EQ(doc->m_pContext->m_pImage, doc->m_pImage);
  EXPECT_TRUE(doc->m_imageList.empty());
  EXPECT_EQ(doc->GetPathName(), path);
  // The title is the bare file name after the open and becomes the full path once
  // LoadImageSettings has run, so the order of these checks matters.
  EXPECT_EQ(doc->GetTitle(), "Boat.JPG");
  EXPECT_EQ(app.m_recent, std::vector<std::string>{path});
  doc->LoadImageSettings();
  EXPECT_EQ(doc->GetTitle(), path);
  EXPECT_EQ(doc->m_strSettingsPath, home.Path("Pics/Boat.mcf").string());
  delete doc;
}

// The last dot is looked for in the whole path, not just in the file name. "/p.d/boat" is
// therefore cut at the directory's dot and gives "/p.mcf", and "boat", which has no dot, is
// replaced entirely by "mcf".
TEST_F(DocTest, SettingsFileNameReplacesWhatFollowsTheLastDot) {
  EXPECT_EQ(CMiravelDoc::SettingsPathFor("/p/Boat.JPG"), "/p/Boat.mcf");
  EXPECT_EQ(CMiravelDoc::SettingsPathFor("/p/b.c.jpg"), "/p/b.c.mcf");
  EXPECT_EQ(CMiravelDoc::SettingsPathFor("/p.d/boat"), "/p.mcf");
  EXPECT_EQ(CMiravelDoc::SettingsPathFor("boat"), "mcf");
}

TEST_F(DocTest, SettingsFileValuesAreReadWithTheirBiases) {
  const std::string path = Picture("boat.jpg");
  // The colour values are stored with 100 added, so CS0=90 means a brightness of 90 - 100 = -10.
  // SM has no bias and is read as 3. CS1 to CS3 are left out and must come back as 0, not as -100.
  home.WriteFile("boat.mcf", "[Settings]\r\nCS0=90\r\nSM=3\r\n");
  app.m_options.m_nRenderMode = 2;
  auto* doc = new CMiravelDoc;
  ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
  EXPECT_EQ(doc->m_pImage->m_nRenderMode, 2);  // the application's default until read
  doc->LoadImageSettings();
  const LoadedImage& image = *doc->m_pImage;
  EXPECT_EQ(image.m_nBrightness, -10);
  EXPECT_EQ(image.m_nContrast, 0);
  EXPECT_EQ(image.m_nRedGreenTint, 0);
  EXPECT_EQ(image.m_nColorfulness, 0);
  EXPECT_EQ(image.m_nRenderMode, 3);
  delete doc;
}

TEST_F(DocTest, AMissingSettingsFileLeavesTheDefaults) {
  const std::string path = Picture("boat.jpg");
  // Differs from the 1 that a document gets when no option is set, so the check below can tell the
  // application's value from a fixed fallback.
  app.m_options.m_nRenderMode = 0;
  auto* doc = new CMiravelDoc;
  ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
  doc->LoadImageSettings();
  EXPECT_EQ(doc->m_pImage->m_nBrightness, 0);
  EXPECT_EQ(doc->m_pImage->m_nRenderMode, 0);
  delete doc;
}

TEST_F(DocTest, ChangedSettingsAreWrittenOnCloseOnlyWhenWanted) {
  struct Case {
    const char* name;
    BOOL useConfigFiles;
    BOOL changed;
    bool written;
    // Used by the cases that name no picture of their own.
    const char* picture = "boat.jpg";
  } cases[] = {{"changed, UC on", TRUE, TRUE, true},
               {"unchanged, UC on", TRUE, FALSE, false},
               {"changed, UC off", FALSE, TRUE, false},
               // Its settings file would be the picture itself: it stays whole.
               {"a picture named .mcf", TRUE, TRUE, false, "boat.jpg.d/boat.mcf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Picture(c.picture);
    const std::string settings = home.Path("boat.mcf").string();
    // An earlier case may have written this file; without the removal the existence check could
    // pass or fail on its leftover.
    std::filesystem::remove(settings);
    // For the picture named .mcf this comparison is the one that counts: its settings path is the
    // picture itself, in another folder than `settings`, so only changed bytes would reveal a
    // write.
    const std::string before = Read(path);
    app.m_options.m_bUseConfigFiles = c.useConfigFiles;
    auto* doc = new CMiravelDoc;
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    doc->LoadImageSettings();
    LoadedImage& image = *doc->m_pImage;
    image.m_nBrightness = -10;
    image.m_nContrast = 25;
    image.m_nRedGreenTint = -100;
    image.m_nColorfulness = 7;
    image.m_nRenderMode = 3;
    // The values above are changed in each case, so the flag and the option alone decide whether a
    // file appears.
    doc->m_bSettingsChanged = c.changed;
    doc->OnCloseDocument();  // destroys the document
    EXPECT_EQ(Read(path), before);
    ASSERT_EQ(std::filesystem::exists(settings), c.written);
    if (c.written) {
      // The default of -1 comes back as the largest unsigned value, so a missing key cannot pass
      // for a written one. The written numbers carry the bias of 100: -10 gives 90, 25 gives 125,
      // -100 gives 0 and 7 gives 107.
      EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", -1, settings.c_str()), 90u);
      EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS1", -1, settings.c_str()), 125u);
      EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS2", -1, settings.c_str()), 0u);
      EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS3", -1, settings.c_str()), 107u);
      EXPECT_EQ(GetPrivateProfileIntA("Settings", "SM", -1, settings.c_str()), 3u);
    }
  }
}

TEST_F(DocTest, UseConfigFilesOffReadsNothing) {
  const std::string path = Picture("boat.jpg");
  home.WriteFile("boat.mcf", "[Settings]\nCS0=90\nSM=3\n");
  app.m_options.m_bUseConfigFiles = FALSE;
  auto* doc = new CMiravelDoc;
  ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
  doc->LoadImageSettings();
  EXPECT_EQ(doc->m_pImage->m_nBrightness, 0);
  // The file beside the picture says 3; 1 is the application's own default, which shows that the
  // file was not consulted.
  EXPECT_EQ(doc->m_pImage->m_nRenderMode, 1);
  delete doc;
}

TEST_F(DocTest, AListInAnyCaseOpensTheSlideList) {
  const std::string one = Picture("Slides/One.JPG");
  const std::string two = Picture("Slides/Two.Gif");
  app.m_slideList = {one, two};
  // The match ignores case and also accepts a directory in front of the name.
  for (const char* pseudo : {"A List", "a list", "C:/pics/A LiST"}) {
    SCOPED_TRACE(pseudo);
    auto* doc = new CMiravelDoc;
    ASSERT_TRUE(doc->OnOpenDocument(pseudo));
    ASSERT_EQ(doc->m_imageList.size(), 2u);
    EXPECT_EQ(doc->m_imageList.front()->m_strPath, one);
    EXPECT_EQ(doc->m_imageList.back()->m_strPath, two);
    EXPECT_EQ(doc->m_pImage, doc->m_imageList.front());
    EXPECT_EQ(doc->m_pContext->m_pImage, doc->m_pImage);
    // The document goes by the path of the first slide, not by the pseudo name it was opened with.
    EXPECT_EQ(doc->GetPathName(), one);
    // A slide show keeps its thread for the pictures that follow.
    doc->LoadCompleted();
    // For a single picture LoadCompleted ends the thread and clears this pointer.
    EXPECT_NE(doc->m_pContext, nullptr);
    delete doc;
  }
}

TEST_F(DocTest, OpensThatFailReportAndRefuse) {
  // A directory with a picture's extension: it exists, so a test for existence alone would let it
  // through.
  const std::string folder = (home.Root() / "folder.jpg").string();
  std::filesystem::create_directories(folder);
  struct Case {
    const char* name;
    std::string path;
    std::list<std::string> slides;
  } cases[] = {{"missing file", home.Path("none.jpg").string(), {}},
               {"a folder", folder, {}},
               {"empty slide list", "A List", {}},
               {"missing first slide", "A List", {home.Path("gone.jpg").string()}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    app.m_slideList = c.slides;
    auto* doc = new CMiravelDoc;
    EXPECT_FALSE(doc->OnOpenDocument(c.path.c_str()));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Failed to open document."});
    // A refused open leaves the document to its caller, who still has to delete it.
    delete doc;
  }
}

TEST_F(DocTest, ALoadStartedAheadIsTakenOverByTheDocumentThatOpensItsPathAndHoldsItsResult) {
  const std::string path = Picture("ahead.jpg");
  CMiravelDoc::StartLoadAhead(path);
  auto* doc = new CMiravelDoc;
  // The constructor already takes the waiting load over, before any path is known; the open then
  // keeps it because the path matches.
  ASSERT_TRUE(doc->m_bLoadedAhead);
  ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
  EXPECT_TRUE(doc->m_bLoadedAhead);
  EXPECT_EQ(doc->m_pContext->m_pImage, doc->m_pImage);
  EXPECT_EQ(doc->m_pImage->m_strPath, path);
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_EQ(app.m_recent, std::vector<std::string>{path});
  // No window is named yet: the result waits for the one named later.
  doc_test::MessageRecorder view;
  ASSERT_TRUE(view.PumpUntil([&] { return doc->m_pImage->m_nState == kImageLoaded; }));
  // The predicate never holds, so this pumps for the full 50 ms and gives a message posted too
  // early time to arrive.
  view.PumpUntil([] { return false; }, 50);
  EXPECT_TRUE(view.m_messages.empty());
  // The load has ended by now, so naming the window is what delivers the held result. The second
  // 50 ms pump below makes sure that it comes once and not twice.
  SetNotifyWindow(doc->m_pContext, view.m_hwnd);
  ASSERT_TRUE(view.WaitForMessages(1));
  view.PumpUntil([] { return false; }, 50);
  EXPECT_EQ(view.m_messages, std::vector<UINT>{WM_IMAGE_LOADED});
  EXPECT_EQ(doc->m_pImage->m_nWidth, 8);
  delete doc;
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(DocTest, NoLoadStartsAheadForWhatAnOpenWouldRefuseOrBoxAndOneForAnotherNameIsDropped) {
  const std::string folder = (home.Root() / "folder.jpg").string();
  std::filesystem::create_directories(folder);
  // The first three would be refused by the open. The text file would open, but its load would put
  // up the box for an unsupported type.
  for (const std::string& refused :
       {std::string("A List"), home.Path("none.jpg").string(), folder, home.WriteFile("notes.txt", "text")}) {
    SCOPED_TRACE(refused);
    CMiravelDoc::StartLoadAhead(refused);
    // Constructing a document takes over whatever load is waiting, so a clear flag means that none
    // was started.
    CMiravelDoc doc;
    EXPECT_FALSE(doc.m_bLoadedAhead);
  }
  // One that no document takes goes with everything it made.
  CMiravelDoc::StartLoadAhead(Picture("dropped.jpg"));
  CMiravelDoc::DiscardLoadAhead();
  EXPECT_FALSE(CMiravelDoc().m_bLoadedAhead);

  // Started for another name than the one opened: the open starts afresh.
  CMiravelDoc::StartLoadAhead(Picture("other.jpg"));
  const std::string path = Picture("opened.jpg");
  auto* doc = new CMiravelDoc;
  ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
  // The constructor had picked up the load for other.jpg; the open found another path and gave it
  // up.
  EXPECT_FALSE(doc->m_bLoadedAhead);
  EXPECT_EQ(doc->m_pImage->m_strPath, path);
  doc_test::MessageRecorder view;
  // A fresh load needs its request made by hand. The event is set last because it wakes the
  // thread, which needs the window and the row count in place by then.
  doc->m_pContext->m_hwndNotify = view.m_hwnd;
  doc->m_pContext->m_nRowsDone = -1;
  SetEvent(doc->m_pContext->m_hRequestEvent);
  ASSERT_TRUE(view.WaitForMessages(1));
  EXPECT_EQ(view.m_messages, std::vector<UINT>{WM_IMAGE_LOADED});
  EXPECT_EQ(doc->m_pContext->m_pImage, doc->m_pImage);
  delete doc;
  EXPECT_TRUE(boxes.Boxes().empty());
}

// A neighbour decoded ahead is for the walk's next step: a close that ends
// the walk lets it go, one by the step that replaces the window keeps it.
TEST_F(DocTest, AClosedPictureLetsGoOfThePictureDecodedAheadUnlessAWalkStepClosedIt) {
  for (const BOOL handsOn : {TRUE, FALSE}) {
    SCOPED_TRACE(handsOn);
    auto* doc = new CMiravelDoc;
    ASSERT_TRUE(doc->OnOpenDocument(Picture("shown.jpg").c_str()));
    // Started only after the document exists, otherwise its constructor would take this load for
    // itself.
    CMiravelDoc::StartLoadAhead(Picture("next.jpg"));
    doc->m_bHandsStorageOn = handsOn;
    doc->OnCloseDocument();
    // The temporary document takes over whatever the close left waiting, so its flag tells whether
    // the load survived. It also uses the load up, which leaves none for the next pass.
    EXPECT_EQ(CMiravelDoc().m_bLoadedAhead, handsOn);
  }
}

TEST_F(DocTest, AThreadThatCannotStartIsReportedAndRefusesEveryOpen) {
  const std::string path = Picture("boat.jpg");
  // Armed before the construction, because the constructor is what starts the thread.
  kernel_testing::FailNextThreadStart(EAGAIN);
  auto* doc = new CMiravelDoc;
  EXPECT_TRUE(doc->m_bThreadFailed);
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Thread Creation Error");
  // The wording of the system's error is not fixed here, only that there is one.
  EXPECT_FALSE(shown[0].text.empty());
  EXPECT_EQ(shown[0].type, MB_ICONEXCLAMATION);
  EXPECT_FALSE(doc->OnOpenDocument(path.c_str()));
  delete doc;  // no thread to wait for
  EXPECT_TRUE(app.m_documentList.empty());
}

}  // namespace

// The load thread through its document: the reader choice, its two boxes,
// the posted results, stopping mid-decode and several documents at once.
#include "document/load_thread.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <new>
#include <system_error>

#include "app/miravel_app.h"
#include "document/bitmap_sink.h"
#include "document/miravel_doc.h"
#include "tests/document/document_test_util.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/gif_writer.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_env.h"

using namespace doc_test;

namespace {

TEST(ChooseReader, BySubstringOfTheLowerCasedPathInOrder) {
  struct Case {
    const char* path;
    ReaderChoice choice;
  } cases[] = {
      {"/pics/photo.jpeg", ReaderChoice::Jpeg},
      {"/old.gifs/photo.jpg", ReaderChoice::Gif},
      {"/pics/PHOTO.JPG", ReaderChoice::Jpeg},
      {"/pics/disc.PCD", ReaderChoice::Pcd},
      {"/pics/icon.Bmp", ReaderChoice::Bmp},
      {"/pics/x.jpg.bmp", ReaderChoice::Jpeg},
      {"/pics.bmp/x.pcd", ReaderChoice::Pcd},
      {"/pics/readme", ReaderChoice::None},
      // The other JPEG names come after the first four patterns.
      {"/pics/a.JPE", ReaderChoice::Jpeg},
      {"/pics/a.jfif", ReaderChoice::Jpeg},
      {"/pics/a.jpeg.pcd", ReaderChoice::Pcd},
      {"/a.jpe/b.bmp", ReaderChoice::Bmp},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseReader(c.path), c.choice) << c.path;
}

class LoadThreadTest : public ::testing::Test {
 protected:
  static const std::string& Jpeg() {
    static const std::string bytes = testing_support::EncodeJpeg(testing_support::PhotoLikePicture(64, 48));
    return bytes;
  }
  // Opens a document on the path and sends its first request to `view`.
  // With `holdBitmapLock` this thread takes the bitmap lock first, so that
  // the load stops at its first band of rows until the lock is left.
  CMiravelDoc* OpenAndRequest(const std::string& path, MessageRecorder& view, bool holdBitmapLock = false) {
    auto* doc = new CMiravelDoc;
    if (!doc->OnOpenDocument(path.c_str())) {
      delete doc;
      return nullptr;
    }
    if (holdBitmapLock) EnterCriticalSection(&doc->m_pContext->m_bitmapLock);
    doc->LoadImageSettings();
    doc->m_pContext->m_hwndNotify = view.m_hwnd;
    doc->m_pContext->m_nRowsDone = -1;
    SetEvent(doc->m_pContext->m_hRequestEvent);
    return doc;
  }
  testing_support::TempHome home;
  testing_support::MessageBoxRecorder boxes;
  CMiravelApp app;
  DisplayGuard display{DisplayModel::Rgb32()};
};

TEST_F(LoadThreadTest, AnUpperCaseNameIsReadByTheJpegReaderAndKeepsItsCase) {
  const std::string path = home.WriteFile("PHOTO.JPG", Jpeg());
  MessageRecorder view;
  CMiravelDoc* doc = OpenAndRequest(path, view);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(view.WaitForMessages(1));
  EXPECT_EQ(view.m_messages, std::vector<UINT>{WM_IMAGE_LOADED});
  EXPECT_EQ(doc->m_pImage->m_nState, kImageLoaded);
  EXPECT_EQ(doc->m_pImage->m_strPath, path);
  EXPECT_EQ(doc->m_pImage->m_nWidth, 64);
  EXPECT_NE(doc->m_pImage->m_hBitmap, nullptr);
  doc->LoadCompleted();
  EXPECT_EQ(doc->m_pContext, nullptr);
  EXPECT_FALSE(doc->m_bLoading);
  ASSERT_NE(doc->m_pImage->m_hBitmap, nullptr);  // the picture outlives its thread
  doc->OnCloseDocument();
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(LoadThreadTest, LoadThreadBoxesPostTheFailureAndLeaveTheErrorText) {
  struct Case {
    const char* name;
    std::string file;
    bool removeBeforeRequest;
    const char* box;
  } cases[] = {{"unopenable", "gone.jpg", true, "File open error."},
               {"unsupported", "photo.xyz", false, "Unsupported file type."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    const std::string path = home.WriteFile(c.file, Jpeg());
    auto* doc = new CMiravelDoc;
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    if (c.removeBeforeRequest) std::filesystem::remove(path);
    MessageRecorder view;
    doc->m_pContext->m_hwndNotify = view.m_hwnd;
    doc->m_pContext->m_strError = "earlier text";
    SetEvent(doc->m_pContext->m_hRequestEvent);
    ASSERT_TRUE(view.WaitForMessages(1));
    EXPECT_EQ(view.m_messages, std::vector<UINT>{WM_IMAGE_FAILED});
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.box});
    EXPECT_EQ(doc->m_pContext->m_strError, "earlier text");
    EXPECT_EQ(doc->m_pImage->m_nState, kImageLoading);
    delete doc;
  }
}

TEST_F(LoadThreadTest, ReaderFailuresCarryTheReadersText) {
  std::filesystem::create_directories(home.Path("old.gifs"));
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    const char* text;
  } cases[] = {{"truncated", "cut.jpg", Jpeg().substr(0, 300), "Empty input file"},
               {"a GIF named .jpg", "moving.jpg", "GIF89a\x01\x00\x01\x00\x00\x00\x00",
                "Not a JPEG file: starts with 0x47 0x49"},
               // The directory's ".gif" is tested first, so the GIF reader gets a JPEG.
               {"a .gif directory", "old.gifs/photo.jpg", Jpeg(), "Not a GIF file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRecorder view;
    CMiravelDoc* doc = OpenAndRequest(home.WriteFile(c.file, c.bytes), view);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(view.WaitForMessages(1));
    EXPECT_EQ(view.m_messages, std::vector<UINT>{WM_IMAGE_FAILED});
    EXPECT_EQ(doc->m_pContext->m_strError, c.text);
    EXPECT_EQ(doc->m_pImage->m_nState, kImageLoading);
    EXPECT_TRUE(boxes.Boxes().empty());
    delete doc;
  }
}

TEST_F(LoadThreadTest, StoppingMidDecodeStillPostsLoaded) {
  const std::string path =
      home.WriteFile("tall.jpg", testing_support::EncodeJpeg(testing_support::PhotoLikePicture(512, 6000)));
  MessageRecorder view;
  CMiravelDoc* doc = OpenAndRequest(path, view);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(view.PumpUntil([&] { return doc->m_pContext->m_nRowsDone > 0 || !view.m_messages.empty(); }));
  ASSERT_TRUE(view.m_messages.empty()) << "the picture decoded before it could be stopped";
  delete doc;  // stops the thread: abort, quit, request, wait
  ASSERT_TRUE(view.WaitForMessages(1));
  EXPECT_EQ(view.m_messages, std::vector<UINT>{WM_IMAGE_LOADED});
}

TEST_F(LoadThreadTest, SeveralDocumentsDecodeAtOnceEachWithItsOwnText) {
  struct Case {
    std::string file;
    std::string bytes;
    UINT message;
    const char* text;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 4; ++i) {
    cases.push_back({"ok" + std::to_string(i) + ".jpg",
                     testing_support::EncodeJpeg(testing_support::PhotoLikePicture(300 + 10 * i, 200, i)),
                     WM_IMAGE_LOADED, ""});
  }
  cases.push_back({"cut.jpg", Jpeg().substr(0, 400), WM_IMAGE_FAILED, "Empty input file"});
  cases.push_back({"gif.jpg", "GIF87a\x01\x00", WM_IMAGE_FAILED, "Not a JPEG file: starts with 0x47 0x49"});

  std::vector<std::unique_ptr<MessageRecorder>> views;
  std::vector<CMiravelDoc*> docs;
  for (const Case& c : cases) {
    views.push_back(std::make_unique<MessageRecorder>());
    docs.push_back(OpenAndRequest(home.WriteFile(c.file, c.bytes), *views.back()));
    ASSERT_NE(docs.back(), nullptr);
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].file);
    ASSERT_TRUE(views[i]->WaitForMessages(1));
    EXPECT_EQ(views[i]->m_messages, std::vector<UINT>{cases[i].message});
    if (cases[i].message == WM_IMAGE_FAILED) {
      EXPECT_EQ(docs[i]->m_pContext->m_strError, cases[i].text);
    } else {
      EXPECT_EQ(docs[i]->m_pImage->m_nWidth, 300 + 10 * static_cast<LONG>(i));
      docs[i]->LoadCompleted();
    }
  }
  for (CMiravelDoc* doc : docs) doc->OnCloseDocument();
  EXPECT_TRUE(app.m_documentList.empty());
}

TEST_F(LoadThreadTest, ClosingManyDocumentsMidDecodeFreesEverything) {
  const DisplayModel models[] = {DisplayModel::Rgb32(), DisplayModel::Palette8()};
  for (const DisplayModel& model : models) {
    SCOPED_TRACE(model.bitsPerPixel);
    DisplayGuard guard(model);
    std::vector<std::unique_ptr<MessageRecorder>> views;
    std::vector<CMiravelDoc*> docs;
    for (int i = 0; i < 4; ++i) {
      const std::string path =
          home.WriteFile("big" + std::to_string(i) + ".jpg",
                         testing_support::EncodeJpeg(testing_support::PhotoLikePicture(400, 1500 + 100 * i, i)));
      views.push_back(std::make_unique<MessageRecorder>());
      docs.push_back(OpenAndRequest(path, *views.back()));
      ASSERT_NE(docs.back(), nullptr);
    }
    // Close each as soon as its picture has a size: the decode is under way.
    for (CMiravelDoc* doc : docs) {
      ASSERT_TRUE(views[0]->PumpUntil([&] { return doc->m_pImage->m_nWidth > 0; }));
      doc->OnCloseDocument();
    }
    EXPECT_TRUE(app.m_documentList.empty());
    for (auto& view : views) ASSERT_TRUE(view->WaitForMessages(1));
  }
}

// A FIFO named like a picture: the document's open refuses it at once (an
// open that waited for a writer would hold the UI thread), and so does the
// load thread's probe when the picture became one after the open.
TEST_F(LoadThreadTest, AFifoNamedLikeAPictureFailsAtOnceWithItsMessage) {
  const std::string fifo = home.Path("pipe.jpg").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Whatever waits on the FIFO is let go, so that a failing test ends.
  auto release = [&] {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  };
  auto* doc = new CMiravelDoc;
  auto opening = std::async(std::launch::async, [&] { return doc->OnOpenDocument(fifo.c_str()); });
  const bool prompt = opening.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!prompt) release();
  EXPECT_TRUE(prompt);
  EXPECT_FALSE(opening.get());
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{CDocument::kFailedToOpenText});
  delete doc;

  boxes.Clear();
  const std::string path = home.WriteFile("soon-a-pipe.jpg", Jpeg());
  doc = new CMiravelDoc;
  ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  MessageRecorder view;
  doc->m_pContext->m_hwndNotify = view.m_hwnd;
  SetEvent(doc->m_pContext->m_hRequestEvent);
  const bool posted = view.WaitForMessages(1, 5000);
  if (!posted) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  EXPECT_TRUE(posted);
  ASSERT_TRUE(view.WaitForMessages(1));
  EXPECT_EQ(view.m_messages, std::vector<UINT>{WM_IMAGE_FAILED});
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"File open error."});
  delete doc;
}

// An exception other than the load failure (the heap has no room for the
// sink) does not leave the load thread: the load fails with the storage
// text and leaves nothing behind.
TEST_F(LoadThreadTest, AnAllocationThatThrowsFailsTheLoadWithTheStorageText) {
  DisplayGuard trueColour(DisplayModel::Rgb16());  // every loader fills the bitmap through a sink
  std::vector<testing_support::GifColor> map = {{0, 0, 0}, {255, 255, 255}};
  const struct {
    const char* file;
    std::string bytes;
  } cases[] = {{"photo.jpg", Jpeg()},
               {"icon.gif", testing_support::MakeGif(64, 48, std::vector<std::uint8_t>(64 * 48, 1), map)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    MessageRecorder view;
    document_testing::FailNextBand(document_testing::BandFailure::kThrows);
    CMiravelDoc* doc = OpenAndRequest(home.WriteFile(c.file, c.bytes), view);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(view.WaitForMessages(1));
    document_testing::FailNextBand(document_testing::BandFailure::kNone);
    EXPECT_EQ(view.m_messages, std::vector<UINT>{WM_IMAGE_FAILED});
    EXPECT_EQ(doc->m_pContext->m_strError, "Not enough memory for a picture of 64x48 pixels");
    EXPECT_FALSE(doc->m_pImage->m_bHasPixels);
    EXPECT_EQ(doc->m_pImage->m_pBitmapInfo, nullptr);
    EXPECT_EQ(doc->m_pImage->m_hBitmap, nullptr);
    delete doc;
  }
}

TEST_F(LoadThreadTest, TheWaitForTheSizeEndsAsSoonAsAReaderKnowsItOrTheLoadEnds) {
  const std::vector<std::uint8_t> values(64 * 48, 1);
  testing_support::BmpFile bmp;
  bmp.width = 64;
  bmp.height = 48;
  bmp.rows = testing_support::BmpRowsFromRgb(std::vector<std::uint8_t>(64 * 48 * 3, 200), 64, 48);
  struct Case {
    const char* file;
    std::string bytes;
    BOOL sized;
  } cases[] = {{"photo.jpg", Jpeg(), TRUE},
               {"square.gif", testing_support::MakeGif(64, 48, values, {{0, 0, 0}, {255, 255, 255}}), TRUE},
               {"photo.bmp", bmp.Bytes(), TRUE},
               {"cut.jpg", Jpeg().substr(0, 300), FALSE}};
  constexpr DWORD kLimit = 10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MessageRecorder view;
    CMiravelDoc* doc = OpenAndRequest(home.WriteFile(c.file, c.bytes), view, true);
    ASSERT_NE(doc, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForPictureSize(doc->m_pContext, doc->m_pImage, kLimit), c.sized);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLimit / 2))
        << "the wait ran to its limit";
    if (c.sized) {
      // The rows wait for the lock this thread holds: the load is not over.
      EXPECT_EQ(doc->m_pImage->m_nState, kImageLoading);
      EXPECT_EQ(doc->m_pImage->m_nWidth, 64);
      EXPECT_EQ(doc->m_pImage->m_nHeight, 48);
    }
    LeaveCriticalSection(&doc->m_pContext->m_bitmapLock);
    ASSERT_TRUE(view.WaitForMessages(1));
    EXPECT_EQ(view.m_messages, std::vector<UINT>{c.sized ? WM_IMAGE_LOADED : WM_IMAGE_FAILED});
    if (c.sized) doc->LoadCompleted();
    doc->OnCloseDocument();
  }
}

TEST_F(LoadThreadTest, TheWaitForTheSizeGivesUpAtItsLimit) {
  // Opened but never requested: no size comes, and no end of a load.
  auto* doc = new CMiravelDoc;
  ASSERT_TRUE(doc->OnOpenDocument(home.WriteFile("photo.jpg", Jpeg()).c_str()));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitForPictureSize(doc->m_pContext, doc->m_pImage, 1000));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  doc->OnCloseDocument();
}

// Whether this process holds a descriptor open on `path`.
bool HoldsOpen(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}

// An exception that escapes outside the reader (here the box that reports an
// unsupported name cannot be had) still fails the load, and the probe's file
// and the display DC are freed on the way out (the DC's leak is the
// leak checker's to find at exit).
TEST_F(LoadThreadTest, AnExceptionOutsideTheReaderFailsTheLoadAndFreesTheProbeAndTheDC) {
  const std::string path = home.WriteFile("photo.xyz", Jpeg());
  auto* doc = new CMiravelDoc;
  ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
  const MessageBoxHandler recorder =
      SetMessageBoxHandler([](const MessageBoxRequest&) -> int { throw std::bad_alloc(); });
  MessageRecorder view;
  doc->m_pContext->m_hwndNotify = view.m_hwnd;
  SetEvent(doc->m_pContext->m_hRequestEvent);
  const bool posted = view.WaitForMessages(1);
  SetMessageBoxHandler(recorder);
  ASSERT_TRUE(posted);
  EXPECT_EQ(view.m_messages, std::vector<UINT>{WM_IMAGE_FAILED});
  EXPECT_FALSE(HoldsOpen(std::filesystem::canonical(path).string()));
  delete doc;
}

}  // namespace

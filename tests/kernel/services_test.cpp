// The small services: error texts, letter case, the current directory, the
// version, the tick count, message boxes, the user exception and the vector
// loops' switch.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/kernel/vector_loops.h"
#include "tests/support/test_env.h"

namespace {

std::string SystemText(DWORD code) {
  char* text = nullptr;
  // With the allocate flag the call stores a pointer through its buffer argument, hence the
  // address of text cast to LPSTR and a size of 0.
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
                     MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<LPSTR>(&text), 0, nullptr);
  if (length == 0) return "<none>";
  std::string copy(text, length);
  LocalFree(text);
  return copy;
}

TEST(LastError, IsPerThreadAndComesFromErrno) {
  errno = ENOENT;
  SetLastErrorFromErrno();
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The new thread must still see ERROR_SUCCESS although this one has just set
  // ERROR_FILE_NOT_FOUND.
  std::thread([] { EXPECT_EQ(GetLastError(), ERROR_SUCCESS); }).join();
  EXPECT_EQ(SystemText(ERROR_FILE_NOT_FOUND), std::string(std::strerror(ENOENT)) + ".");
  errno = EAGAIN;  // no reference code: the errno value itself, offset
  SetLastErrorFromErrno();
  EXPECT_EQ(SystemText(GetLastError()), std::string(std::strerror(EAGAIN)) + ".");
  EXPECT_EQ(SystemText(12345), "<none>");
  // The failed lookup just above sets this error itself, so no other call may come between the
  // two.
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

TEST(LastError, TextIntoACallersBufferNeedsRoom) {
  char small[4];
  // Without the allocate flag small is the real destination, with room for three characters and
  // the terminator.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small, sizeof small, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char big[256];
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, big, sizeof big, nullptr);
  EXPECT_EQ(length, std::strlen(big));
  EXPECT_GT(length, 0u);
}

TEST(CharLower, ChangesOnlyAsciiLetters) {
  char path[] = "C:\\Pics\\Boat.JPG \xC3\x84";  // a UTF-8 letter stays as it is
  EXPECT_STREQ(CharLowerA(path), "c:\\pics\\boat.jpg \xC3\x84");
  std::string text = "A LIST";
  CharLower(text);
  EXPECT_EQ(text, "a list");
}

TEST(CurrentDirectory, GetAndSetKeepTheCase) {
  testing_support::TempHome home;
  const auto folder = home.Path("Mixed Case");
  std::filesystem::create_directory(folder);
  const auto before = std::filesystem::current_path();
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  char buffer[4096];
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  // The system reports the directory with links resolved, so the expected path is made canonical
  // too.
  EXPECT_EQ(std::string(buffer, length), std::filesystem::canonical(folder).string());
  char tiny[2] = {'x', 'x'};
  // Success returns the length without the terminator, a short buffer the length with it: "/tmp/a"
  // would give 6, then 7.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof tiny, tiny), length + 1);  // the size it would need
  EXPECT_EQ(tiny[0], 'x');
  EXPECT_FALSE(SetCurrentDirectoryA(home.Path("none").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  std::filesystem::current_path(before);
}

// Made absolute by the text alone: letter case kept, links left as they
// are, so that two names of one file compare equal only by their text.
TEST(AbsolutePath, JoinsTheCurrentDirectoryAndNormalisesTheText) {
  testing_support::TempHome home;
  const auto before = std::filesystem::current_path();
  ASSERT_TRUE(SetCurrentDirectoryA(home.Root().c_str()));
  // The link's target need not exist; resolving it would give /elsewhere/boat.jpg instead of a
  // path under the current directory.
  std::filesystem::create_symlink("/elsewhere", home.Path("link"));
  const std::string here = std::filesystem::current_path().string();
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"Boat.JPG", here + "/Boat.JPG"},
      {"./x/../y/./boat.jpg", here + "/y/boat.jpg"},
      {"/pics//a/../Boat.jpg", "/pics/Boat.jpg"},
      {"link/boat.jpg", here + "/link/boat.jpg"},
      {"say \"cheese\" .jpg", here + "/say \"cheese\" .jpg"},
  };
  // In "./x/../y/./boat.jpg" the ".." cancels x and the dots drop out, leaving y/boat.jpg, though
  // neither folder was created.
  for (const auto& c : cases) EXPECT_EQ(AbsolutePath(c.in), c.out) << c.in;
  std::filesystem::current_path(before);
}

TEST(Version, IsFourPointZero) {
  EXPECT_EQ(GetVersion() & 0xFF, 4u);
  EXPECT_EQ((GetVersion() >> 8) & 0xFF, 0u);
}

TEST(TickCount, FollowsATestClockThroughTheWrap) {
  {
    testing_support::ManualClock clock(0xFFFFFFF0u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, which keeps only 0x10 in 32 bits.
    clock.Advance(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u);
  }
  const DWORD first = GetTickCount();
  Sleep(5);
  EXPECT_GE(GetTickCount() - first, 5u);  // unsigned difference, as callers compare
}

TEST(MessageBox, HandlerSeesEveryBoxFromAnyThread) {
  // IDNO is no button of an MB_OK box, so getting it back proves that the answer came from the
  // handler.
  testing_support::MessageBoxRecorder recorder(IDNO);
  SetMessageBoxTitle("Miravel");
  EXPECT_EQ(AfxMessageBox("File open error.", MB_OK), IDNO);
  // Joined before the boxes are read, so the second is recorded and their order is fixed.
  std::thread([] { MessageBoxA(nullptr, "text", "Thread Creation Error", MB_ICONEXCLAMATION); }).join();
  const auto boxes = recorder.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Miravel");
  EXPECT_EQ(boxes[0].text, "File open error.");
  EXPECT_EQ(boxes[1].caption, "Thread Creation Error");
  EXPECT_EQ(boxes[1].type, MB_ICONEXCLAMATION);
}

TEST(MessageBox, DefaultHandlerWritesToStandardErrorAndTakesTheFirstButton) {
  // An empty handler selects the default one.
  const MessageBoxHandler saved = SetMessageBoxHandler({});
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "Unsupported file type.", "Miravel", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Replace?", "Miravel", MB_YESNO), IDYES);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Miravel: Unsupported file type.\nMiravel: Replace?\n");
  SetMessageBoxHandler(saved);
}

TEST(UserException, IsCaughtAsCUserException) {
  bool caught = false;
  try {
    AfxThrowUserException();
  } catch (const CUserException&) {
    caught = true;
  }
  EXPECT_TRUE(caught);
}

// Switched off, no vector set is used, whatever the processor has; switched
// back on, each is used where the processor has it.
TEST(VectorLoops, TheSwitchTurnsEverySetOff) {
  EnableVectorLoops(false);
  for (VectorSet set : {VectorSet::Ssse3, VectorSet::Sse41, VectorSet::Avx2})
    EXPECT_FALSE(UseVectorLoops(set)) << static_cast<int>(set);
  EnableVectorLoops(true);
#ifdef MIRAVEL_X86
  // The builtin promises only a nonzero int, so it is turned into a bool before comparing.
  EXPECT_EQ(UseAvx2(), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(UseSsse3(), __builtin_cpu_supports("ssse3") != 0);
#endif
}

}  // namespace

// Profile files and the per-user store: reading files written elsewhere,
// writes that keep everything else, and writes that are all or nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/support/test_env.h"

namespace {

// These tests plant files in a temporary home, run the profile functions or ProfileStore on them,
// and then compare values and often the raw bytes, so line ends and spacing count too. ReadFile
// gives those bytes untranslated, but a file it cannot open also comes back as an empty string.
// The interrupt hook set through kernel_testing stays in force from one write to the next, so a
// test that sets it clears it with an empty function before it expects a write to succeed.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A settings file as the reference platform writes it: CRLF, its own case.
const char kReferenceFile[] =
    "; written elsewhere\r\n"
    "[Settings]\r\n"
    "CS0=90\r\n"
    "Sm = 3 \r\n"
    "\r\n"
    "[Other]\r\n"
    "CS1=7\r\n";

TEST(ProfileFile, ReadsCrlfFilesWithoutRegardToCase) {
  testing_support::TempHome home;
  const std::string file = home.WriteFile("boat.mcf", kReferenceFile);
  EXPECT_EQ(GetPrivateProfileIntA("settings", "cs0", 100, file.c_str()), 90u);
  // The file has "Sm = 3 " with blanks on both sides of the equals sign and after the digit, so
  // the blanks must be trimmed from the name as well as from the value.
  EXPECT_EQ(GetPrivateProfileIntA("SETTINGS", "SM", 1, file.c_str()), 3u);
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS1", 100, file.c_str()), 100u);  // in another section
  EXPECT_EQ(GetPrivateProfileIntA("Missing", "CS0", 100, file.c_str()), 100u);
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", 100, home.Path("none.mcf").c_str()), 100u);
  char buffer[16];
  // The return value counts characters without the terminating null: 1 for "3", which also shows
  // that the trailing blank and the CR are not part of the value.
  EXPECT_EQ(GetPrivateProfileStringA("Settings", "SM", "", buffer, sizeof buffer, file.c_str()), 1u);
  EXPECT_STREQ(buffer, "3");
  const std::string marked =
      home.WriteFile("marked.mcf", "\xEF\xBB\xBF[Settings]\r\nCS0=90\r\n");  // editor's byte-order mark
  // If the three mark bytes were taken as part of the first line, that line would not start with a
  // bracket, the section would go unseen and the default 100 would come back.
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", 100, marked.c_str()), 90u);
}

TEST(ProfileFile, IntegersAreTheLeadingDecimalDigits) {
  testing_support::TempHome home;
  // The default passed below is 55, so 0 and 55 tell two cases apart: "abc" has a value without
  // leading digits and gives 0, while an empty value gives 55. "0x10" stops at the x and gives 0.
  // "-7" comes back as 4294967289 because the result is unsigned, and 4294967297 is 2^32 + 1,
  // which leaves 1.
  const struct {
    const char* text;
    UINT expected;
  } cases[] = {
      {"42abc", 42},     {"-7", static_cast<UINT>(-7)}, {"+8", 8}, {"abc", 0}, {"0x10", 0},
      {"", 55},           // present but empty: the default
      {"4294967297", 1},  // wraps in 32 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = home.WriteFile("n.ini", std::string("[S]\nK=") + c.text + "\n");
    EXPECT_EQ(GetPrivateProfileIntA("S", "K", 55, file.c_str()), c.expected);
  }
}

TEST(ProfileFile, WritesKeepEveryOtherLine) {
  testing_support::TempHome home;
  const std::string file = home.WriteFile("boat.mcf", kReferenceFile);
  // The line "Sm = 3 " becomes "Sm=1": the name keeps the spelling found in the file, not the one
  // passed in, and the blanks around the equals sign go.
  EXPECT_TRUE(WritePrivateProfileStringA("SETTINGS", "sm", "1", file.c_str()));     // replaced in place
  // The new key goes after the last key of [Settings] and before the blank line that separates it
  // from [Other], so the visual grouping survives.
  EXPECT_TRUE(WritePrivateProfileStringA("Settings", "CS2", "105", file.c_str()));  // added to its section
  EXPECT_TRUE(WritePrivateProfileStringA("New", "K", "v", file.c_str()));           // a new section at the end
  // Added lines end in CRLF like those already there. A writer that used a bare LF for its own
  // lines would leave the file with mixed line ends and fail here.
  EXPECT_EQ(ReadFile(file),
            "; written elsewhere\r\n"
            "[Settings]\r\n"
            "CS0=90\r\n"
            "Sm=1\r\n"
            "CS2=105\r\n"
            "\r\n"
            "[Other]\r\n"
            "CS1=7\r\n"
            "[New]\r\n"
            "K=v\r\n");
  EXPECT_TRUE(WritePrivateProfileStringA("Settings", "CS0", nullptr, file.c_str()));  // deletes the key
  // A null key name removes the header and the lines under it. The blank line above [Other] counts
  // as part of [Settings], so it stays and now stands before [New].
  EXPECT_TRUE(WritePrivateProfileStringA("other", nullptr, nullptr, file.c_str()));   // deletes the section
  EXPECT_EQ(ReadFile(file), "; written elsewhere\r\n[Settings]\r\nSm=1\r\nCS2=105\r\n\r\n[New]\r\nK=v\r\n");
}

TEST(ProfileFile, WriteCreatesAMissingFile) {
  testing_support::TempHome home;
  const std::string file = home.Path("new.mcf").string();
  EXPECT_TRUE(WritePrivateProfileStringA("Settings", "CS0", "100", file.c_str()));
  // With no existing lines to follow, a new file gets plain LF ends, unlike the CRLF file in the
  // test above.
  EXPECT_EQ(ReadFile(file), "[Settings]\nCS0=100\n");
  // A missing file is created but a missing folder is not. ProfileStore differs here: its first
  // write makes the folder.
  EXPECT_FALSE(WritePrivateProfileStringA("Settings", "CS0", "1", home.Path("no/such/dir.mcf").c_str()));
}

TEST(ProfileFile, InterruptedWriteLeavesTheOldFileWhole) {
  testing_support::TempHome home;
  const std::string file = home.WriteFile("boat.mcf", kReferenceFile);
  std::string tempSeen;
  // The hook gets the temporary's path once the new contents are written and before they replace
  // the file. Returning false abandons the write at that point and leaves the temporary where it
  // is, as a crash would.
  kernel_testing::SetProfileWriteInterrupt([&](const std::string& temp) {
    tempSeen = temp;
    return false;
  });
  EXPECT_FALSE(WritePrivateProfileStringA("Settings", "CS0", "150", file.c_str()));
  // The lambda holds a reference to the local tempSeen, so it must be removed before this test
  // returns, or a later write would call it with a dangling reference. The retry below needs it
  // gone as well.
  kernel_testing::SetProfileWriteInterrupt({});
  EXPECT_EQ(ReadFile(file), kReferenceFile);
  // The new contents were complete beside it, in the same folder.
  EXPECT_EQ(std::filesystem::path(tempSeen).parent_path(), std::filesystem::path(file).parent_path());
  // The call has already failed, yet the temporary can still be read and holds the new value. The
  // old file is therefore untouched because the replacement never happened, not because the write
  // stopped early.
  EXPECT_NE(ReadFile(tempSeen).find("CS0=150"), std::string::npos);
  EXPECT_TRUE(WritePrivateProfileStringA("Settings", "CS0", "150", file.c_str()));
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", 0, file.c_str()), 150u);
}

TEST(ProfileFile, ReadOnlyFileIsNotReplaced) {
  // Root bypasses permission bits, so the refusal expected below could not be relied on.
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  testing_support::TempHome home;
  const std::string file = home.WriteFile("boat.mcf", kReferenceFile);
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  // Renaming over a file needs write permission on the folder, not on the file, so a plain replace
  // would succeed here. The refusal depends on the writer looking at the file's own permissions
  // first.
  EXPECT_FALSE(WritePrivateProfileStringA("Settings", "CS0", "150", file.c_str()));
  EXPECT_EQ(ReadFile(file), kReferenceFile);
}

TEST(ProfileFile, TextThatWouldBreakTheFileIsRefused) {
  testing_support::TempHome home;
  const std::string file = home.WriteFile("boat.mcf", kReferenceFile);
  // Written as given, the value would put a header on a line of its own and open a new section.
  EXPECT_FALSE(WritePrivateProfileStringA("Settings", "CS0", "1\n[Evil]", file.c_str()));
  // An equals sign in a key would move the split: the line "A=B=1" reads back as key A, not as
  // "A=B".
  EXPECT_FALSE(WritePrivateProfileStringA("Settings", "A=B", "1", file.c_str()));
  // A closing bracket inside the name could end the section header early, so the section could not
  // be found again under the name it was written with.
  EXPECT_FALSE(WritePrivateProfileStringA("Se]t", "K", "1", file.c_str()));
  EXPECT_EQ(ReadFile(file), kReferenceFile);
}

// What a folder from an archive or a shared place may hold at a picture's
// settings-file name: each is read as absent and never written through.
TEST(ProfileFile, SettingsFileThatIsNotARegularFileIsLeftAlone) {
  testing_support::TempHome home;
  const std::string picture = home.WriteFile("pics/pic.jpg", "\xFF\xD8\xFF\xE0 picture bytes");
  const std::string elsewhere = home.WriteFile("elsewhere/other.mcf", "[Settings]\nCS0=90\n");
  namespace fs = std::filesystem;
  const struct {
    const char* kind;
    // Each function makes one kind of entry at the settings-file name. Both relative links resolve
    // from the pics folder, so "pic.jpg" is the picture beside the link, and
    // "../elsewhere/new.mcf" names a file that does not exist.
    std::function<bool(const fs::path&)> plant;  // false: cannot be made here
  } cases[] = {
      {"link to a file in another folder",
       [&](const fs::path& at) { return symlink(elsewhere.c_str(), at.c_str()) == 0; }},
      {"link to the picture", [&](const fs::path& at) { return symlink("pic.jpg", at.c_str()) == 0; }},
      {"dangling link", [&](const fs::path& at) { return symlink("../elsewhere/new.mcf", at.c_str()) == 0; }},
      {"pipe", [](const fs::path& at) { return mkfifo(at.c_str(), 0600) == 0; }},
      {"folder", [](const fs::path& at) { return fs::create_directory(at); }},
      {"device", [](const fs::path& at) { return mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path at = home.Path("pics/pic.mcf");
    // Clears what the previous case planted. remove_all does not follow symbolic links, so it
    // takes away the link and leaves the file it points to.
    fs::remove_all(at);
    // Making a device node normally needs privilege, so that case is often passed over with a
    // printed note instead of failing the test.
    if (!c.plant(at)) {
      std::printf("  (no %s can be made here)\n", c.kind);
      continue;
    }
    // symlink_status describes the link itself where status would describe its target, so the
    // later comparison notices a link that was replaced by a regular file.
    const auto typeBefore = fs::symlink_status(at).type();
    // The linked file holds CS0=90, so following the link would give 90 instead of the default
    // 100. For the pipe, a plain blocking open for reading would wait for a writer that never
    // comes, and the test would hang.
    EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", 100, at.c_str()), 100u);
    EXPECT_FALSE(WritePrivateProfileStringA("Settings", "CS0", "150", at.c_str()));
    EXPECT_EQ(fs::symlink_status(at).type(), typeBefore);
    EXPECT_EQ(ReadFile(picture), "\xFF\xD8\xFF\xE0 picture bytes");
    EXPECT_EQ(ReadFile(elsewhere), "[Settings]\nCS0=90\n");
    // Writing through the dangling link would create its target, so the target must still be
    // absent.
    EXPECT_FALSE(fs::exists(home.Path("elsewhere/new.mcf")));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(home.Path("pics"))) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"pic.jpg", "pic.mcf"}));  // no temporary, no lock
  }
  // A regular file there is replaced by a new regular file, not written into.
  fs::remove_all(home.Path("pics/pic.mcf"));
  const std::string settings = home.WriteFile("pics/pic.mcf", "[Settings]\nCS0=90\n");
  const std::string hardLink = home.Path("elsewhere/hard.mcf");
  // Both names now share one inode. A write in place would show under both; a replace by rename
  // moves only the first name to a new file, so the second still reads 90 afterwards.
  ASSERT_EQ(link(settings.c_str(), hardLink.c_str()), 0);
  EXPECT_TRUE(WritePrivateProfileStringA("Settings", "CS0", "150", settings.c_str()));
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", 100, settings.c_str()), 150u);
  EXPECT_EQ(ReadFile(hardLink), "[Settings]\nCS0=90\n");
  // Only the name itself must be a regular file: a picture folder reached
  // through a link keeps its settings.
  fs::create_directory_symlink(home.Path("pics"), home.Path("linked"));
  const std::string throughLink = home.Path("linked/pic.mcf").string();
  EXPECT_TRUE(WritePrivateProfileStringA("Settings", "CS1", "110", throughLink.c_str()));
  // Reading through the direct path shows that the write through the linked folder reached the
  // same file and did not create another.
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS1", 100, settings.c_str()), 110u);
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", 100, throughLink.c_str()), 150u);
}

// A huge file is read as absent at once and never rewritten; one of
// exactly 1 MiB still counts.
TEST(ProfileFile, FilesOverOneMebibyteAreUnreadableAndKept) {
  testing_support::TempHome home;
  const std::string head = "[Settings]\nCS0=90\n";
  constexpr std::uintmax_t kMiB = 1 << 20;
  // The head is 18 bytes, and changing 90 to 150 makes the contents one byte longer. From exactly
  // 1 MiB that passes the bound, so the file can be read but not written; 64 bytes below it there
  // is room; one byte above it even reading is refused.
  const struct {
    std::uintmax_t size;
    bool readable;
    bool written;  // a write that would take the file past the bound is refused too
  } cases[] = {{kMiB - 64, true, true}, {kMiB, true, false}, {kMiB + 1, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string file = home.WriteFile("big.mcf", head);
    std::filesystem::resize_file(file, c.size);  // sparse: the rest reads as zeros on one line
    EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", 100, file.c_str()), c.readable ? 90u : 100u);
    EXPECT_EQ(WritePrivateProfileStringA("Settings", "CS0", "150", file.c_str()), c.written ? TRUE : FALSE);
    if (!c.written) {
      EXPECT_EQ(std::filesystem::file_size(file), c.size);
      // Only the head is compared because the rest is zero filling; together with the size check
      // it shows that a refused write changed nothing.
      EXPECT_EQ(ReadFile(file).substr(0, head.size()), head);
    }
  }
  // The options file likewise.
  ProfileStore store;
  store.Open("Tarnwick", "Miravel");
  const std::string options = home.WriteFile("config/Tarnwick/Miravel.ini", "[Defaults]\nBT=30\n");
  std::filesystem::resize_file(options, (1u << 20) + 1);
  // The file stores 30, so 10 is the default: an oversized options file counts as absent for
  // reading.
  EXPECT_EQ(store.GetInt("Defaults", "BT", 10), 10);
  EXPECT_FALSE(store.WriteInt("Defaults", "BT", 20));
  EXPECT_EQ(std::filesystem::file_size(options), (1u << 20) + 1);
}

// A crash between writing the temporary and renaming it leaves one behind;
// the next write to that file removes it, and nothing else.
TEST(ProfileFile, NextWriteRemovesStaleTemporariesOfThatFile) {
  testing_support::TempHome home;
  const std::string file = home.WriteFile("pics/boat.mcf", kReferenceFile);
  kernel_testing::SetProfileWriteInterrupt([](const std::string&) { return false; });
  // This interrupted write leaves a real temporary under the writer's own naming, while the .tmp7
  // file planted below stands for one from another process. The next write must remove both.
  EXPECT_FALSE(WritePrivateProfileStringA("Settings", "CS0", "150", file.c_str()));
  kernel_testing::SetProfileWriteInterrupt({});
  home.WriteFile("pics/.boat.mcf.tmp7", "left by another crash");
  // Near misses of the pattern, which is a dot, the file's name, ".tmp" and digits. In order, they
  // have no digits, a letter before the digit, another file's name and no leading dot.
  const std::vector<std::string> kept = {".boat.mcf.tmp", ".boat.mcf.tmpx1", ".ship.mcf.tmp3", "boat.mcf.tmp4"};
  for (const auto& name : kept) home.WriteFile("pics/" + name, "not ours");
  EXPECT_TRUE(WritePrivateProfileStringA("Settings", "CS0", "150", file.c_str()));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(home.Path("pics")))
    left.push_back(entry.path().filename());
  // directory_iterator gives names in no specified order, so both lists are sorted before they are
  // compared.
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = kept;
  expected.push_back("boat.mcf");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

// ProfileStore follows a link at its own options file and updates the target, whereas
// WritePrivateProfileStringA refuses a link at the name it is given. Replacing the link itself by
// rename would cut the user's real file off from later changes.
TEST(ProfileStore, WritesThroughALinkAtTheOptionsFile) {
  testing_support::TempHome home;
  const std::string real = home.WriteFile("dotfiles/Miravel.ini", "; kept by a dotfile manager\n[Defaults]\nBT=30\n");
  const auto at = home.ConfigHome() / "Tarnwick" / "Miravel.ini";
  std::filesystem::create_directories(at.parent_path());
  std::filesystem::create_symlink(real, at);
  ProfileStore store;
  store.Open("Tarnwick", "Miravel");
  EXPECT_EQ(store.GetInt("Defaults", "BT", 10), 30);
  EXPECT_TRUE(store.WriteInt("Defaults", "BT", 20));
  EXPECT_TRUE(store.DeleteValue("Recent File List", "File1"));  // not there: nothing to do
  EXPECT_TRUE(std::filesystem::is_symlink(at));
  EXPECT_EQ(ReadFile(real), "; kept by a dotfile manager\n[Defaults]\nBT=20\n");
  EXPECT_TRUE(store.DeleteValue("Defaults", "BT"));
  EXPECT_TRUE(std::filesystem::is_symlink(at));
  // Deleting the last key of a section leaves its header, and the comment line is kept as well.
  EXPECT_EQ(ReadFile(real), "; kept by a dotfile manager\n[Defaults]\n");
}

TEST(ProfileStore, LivesUnderTheConfigFolderAndRoundTripsValues) {
  testing_support::TempHome home;
  ProfileStore store;
  store.Open("Tarnwick", "Miravel");
  EXPECT_EQ(store.FileName(), (home.ConfigHome() / "Tarnwick" / "Miravel.ini").string());
  EXPECT_EQ(store.GetInt("Defaults", "SS", 1), 1);  // nothing stored yet
  EXPECT_EQ(store.GetString("Defaults", "DD", ""), "");
  ASSERT_TRUE(store.WriteInt("Defaults", "PL", -20));  // makes the folder
  // 3000000000 is too large for a signed int and becomes -1294967296; casting the value read back
  // to UINT restores 3000000000.
  ASSERT_TRUE(store.WriteInt("Defaults", "BT", static_cast<int>(3000000000u)));
  // Plain profile reading trims outer blanks, so the padded and the quoted value survive only if
  // the store writes them in a form that protects them. The empty string must come back as itself
  // and not as the default "x", which keeps stored-but-empty apart from absent.
  for (const std::string value : {"/home/u/My Pictures", " padded ", "\"quoted\"", ""}) {
    ASSERT_TRUE(store.WriteString("Defaults", "DD", value));
    EXPECT_EQ(store.GetString("Defaults", "DD", "x"), value);
  }
  EXPECT_EQ(store.GetInt("defaults", "pl", 0), -20);
  EXPECT_EQ(static_cast<UINT>(store.GetInt("Defaults", "BT", 0)), 3000000000u);
  // DD holds the empty string by now, the last value of the loop, and an integer read of it yields
  // the default 9.
  EXPECT_EQ(store.GetInt("Defaults", "DD", 9), 9);  // text that is no integer cannot be read
}

TEST(ProfileStore, WithoutXdgConfigHomeUsesHomeConfig) {
  testing_support::TempHome home;
  // Copied into a string at once, because the setenv below may change or release the storage that
  // getenv points to.
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv("XDG_CONFIG_HOME");
  // Both variables are changed before Open, so the store sees the new environment whenever it
  // works out its path.
  setenv("HOME", home.Root().c_str(), 1);
  ProfileStore store;
  store.Open("Tarnwick", "Miravel");
  EXPECT_EQ(store.FileName(), (home.Root() / ".config" / "Tarnwick" / "Miravel.ini").string());
  setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace

// Profile files and the per-user store: reading files written elsewhere,
// writes that keep everything else, and writes that are all or nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/support/test_env.h"

namespace {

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
  EXPECT_EQ(GetPrivateProfileIntA("SETTINGS", "SM", 1, file.c_str()), 3u);
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS1", 100, file.c_str()), 100u);  // in another section
  EXPECT_EQ(GetPrivateProfileIntA("Missing", "CS0", 100, file.c_str()), 100u);
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", 100, home.Path("none.mcf").c_str()), 100u);
  char buffer[16];
  EXPECT_EQ(GetPrivateProfileStringA("Settings", "SM", "", buffer, sizeof buffer, file.c_str()), 1u);
  EXPECT_STREQ(buffer, "3");
  const std::string marked =
      home.WriteFile("marked.mcf", "\xEF\xBB\xBF[Settings]\r\nCS0=90\r\n");  // editor's byte-order mark
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", 100, marked.c_str()), 90u);
}

TEST(ProfileFile, IntegersAreTheLeadingDecimalDigits) {
  testing_support::TempHome home;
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
  EXPECT_TRUE(WritePrivateProfileStringA("SETTINGS", "sm", "1", file.c_str()));     // replaced in place
  EXPECT_TRUE(WritePrivateProfileStringA("Settings", "CS2", "105", file.c_str()));  // added to its section
  EXPECT_TRUE(WritePrivateProfileStringA("New", "K", "v", file.c_str()));           // a new section at the end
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
  EXPECT_TRUE(WritePrivateProfileStringA("other", nullptr, nullptr, file.c_str()));   // deletes the section
  EXPECT_EQ(ReadFile(file), "; written elsewhere\r\n[Settings]\r\nSm=1\r\nCS2=105\r\n\r\n[New]\r\nK=v\r\n");
}

TEST(ProfileFile, WriteCreatesAMissingFile) {
  testing_support::TempHome home;
  const std::string file = home.Path("new.mcf").string();
  EXPECT_TRUE(WritePrivateProfileStringA("Settings", "CS0", "100", file.c_str()));
  EXPECT_EQ(ReadFile(file), "[Settings]\nCS0=100\n");
  EXPECT_FALSE(WritePrivateProfileStringA("Settings", "CS0", "1", home.Path("no/such/dir.mcf").c_str()));
}

TEST(ProfileFile, InterruptedWriteLeavesTheOldFileWhole) {
  testing_support::TempHome home;
  const std::string file = home.WriteFile("boat.mcf", kReferenceFile);
  std::string tempSeen;
  kernel_testing::SetProfileWriteInterrupt([&](const std::string& temp) {
    tempSeen = temp;
    return false;
  });
  EXPECT_FALSE(WritePrivateProfileStringA("Settings", "CS0", "150", file.c_str()));
  kernel_testing::SetProfileWriteInterrupt({});
  EXPECT_EQ(ReadFile(file), kReferenceFile);
  // The new contents were complete beside it, in the same folder.
  EXPECT_EQ(std::filesystem::path(tempSeen).parent_path(), std::filesystem::path(file).parent_path());
  EXPECT_NE(ReadFile(tempSeen).find("CS0=150"), std::string::npos);
  EXPECT_TRUE(WritePrivateProfileStringA("Settings", "CS0", "150", file.c_str()));
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", 0, file.c_str()), 150u);
}

TEST(ProfileFile, ReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  testing_support::TempHome home;
  const std::string file = home.WriteFile("boat.mcf", kReferenceFile);
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  EXPECT_FALSE(WritePrivateProfileStringA("Settings", "CS0", "150", file.c_str()));
  EXPECT_EQ(ReadFile(file), kReferenceFile);
}

TEST(ProfileFile, TextThatWouldBreakTheFileIsRefused) {
  testing_support::TempHome home;
  const std::string file = home.WriteFile("boat.mcf", kReferenceFile);
  EXPECT_FALSE(WritePrivateProfileStringA("Settings", "CS0", "1\n[Evil]", file.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("Settings", "A=B", "1", file.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("Se]t", "K", "1", file.c_str()));
  EXPECT_EQ(ReadFile(file), kReferenceFile);
}

TEST(ProfileStore, LivesUnderTheConfigFolderAndRoundTripsValues) {
  testing_support::TempHome home;
  ProfileStore store;
  store.Open("Tarnwick", "Miravel");
  EXPECT_EQ(store.FileName(), (home.ConfigHome() / "Tarnwick" / "Miravel.ini").string());
  EXPECT_EQ(store.GetInt("Defaults", "SS", 1), 1);  // nothing stored yet
  EXPECT_EQ(store.GetString("Defaults", "DD", ""), "");
  ASSERT_TRUE(store.WriteInt("Defaults", "PL", -20));  // makes the folder
  ASSERT_TRUE(store.WriteInt("Defaults", "BT", static_cast<int>(3000000000u)));
  for (const std::string value : {"/home/u/My Pictures", " padded ", "\"quoted\"", ""}) {
    ASSERT_TRUE(store.WriteString("Defaults", "DD", value));
    EXPECT_EQ(store.GetString("Defaults", "DD", "x"), value);
  }
  EXPECT_EQ(store.GetInt("defaults", "pl", 0), -20);
  EXPECT_EQ(static_cast<UINT>(store.GetInt("Defaults", "BT", 0)), 3000000000u);
  EXPECT_EQ(store.GetInt("Defaults", "DD", 9), 9);  // text that is no integer cannot be read
}

TEST(ProfileStore, WithoutXdgConfigHomeUsesHomeConfig) {
  testing_support::TempHome home;
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", home.Root().c_str(), 1);
  ProfileStore store;
  store.Open("Tarnwick", "Miravel");
  EXPECT_EQ(store.FileName(), (home.Root() / ".config" / "Tarnwick" / "Miravel.ini").string());
  setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace

// The options record and its store: defaults, loading values as stored,
// and the exit-time write of every key and the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/miravel_app.h"
#include "tests/support/test_env.h"

namespace {

// An application object whose store lives in a fresh temporary home.
struct OptionsFixture : testing::Test {
  // Declared before the application so that it is constructed first and destroyed last: the
  // store's folder is there for the whole life of app.
  testing_support::TempHome home;
  CMiravelApp app;
  OptionsFixture() { app.SetRegistryKey("Tarnwick"); }

  std::string StoreFile() const { return (home.ConfigHome() / "Tarnwick" / "Miravel.ini").string(); }
  // Callers pass only the key lines, each ended by a newline; the section header is added here.
  void Store(const std::string& lines) const { home.WriteFile("config/Tarnwick/Miravel.ini", "[Defaults]\n" + lines); }
};

TEST_F(OptionsFixture, EmptyStoreGivesTheDefaultsAndShowStateNormal) {
  const auto before = std::filesystem::current_path();
  // Starts out non-empty to show that loading clears it when no directory is stored.
  std::string startDirectory = "unchanged?";
  app.LoadOptions(startDirectory);
  const AppOptions& o = app.m_options;
  EXPECT_EQ(startDirectory, "");
  // Loading only hands the stored directory back through its argument; it does not change to it.
  EXPECT_EQ(std::filesystem::current_path(), before);
  // Flattened to integers so that one comparison covers the record. The order here must match the
  // expected list below, where the four zeros in a row are the window rectangle and the 1 after
  // them is the show state.
  const std::vector<int> fields = {o.m_nRenderMode,     static_cast<int>(o.m_nBrowseSeconds),
                                   o.m_nDropAction,     o.m_bAddToList,
                                   o.m_bUseConfigFiles, o.m_nOpenAction,
                                   o.m_nCycleMode,      o.m_bOneForOne,
                                   o.m_nDctMethod,      o.m_bTwoPassQuantize,
                                   o.m_bDither,         o.m_nUpsampling,
                                   o.m_rcWindow.left,   o.m_rcWindow.top,
                                   o.m_rcWindow.right,  o.m_rcWindow.bottom,
                                   o.m_nShowState,      o.m_bPlayAnimations,
                                   o.m_bAutoOrient};
  EXPECT_EQ(fields, (std::vector<int>{1, 10, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(GetMiravelApp(), &app);
  EXPECT_EQ(app.m_strAppName, "Miravel");
}

TEST_F(OptionsFixture, StoredValuesLoadUnchangedEvenOutOfRange) {
  // A rectangle with right edge 0 (meaning no placement) and values no
  // control would produce: all come back exactly as stored.
  Store("SM=7\nBT=0\nDM=-1\nJM=2\nSS=-3\nPL=10\nPT=20\nPR=0\nPB=300\nPA=0\nAO=0\n");
  std::string startDirectory;
  app.LoadOptions(startDirectory);
  EXPECT_EQ(app.m_options.m_nRenderMode, 7);
  EXPECT_EQ(app.m_options.m_nBrowseSeconds, 0u);
  EXPECT_EQ(app.m_options.m_nDropAction, -1);
  EXPECT_EQ(app.m_options.m_nDctMethod, 2);
  EXPECT_EQ(app.m_options.m_nShowState, -3);
  EXPECT_EQ(app.m_options.m_rcWindow.left, 10);
  EXPECT_EQ(app.m_options.m_rcWindow.top, 20);
  EXPECT_EQ(app.m_options.m_rcWindow.right, 0);
  EXPECT_EQ(app.m_options.m_rcWindow.bottom, 300);
  EXPECT_EQ(app.m_options.m_bPlayAnimations, FALSE);
  EXPECT_EQ(app.m_options.m_bAutoOrient, FALSE);
  EXPECT_EQ(app.m_options.m_nUpsampling, 1);  // absent: the default stays

  // One more than the properties sheet accepts. The limit belongs to the sheet, so loading neither
  // clamps nor rejects the value.
  Store("BT=100001\n");
  app.LoadOptions(startDirectory);
  EXPECT_EQ(app.m_options.m_nBrowseSeconds, 100001u);
}

TEST_F(OptionsFixture, SaveWritesEveryKeyInOrderAndTheDirectoryRoundTrips) {
  const auto before = std::filesystem::current_path();
  const auto folder = home.Path("My Pictures");
  std::filesystem::create_directory(folder);
  // Saving records the process's current directory under DD, so the test has to be in the folder
  // when SaveOptions runs and go back afterwards.
  std::filesystem::current_path(folder);
  app.m_options.m_nBrowseSeconds = 42;
  // Four different numbers, so a swapped edge would show. The record holds left, top, right,
  // bottom, while the file has PL, PR, PT, PB: 5, 700, 6, 800.
  app.m_options.m_rcWindow = {5, 6, 700, 800};
  app.m_options.m_nShowState = 2;
  app.SaveOptions();
  std::filesystem::current_path(before);

  std::ifstream in(StoreFile());
  std::stringstream text;
  text << in.rdbuf();
  // The whole text is compared, so a missing, added or reordered key fails. The path is made
  // canonical because the current directory may be reported with symbolic links resolved.
  EXPECT_EQ(text.str(),
            "[Defaults]\nSM=1\nBT=42\nDM=0\nDA=1\nUC=1\nOM=0\nCC=1\nM1=0\nJM=1\nJQ=1\nJD=0\nJU=1\n"
            "SS=2\nPL=5\nPR=700\nPT=6\nPB=800\nPA=1\nAO=1\nDD=" +
                std::filesystem::canonical(folder).string() + "\n");

  // A second object starts from the defaults, so 42, 700 and 2 can only have come from the file.
  CMiravelApp next;
  next.SetRegistryKey("Tarnwick");
  std::string startDirectory;
  next.LoadOptions(startDirectory);
  EXPECT_EQ(startDirectory, std::filesystem::canonical(folder).string());
  EXPECT_EQ(next.m_options.m_nBrowseSeconds, 42u);
  EXPECT_EQ(next.m_options.m_rcWindow.right, 700);
  EXPECT_EQ(next.m_options.m_nShowState, 2);
}

TEST_F(OptionsFixture, DirectoryTooLongForTheBufferIsStoredAsNone) {
  const auto before = std::filesystem::current_path();
  auto folder = home.Root();
  while (folder.string().size() < 300) folder /= std::string(40, 'd');
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  app.SaveOptions();
  std::filesystem::current_path(before);
  // The placeholder must be replaced by an empty string: an overlong directory is dropped whole,
  // not cut to a shorter path that could name another folder.
  std::string startDirectory = "x";
  app.LoadOptions(startDirectory);
  EXPECT_EQ(startDirectory, "");
}

}  // namespace

// The start-up and opening decisions that need no window.
#include "app/open_rules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/messages.h"
#include "platform/ui/open_request.h"
#include "platform/ui/window.h"
#include "tests/support/test_env.h"
#include "view/main_frame_rules.h"

namespace {

TEST(CommandLine, QuotesBecomeSpacesAndBlanksAreTrimmed) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\"my photo.jpg\"", "my photo.jpg"},
      {"  boat.jpg \t\n", "boat.jpg"},
      {"\" spaced \"", "spaced"},
      {"a\"b.jpg", "a b.jpg"},  // an inner quote stays a space
      {"\"\"", ""},
      {"", ""},
      {"Boat.JPG", "Boat.JPG"},  // letter case is kept
  };
  for (const auto& c : cases) EXPECT_EQ(CleanOpenPath(c.in), c.out) << c.in;
}

// A file name here may hold any character but '/': one that is there as it
// stands is taken so, by the open and by the hand-over to a running instance.
TEST(CommandLine, ANameThatExistsAsItStandsIsTakenAsItIs) {
  testing_support::TempHome home;
  for (const char* name : {"say \"cheese\".jpg", "\"quoted\"", " padded.jpg ", "my photo.jpg"})
    home.WriteFile(name, "x");
  const std::string folder = home.Root().string() + "/";
  const struct {
    std::string received;
    std::string opened;
  } cases[] = {
      {folder + "say \"cheese\".jpg", folder + "say \"cheese\".jpg"},
      {folder + "\"quoted\"", folder + "\"quoted\""},
      {folder + " padded.jpg ", folder + " padded.jpg "},
      {"\"" + folder + "my photo.jpg\"", folder + "my photo.jpg"},  // not there as it stands: cleaned
      {" " + folder + "none\".jpg ", folder + "none .jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    EXPECT_EQ(PathToOpen(c.received), c.opened);
    EXPECT_EQ(OpenRequestPathFromCommandLine(c.received), c.opened);
  }
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(home.Root());
  EXPECT_EQ(OpenRequestPathFromCommandLine("say \"cheese\".jpg"), folder + "say \"cheese\".jpg");
  EXPECT_FALSE(IsDifferentPicture("say \"cheese\".jpg", folder + "say \"cheese\".jpg"));
  std::filesystem::current_path(before);
}

TEST(CommandLine, ShowCommandFollowsStoredStateAndCommandLine) {
  // No command line: the last state comes back.
  EXPECT_EQ(ChooseShowCommand(true, 0), SW_MINIMIZE);
  EXPECT_EQ(ChooseShowCommand(true, 1), SW_SHOWNORMAL);
  EXPECT_EQ(ChooseShowCommand(true, 2), SW_SHOWMAXIMIZED);
  EXPECT_EQ(ChooseShowCommand(true, 7), SW_SHOWNORMAL);  // outside the values written: shown normally
  // A file given: a minimized last state is shown normally.
  EXPECT_EQ(ChooseShowCommand(false, 0), SW_SHOWNORMAL);
  EXPECT_EQ(ChooseShowCommand(false, 1), SW_SHOWNORMAL);
  EXPECT_EQ(ChooseShowCommand(false, 2), SW_SHOWMAXIMIZED);
  EXPECT_EQ(ChooseShowCommand(false, 7), SW_SHOWMAXIMIZED);
}

TEST(RecentFiles, SlideShowNamesAreRecognisedWithoutRegardToCase) {
  EXPECT_TRUE(IsSlideShowName("A List"));
  EXPECT_TRUE(IsSlideShowName("/home/u/pics/Data List"));  // a real file ending so is not listed either
  EXPECT_TRUE(IsSlideShowName("a list"));
  EXPECT_FALSE(IsSlideShowName("list"));
  EXPECT_FALSE(IsSlideShowName("/pics/a list.jpg"));
  EXPECT_FALSE(IsSlideShowName(""));
}

TEST(ReplaceWindow, SameFileByAnyNameIsNotDifferent) {
  const std::string cwd = std::filesystem::current_path().string();
  const std::string shown = cwd + "/boat.jpg";
  EXPECT_FALSE(IsDifferentPicture(shown, shown));
  EXPECT_FALSE(IsDifferentPicture("boat.jpg", shown));
  EXPECT_FALSE(IsDifferentPicture("\"" + shown + "\"", shown));
  EXPECT_FALSE(IsDifferentPicture("./x/../boat.jpg", shown));
  EXPECT_TRUE(IsDifferentPicture("Boat.jpg", shown));  // another file on a case-sensitive system
  EXPECT_TRUE(IsDifferentPicture("ship.jpg", shown));
}

TEST(ShellRegistration, FilterExtensionFieldSplitsIntoFour) {
  EXPECT_EQ(SplitFilterExtensions(".jpg;*.gif;*.pcd;*.bmp"),
            (std::vector<std::string>{".jpg", ".gif", ".pcd", ".bmp"}));
  EXPECT_EQ(SplitFilterExtensions(".jpg"), (std::vector<std::string>{".jpg"}));
  EXPECT_TRUE(SplitFilterExtensions("").empty());
  EXPECT_TRUE(SplitFilterExtensions("jpg").empty());
}

TEST(DropRule, CasesOfTheOptions) {
  const struct {
    int dropAction;
    BOOL addToList;
    int openAction;
    UINT files;
    std::size_t listed;
    bool slideShow;
  } cases[] = {
      {1, TRUE, 0, 2, 0, true},                               // slide show from files, empty list, two files
      {1, TRUE, 0, 1, 0, false},                              // one file opens in its own window
      {1, TRUE, 0, 1, 3, true},                               // one file added to a list that has pictures
      {1, FALSE, 0, 3, 0, false},                             // list not counted: t is 0, three windows
      {1, FALSE, 0, 3, 5, false}, {1, FALSE, 1, 3, 0, true},  // "Replace Current Window" with several files
      {0, TRUE, 0, 5, 9, false},                              // a window for each file
      {0, FALSE, 1, 2, 0, true},  {0, FALSE, 1, 1, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DropBecomesSlideShow(c.dropAction, c.addToList, c.openAction, c.files, c.listed), c.slideShow)
        << c.dropAction << " " << c.addToList << " " << c.openAction << " " << c.files << " " << c.listed;
  }
}

TEST(Placement, ShowStateFromSizeAndPlacement) {
  EXPECT_EQ(ShowStateFromSize(SIZE_RESTORED), 1);
  EXPECT_EQ(ShowStateFromSize(SIZE_MAXSHOW), 1);
  EXPECT_EQ(ShowStateFromSize(SIZE_MAXIMIZED), 2);
  EXPECT_EQ(ShowStateFromSize(SIZE_MINIMIZED), kShowStateUnchanged);  // minimizing leaves the state alone
  EXPECT_EQ(ShowStateFromSize(SIZE_MAXHIDE), kShowStateUnchanged);    // hidden behind a maximized window
  EXPECT_EQ(ShowStateFromPlacement(SW_SHOWMINIMIZED), 0);
  EXPECT_EQ(ShowStateFromPlacement(SW_MINIMIZE), 0);
  EXPECT_EQ(ShowStateFromPlacement(SW_SHOWMAXIMIZED), 2);
  EXPECT_EQ(ShowStateFromPlacement(SW_SHOWNORMAL), 1);
  EXPECT_EQ(ShowStateFromPlacement(SW_RESTORE), 1);
}

}  // namespace

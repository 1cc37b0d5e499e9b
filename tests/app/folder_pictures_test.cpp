// The folder's order and the paths a start or a drop names, without windows.
#include "app/folder_pictures.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_env.h"

namespace {

// Together the rows fix the rule: digit runs compare by value, other characters without case, and
// a name that ends first comes first. In IMG_0009.jpg against img_10.jpg the letters tie and 9 is
// below 10, so the leading zeros do not decide.
TEST(FolderOrder, NumbersCompareAsNumbersAndLettersWithoutCase) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"img2.jpg", "img10.jpg"},
      {"img9.jpg", "img10.jpg"},
      {"a.jpg", "B.jpg"},
      {"IMG_0009.jpg", "img_10.jpg"},
      {"img1.jpg", "img1a.jpg"},
      {"img.jpg", "img1.jpg"},
      {"img1.jpg", "img01.jpg"},  // equal numbers: fewer leading zeros first
      {"Boat.jpg", "boat.jpg"},   // equal but for case: a fixed order
      {"x2y3.jpg", "x2y12.jpg"},
      {"99.gif", "100.bmp"},
      {"18446744073709551616.jpg", "18446744073709551617.jpg"},  // past 64 bits
  };
  // Trying each pair both ways round catches a comparison that calls two names equal, or each less
  // than the other; a sort needs neither to happen.
  for (const auto& c : cases) {
    EXPECT_TRUE(NaturalLess(c.before, c.after)) << c.before << " < " << c.after;
    EXPECT_FALSE(NaturalLess(c.after, c.before)) << c.after << " > " << c.before;
  }
  // A name is not less than itself, as std::sort requires of its comparison.
  EXPECT_FALSE(NaturalLess("same.jpg", "same.jpg"));
}

class FolderPictures : public testing::Test {
 protected:
  void SetUp() override {
    // The files hold no image data, so the listing has to go by extension, in either letter case.
    for (const char* name : {"img10.jpg", "img2.JPG", "img1.gif", "notes.txt", "img3.bmp", "scan.pcd"})
      home.WriteFile(std::string("pics/") + name, "x");
    // This must come after the files: create_directory makes only the last folder of a path, so
    // pics has to exist already.
    std::filesystem::create_directory(Folder() + "/sub.jpg");  // a folder is no picture
  }
  std::string Folder() const { return home.Root().string() + "/pics"; }
  std::string At(const char* name) const { return Folder() + "/" + name; }
  testing_support::TempHome home;
};

TEST_F(FolderPictures, ListsOnlyPicturesInFileManagerOrder) {
  const std::vector<std::string> expected = {At("img1.gif"), At("img2.JPG"), At("img3.bmp"), At("img10.jpg"),
                                             At("scan.pcd")};
  EXPECT_EQ(PicturesInFolder(Folder()), expected);
  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(PicturesInFolder(Folder() + "/none").empty());
}

TEST_F(FolderPictures, StepsWrapAroundAndCountFromAVanishedName) {
  const struct {
    const char* from;
    int step;
    const char* to;
  } cases[] = {
      {"img1.gif", 1, "img2.JPG"},  {"img2.JPG", 1, "img3.bmp"},    {"img3.bmp", 1, "img10.jpg"},
      {"scan.pcd", 1, "img1.gif"},  {"img1.gif", -1, "scan.pcd"},   {"img10.jpg", -1, "img3.bmp"},
      {"img5.jpg", 1, "img10.jpg"}, {"img5.jpg", -1, "img3.bmp"},  // gone: from where it stood
      {"zzz.jpg", 1, "img1.gif"},   {"notes.txt", -1, "img10.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(NeighbourPicture(At(c.from), c.step), At(c.to)) << c.from << " " << c.step;
  EXPECT_EQ(EndPicture(At("img3.bmp"), false), At("img1.gif"));
  EXPECT_EQ(EndPicture(At("img3.bmp"), true), At("scan.pcd"));
  // With no picture to step to, the result is an empty path.
  EXPECT_EQ(NeighbourPicture(home.Root().string() + "/empty/a.jpg", 1), "");
}

TEST_F(FolderPictures, EachArgumentIsOnePathAndAFolderGivesItsPictures) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(home.Root());
  // Relative names resolve against the current directory, quotes are dropped, a space does not
  // split a name, and the empty argument adds nothing. img10.jpg is expected twice, once by name
  // and once from the folder, so repeats are kept.
  const std::vector<std::string> expanded = ExpandPicturePaths({"pics/img10.jpg", "\"pics\"", "my photo.jpg", ""});
  std::filesystem::current_path(before);
  const std::vector<std::string> expected = {At("img10.jpg"),
                                             At("img1.gif"),
                                             At("img2.JPG"),
                                             At("img3.bmp"),
                                             At("img10.jpg"),
                                             At("scan.pcd"),
                                             home.Root().string() + "/my photo.jpg"};
  EXPECT_EQ(expanded, expected);
}

}  // namespace

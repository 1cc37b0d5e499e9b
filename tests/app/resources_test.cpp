// The resource tables hang together: every menu command has its prompt, the
// toolbar's buttons are menu commands with tooltips, and the images load.
#include "platform/ui/resources.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <functional>
#include <set>
#include <string>

#include "readers/formats.h"
#include "res/register_resources.h"
#include "res/resource.h"

namespace {

// Before each test the fixture rebuilds the shared resource tables, and the tests read them back
// by id. MenuCommands flattens a menu and its nested popups into a set, which the menu and toolbar
// tests use for membership checks. An id used in several popups counts once, and a menu that isn't
// found gives an empty set.
std::set<UINT> MenuCommands(UINT menu) {
  std::set<UINT> ids;
  // A std::function, because the lambda has to call itself by name for nested popups.
  std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      if (item.id != 0) ids.insert(item.id);
      walk(item.popup);
    }
  };
  const std::vector<MenuItem>* popups = FindMenu(menu);
  if (popups) walk(*popups);
  return ids;
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing must come first; the other way round the tests would see empty tables.
    ClearResources();
    RegisterResources();
  }
};

TEST_F(ResourcesTest, EveryMenuCommandHasAPromptAndThePictureMenuHoldsTheMainOne) {
  const std::set<UINT> main = MenuCommands(IDR_MAINFRAME);
  const std::set<UINT> picture = MenuCommands(IDR_MIRAVELTYPE);
  // The exact sizes also keep the loops below from passing on an empty set.
  EXPECT_EQ(main.size(), 8u);
  // With Next Picture, Previous Picture, Rotate Left, Rotate Right and Flip.
  EXPECT_EQ(picture.size(), 34u);
  for (UINT id : main) EXPECT_TRUE(picture.count(id)) << id;
  // The main menu's ids were just checked to be among these, so their prompts are covered too.
  for (UINT id : picture) EXPECT_FALSE(CommandPrompt(id).empty()) << id;
}

TEST_F(ResourcesTest, ToolbarButtonsAreMenuCommandsWithTooltips) {
  const std::set<UINT> picture = MenuCommands(IDR_MIRAVELTYPE);
  for (UINT id : {ID_FILE_OPEN, ID_VIEW_FULL_SCREEN, ID_OPTIONS_BRIGHTER, ID_OPTIONS_DIMMER, ID_OPTIONS_CONTRAST_UP,
                  ID_OPTIONS_CONTRAST_DOWN, ID_OPTIONS_COLOR_UP, ID_OPTIONS_COLOR_DOWN, ID_OPTIONS_RED,
                  ID_OPTIONS_GREEN, ID_APP_ABOUT}) {
    EXPECT_TRUE(picture.count(id)) << id;
    EXPECT_FALSE(CommandTooltip(id).empty()) << id;
  }
  EXPECT_EQ(CommandTooltip(ID_OPTIONS_BRIGHTER), "Brighter");
  EXPECT_EQ(CommandTooltip(ID_OPTIONS_DIMMER), "Dimmer");
  EXPECT_EQ(CommandPrompt(ID_FILE_OPEN), "Open an existing picture");
}

TEST_F(ResourcesTest, TheTemplateStringHasItsSevenFields) {
  // Six line breaks separate the seven fields, the first of which is empty.
  const std::string text = LoadStringResource(IDR_MIRAVELTYPE);
  // The filter-extension field starts as it always did and then names the
  // formats added since.
  EXPECT_EQ(text, "\nMirave\nMirave\nImage Files (*.jpg;*.gif,*.pcd,*.bmp)\n" + ImageFilesExtensions() +
                      "\nMiravel.Document\nMiravel Document");
  // With position 0, rfind can match only at the start, making this a prefix test.
  EXPECT_EQ(ImageFilesExtensions().rfind(".jpg;*.gif;*.pcd;*.bmp;*.jpeg;*.jpe;*.jfif", 0), 0U);
  EXPECT_EQ(LoadStringResource(AFX_IDS_APP_TITLE), "Miravel");
  EXPECT_EQ(LoadStringResource(AFX_IDS_ALLFILTER), "All Files (*.*)");
}

TEST_F(ResourcesTest, TheToolbarStripHoldsTwelveImagesAndTheIconsLoad) {
  const BitmapResource* strip = FindBitmap(IDR_MAINFRAME);
  ASSERT_NE(strip, nullptr);
  const QImage image(QString::fromStdString(strip->path));
  // 192 pixels; an image that failed to load has width 0 and fails here.
  EXPECT_EQ(image.width(), 12 * 16);
  EXPECT_EQ(image.height(), 15);
  EXPECT_EQ(strip->imageWidth, 16);
  EXPECT_EQ(strip->imageHeight, 15);
  for (UINT id : {IDR_MAINFRAME, IDR_MIRAVELTYPE})
    EXPECT_FALSE(QImage(QString::fromStdString(FindIconPath(id))).isNull()) << id;
}

}  // namespace

// A camera's sideways photograph shown upright in its window, Rotate Left,
// Rotate Right and Flip turning it there, and the turn kept in the picture's
// settings file (only when settings files are on).
#include <gtest/gtest.h>

#include <filesystem>

#include "readers/orientation.h"
#include "tests/support/exif_writer.h"
#include "tests/view/view_test_util.h"

namespace {

using namespace view_test;

// Red on the stored picture's left half, blue on its right.
testing_support::RawPicture Halves(int width, int height) {
  testing_support::RawPicture picture{width, height, 3, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool left = x < width / 2;
      picture.pixels.insert(picture.pixels.end(), {std::uint8_t(left ? 230 : 20), 20, std::uint8_t(left ? 20 : 230)});
    }
  return picture;
}

bool Reddish(std::uint32_t rgb) { return (rgb >> 16 & 0xFF) > 150 && (rgb & 0xFF) < 100; }
bool Bluish(std::uint32_t rgb) { return (rgb & 0xFF) > 150 && (rgb >> 16 & 0xFF) < 100; }

class TurnCommandsTest : public ViewFixture {
 protected:
  CMiravelDoc* OpenCameraPicture(const std::string& name, int orientation) {
    const std::string jpeg = testing_support::EncodeJpeg(Halves(120, 80), 95);
    CMiravelDoc* doc = Open(m_home.WriteFile(name, testing_support::WithExifOrientation(jpeg, orientation)));
    EXPECT_NE(doc, nullptr);
    if (doc) {
      EXPECT_TRUE(WaitLoaded(doc));
    }
    return doc;
  }
  static void Run(CMiravelView* view, UINT id) { ASSERT_TRUE(view->OnCmdMsg(id, nullptr)) << id; }
  static bool Enabled(CMiravelView* view, UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    EXPECT_TRUE(view->OnCmdMsg(id, &ui)) << id;
    return ui.m_bEnabled;
  }
  // The colours a quarter of the way into the picture from its top, bottom,
  // left and right, as the view draws it.
  struct Sides {
    std::uint32_t top, bottom, left, right;
  };
  static Sides SidesOf(CMiravelView* view) {
    const LoadedImage* picture = view->GetDocument()->m_pImage;
    const QImage shown = Render(view);
    const CPoint at = Access::PictureOrigin(view);
    const int w = picture->m_nWidth * Access::Zoom(view) / 100, h = picture->m_nHeight * Access::Zoom(view) / 100;
    return {ColorAt(shown, at.x + w / 2, at.y + h / 4), ColorAt(shown, at.x + w / 2, at.y + 3 * h / 4),
            ColorAt(shown, at.x + w / 4, at.y + h / 2), ColorAt(shown, at.x + 3 * w / 4, at.y + h / 2)};
  }
};

TEST_F(TurnCommandsTest, ASidewaysPhotographShowsUprightUnlessTheOptionIsOff) {
  // Orientation 6: the camera was turned a quarter clockwise, so the stored
  // left half is the top of the scene.
  CMiravelDoc* doc = OpenCameraPicture("camera.jpg", 6);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_pImage->m_nWidth, 80);
  EXPECT_EQ(doc->m_pImage->m_nHeight, 120);
  Sides sides = SidesOf(ViewOf(doc));
  EXPECT_TRUE(Reddish(sides.top) && Bluish(sides.bottom)) << std::hex << sides.top << " " << sides.bottom;

  m_app.m_options.m_bAutoOrient = FALSE;
  CMiravelDoc* asStored = OpenCameraPicture("stored.jpg", 6);
  ASSERT_NE(asStored, nullptr);
  EXPECT_EQ(asStored->m_pImage->m_nWidth, 120);
  sides = SidesOf(ViewOf(asStored));
  EXPECT_TRUE(Reddish(sides.left) && Bluish(sides.right)) << std::hex << sides.left << " " << sides.right;
}

TEST_F(TurnCommandsTest, TheThreeCommandsTurnThePictureInItsWindow) {
  CMiravelDoc* doc = OpenCameraPicture("turned.jpg", 1);
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  for (UINT id : {ID_VIEW_ROTATE_LEFT, ID_VIEW_ROTATE_RIGHT, ID_VIEW_FLIP}) EXPECT_TRUE(Enabled(view, id)) << id;
  // Where the stored picture's red left half is shown after each step.
  enum Red { kTop, kLeft, kRight };
  const struct {
    UINT command;
    LONG width;
    int turn;
    Red red;
  } steps[] = {
      {ID_VIEW_ROTATE_RIGHT, 80, 6, kTop},   // a quarter clockwise: the left half on top
      {ID_VIEW_FLIP, 80, 5, kTop},           // a mirror keeps the top
      {ID_VIEW_ROTATE_LEFT, 120, 4, kLeft},  // a quarter anticlockwise: the top goes left
      {ID_VIEW_FLIP, 120, 3, kRight},        // mirrored: half round from as stored
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    Run(view, step.command);
    EXPECT_EQ(doc->m_pImage->m_nWidth, step.width);
    EXPECT_EQ(doc->m_pImage->m_nTurn, step.turn);
    EXPECT_EQ(view->GetTotalSize().cx, step.width * Access::Zoom(view) / 100);
    const Sides sides = SidesOf(view);
    switch (step.red) {
      case kTop:
        EXPECT_TRUE(Reddish(sides.top) && Bluish(sides.bottom)) << std::hex << sides.top << " " << sides.bottom;
        break;
      case kLeft:
        EXPECT_TRUE(Reddish(sides.left) && Bluish(sides.right)) << std::hex << sides.left << " " << sides.right;
        break;
      case kRight:
        EXPECT_TRUE(Bluish(sides.left) && Reddish(sides.right)) << std::hex << sides.left << " " << sides.right;
        break;
    }
  }
  EXPECT_TRUE(doc->m_bSettingsChanged);
}

TEST_F(TurnCommandsTest, TheTurnIsKeptInTheSettingsFileOnlyWhenSettingsFilesAreOn) {
  for (const BOOL useFiles : {TRUE, FALSE}) {
    SCOPED_TRACE(useFiles ? "settings files on" : "settings files off");
    m_app.m_options.m_bUseConfigFiles = useFiles;
    const std::string name = useFiles ? "kept.jpg" : "unkept.jpg";
    CMiravelDoc* doc = OpenCameraPicture(name, 6);
    ASSERT_NE(doc, nullptr);
    const std::string settings = doc->m_strSettingsPath;
    Run(ViewOf(doc), ID_VIEW_ROTATE_RIGHT);
    doc->OnCloseDocument();
    PumpFor(20);
    if (!useFiles) {
      EXPECT_FALSE(std::filesystem::exists(settings));
      continue;
    }
    // The user's turn alone: the camera's comes from the file each time.
    EXPECT_EQ(GetPrivateProfileIntA("Settings", "RT", -1, settings.c_str()), 6u);
    EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", -1, settings.c_str()), 100u);
    CMiravelDoc* again = OpenCameraPicture(name, 6);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_pImage->m_nTurn, 6);
    EXPECT_EQ(again->m_pImage->m_nWidth, 120);  // turned twice a quarter: half round
    const Sides sides = SidesOf(ViewOf(again));
    EXPECT_TRUE(Bluish(sides.left) && Reddish(sides.right)) << std::hex << sides.left << " " << sides.right;
  }
}

}  // namespace

// Playing an animated picture in its view: the frames follow one another on
// the view's own timer and loop, in the window and full screen; the option
// turns playing off; a minimized window holds its frame and goes on from it
// when restored.
#include "document/picture_player.h"
#include "tests/support/gif_writer.h"
#include "tests/view/view_test_util.h"

namespace {

using namespace view_test;
using testing_support::GifColor;
using testing_support::GifFrameSpec;

class PlayTest : public ViewFixture {
 protected:
  // A red frame and a blue one of 40 x 30, 50 ms each, for ever.
  std::string WriteAnimation() {
    std::vector<GifFrameSpec> frames(2);
    for (int i = 0; i < 2; i++) {
      frames[static_cast<std::size_t>(i)].width = 40;
      frames[static_cast<std::size_t>(i)].height = 30;
      frames[static_cast<std::size_t>(i)].values.assign(40 * 30, static_cast<std::uint8_t>(i));
      frames[static_cast<std::size_t>(i)].delay = 5;
    }
    const std::vector<GifColor> map = {{220, 20, 20}, {20, 20, 220}, {0, 0, 0}, {0, 0, 0}};
    return m_home.WriteFile("two.gif", testing_support::MakeAnimatedGif(40, 30, map, frames, 0));
  }

  // The picture's middle, where the view stands it.
  static std::uint32_t ShownColor(CMiravelView* view) {
    const CPoint origin = Access::PictureOrigin(view);
    return ColorAt(Render(view), origin.x + 20, origin.y + 15);
  }

  static std::uint64_t FramesShown(CMiravelDoc* doc) {
    const PicturePlayer* player = doc->m_pImage->m_pPlayer.get();
    return player ? player->FramesShown() : 0;
  }
};

TEST_F(PlayTest, FramesFollowOneAnotherAndLoop) {
  CMiravelDoc* doc = Open(WriteAnimation());
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(WaitLoaded(doc));
  CMiravelView* view = ViewOf(doc);
  EXPECT_EQ(ShownColor(view), 0xDC1414u);
  ASSERT_TRUE(PumpUntil([&] { return ShownColor(view) == 0x1414DCu; }, 5000)) << "the second frame";
  ASSERT_TRUE(PumpUntil([&] { return ShownColor(view) == 0xDC1414u; }, 5000)) << "the first frame again";
  EXPECT_GE(FramesShown(doc), 2u);
}

TEST_F(PlayTest, FullScreenPlaysTheFramesToo) {
  CMiravelDoc* doc = Open(WriteAnimation());
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(WaitLoaded(doc));
  CMiravelView* view = ViewOf(doc);
  ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_FULL_SCREEN, nullptr));
  const auto middle = [] {
    const QImage image = SurfaceImage();
    return image.isNull() ? 0u : ColorAt(image, image.width() / 2, image.height() / 2);
  };
  EXPECT_TRUE(PumpUntil([&] { return middle() == 0x1414DCu; }, 5000)) << "the second frame";
  EXPECT_TRUE(PumpUntil([&] { return middle() == 0xDC1414u; }, 5000)) << "the first frame again";
  EXPECT_EQ(Access::Mode(view), CMiravelView::modeFullScreen);
}

TEST_F(PlayTest, TheOptionOffKeepsTheFirstFrame) {
  m_app.m_options.m_bPlayAnimations = FALSE;
  CMiravelDoc* doc = Open(WriteAnimation());
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(WaitLoaded(doc));
  PumpFor(400);
  EXPECT_EQ(doc->m_pImage->m_pPlayer, nullptr);
  EXPECT_EQ(ShownColor(ViewOf(doc)), 0xDC1414u);
}

TEST_F(PlayTest, AMinimizedWindowHoldsItsFrameAndGoesOnWhenRestored) {
  CMiravelDoc* doc = Open(WriteAnimation());
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(WaitLoaded(doc));
  ASSERT_TRUE(PumpUntil([&] { return FramesShown(doc) >= 1; }, 5000));
  CFrameWnd* child = ViewOf(doc)->GetParentFrame();
  child->ShowWindow(SW_MINIMIZE);
  PumpFor(100);
  const std::uint64_t held = FramesShown(doc);
  PumpFor(500);
  EXPECT_EQ(FramesShown(doc), held);
  child->ShowWindow(SW_RESTORE);
  EXPECT_TRUE(PumpUntil([&] { return FramesShown(doc) > held; }, 5000));
}

}  // namespace

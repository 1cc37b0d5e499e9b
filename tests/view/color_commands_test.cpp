// The colour-adjustment commands of a picture window: enabled only in half
// tone, steps of 10 without bounds, resets, separate working copies per
// window on one picture, the settings file on close, and the view's
// Properties... handing a changed rendering mode to its own picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "app/properties_sheet.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/message_box_qt.h"
#include "tests/view/view_test_util.h"

namespace {

using namespace view_test;

// Eight commands, and the toolbar carries a button for each: ToolBarSteps picks its buttons by
// this list, so the tests' expected count of 8 changes with it.
constexpr UINT kStepCommands[] = {ID_OPTIONS_BRIGHTER,      ID_OPTIONS_DIMMER,   ID_OPTIONS_CONTRAST_UP,
                                  ID_OPTIONS_CONTRAST_DOWN, ID_OPTIONS_COLOR_UP, ID_OPTIONS_COLOR_DOWN,
                                  ID_OPTIONS_RED,           ID_OPTIONS_GREEN};
// Kept apart from the steps because half tone alone does not enable these: each also needs its own
// value to be other than zero.
constexpr UINT kResetCommands[] = {ID_OPTIONS_RESET_BRIGHTNESS, ID_OPTIONS_RESET_CONTRAST, ID_OPTIONS_RESET_COLOR,
                                   ID_OPTIONS_RESET_TINT};

// Passing a CCmdUI asks for the command's state instead of running it. The check on the return
// value makes an id that nobody handles fail here, rather than pass as a disabled one.
bool Enabled(CMiravelView* view, UINT id) {
  CCmdUI ui;
  ui.m_nID = id;
  EXPECT_TRUE(view->OnCmdMsg(id, &ui)) << id;
  return ui.m_bEnabled;
}

// The toolbar's step buttons, as the idle update leaves them: how many are
// there, and how many of them are enabled.
std::pair<int, int> ToolBarSteps(CMainFrame* frame) {
  // Without this update the buttons would still show the states of an earlier moment, before the
  // last command or change of mode.
  frame->OnIdleUpdateCmdUI();
  CToolBar& bar = frame->GetToolBar();
  int buttons = 0, enabled = 0;
  for (int i = 0; i < bar.GetCount(); ++i) {
    // Whatever is not a step command is passed over, so other toolbar items do not affect either
    // count.
    if (std::find(std::begin(kStepCommands), std::end(kStepCommands), bar.GetItemID(i)) == std::end(kStepCommands)) {
      continue;
    }
    ++buttons;
    enabled += bar.IsButtonEnabled(i) ? 1 : 0;
  }
  return {buttons, enabled};
}

// A null second argument runs the command. A failed ASSERT_TRUE leaves only this helper, so the
// calling test goes on with its later checks.
void RunCommand(CMiravelView* view, UINT id, int times = 1) {
  for (int i = 0; i < times; ++i) ASSERT_TRUE(view->OnCmdMsg(id, nullptr)) << id;
}

// The mean green level of what the view draws.
double MeanGreen(CMiravelView* view) {
  const QImage shown = Render(view);
  long long sum = 0;
  for (int y = 0; y < shown.height(); ++y) {
    // The shift binds tighter than the mask, so this takes bits 8 to 15: a pixel of 0x1EC81E adds
    // 0xC8, or 200.
    for (int x = 0; x < shown.width(); ++x) sum += ColorAt(shown, x, y) >> 8 & 0xFF;
  }
  return static_cast<double>(sum) / (shown.width() * shown.height());
}

class ColorCommandsTest : public ViewFixture {
 protected:
  // The hook is static and would outlive the test, along with the document pointer one of the
  // tests captures in it. It is cleared first, so no sheet opened later can run it.
  void TearDown() override {
    CPropertySheet::SetModalHook(nullptr);
    ViewFixture::TearDown();
  }
  // A loaded picture whose settings start in `mode`.
  CMiravelDoc* OpenIn(LONG mode, const std::string& name) {
    // Set before opening, because the new document takes its starting mode from the application's
    // options. Pictures already open keep theirs.
    m_app.m_options.m_nRenderMode = mode;
    CMiravelDoc* doc = Open(WriteJpeg(name, testing_support::PhotoLikePicture(96, 72)));
    EXPECT_NE(doc, nullptr);
    // EXPECT_NE does not stop the function, so the wait needs its own guard. The callers get the
    // null and end their test on it.
    if (doc) {
      EXPECT_TRUE(WaitLoaded(doc));
    }
    return doc;
  }
  // The view's Properties..., choosing `mode` on the General page and OK.
  void ChooseModeInProperties(CMiravelView* view, int mode) {
    // The hook has to be in place before the command runs, since it acts while the sheet is up. It
    // takes the mode by value because it stays installed after this function has returned.
    CPropertySheet::SetModalHook([mode](CPropertySheet* sheet) {
      ASSERT_TRUE(sheet->SetActivePage(1));
      auto* combo = qobject_cast<QComboBox*>(sheet->GetPage(1)->GetDlgItem(IDC_RENDER_MODE)->GetWidget());
      // The mode serves directly as the combo index, so the list's order must match the values of
      // the kRender constants.
      combo->setCurrentIndex(mode);
      sheet->PressOK();
    });
    RunCommand(view, ID_OPTIONS_PROPERTIES);
  }
};

TEST_F(ColorCommandsTest, AllTwelveAreDisabledOutsideHalfToneAndTheResetsWhileTheirValueIsZero) {
  CMiravelDoc* doc = OpenIn(kRenderColorOnColor, "colour.jpg");
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  for (UINT id : kStepCommands) EXPECT_FALSE(Enabled(view, id)) << id;
  for (UINT id : kResetCommands) EXPECT_FALSE(Enabled(view, id)) << id;
  EXPECT_EQ(ToolBarSteps(m_frame), std::make_pair(8, 0));
  // Properties... has no update handler: its command handler enables it.
  CCmdUI properties;
  properties.m_nID = ID_OPTIONS_PROPERTIES;
  view->GetParentFrame()->OnCmdMsg(ID_OPTIONS_PROPERTIES, &properties);
  EXPECT_TRUE(properties.m_bEnabled);

  ChooseModeInProperties(view, kRenderHalfTone);
  EXPECT_EQ(Access::RenderMode(view), kRenderHalfTone);
  for (UINT id : kStepCommands) EXPECT_TRUE(Enabled(view, id)) << id;
  // Half tone has just been switched on but nothing has been adjusted, so the four values are
  // still zero and there is nothing to reset.
  for (UINT id : kResetCommands) EXPECT_FALSE(Enabled(view, id)) << id;
  EXPECT_EQ(ToolBarSteps(m_frame), std::make_pair(8, 8));
  // Each step enables its own reset only.
  struct Pair {
    UINT step, reset;
  };
  for (const Pair& p :
       {Pair{ID_OPTIONS_DIMMER, ID_OPTIONS_RESET_BRIGHTNESS}, Pair{ID_OPTIONS_CONTRAST_DOWN, ID_OPTIONS_RESET_CONTRAST},
        Pair{ID_OPTIONS_COLOR_UP, ID_OPTIONS_RESET_COLOR}, Pair{ID_OPTIONS_GREEN, ID_OPTIONS_RESET_TINT}}) {
    RunCommand(view, p.step);
    EXPECT_TRUE(Enabled(view, p.reset)) << p.reset;
  }
  // Each command ran once from zero, so each value is one step away. Green is the negative
  // direction of the tint, red the positive one.
  EXPECT_EQ(doc->m_pImage->m_nBrightness, -10);
  EXPECT_EQ(doc->m_pImage->m_nContrast, -10);
  EXPECT_EQ(doc->m_pImage->m_nColorfulness, 10);
  EXPECT_EQ(doc->m_pImage->m_nRedGreenTint, -10);
}

TEST_F(ColorCommandsTest, StepsOfTenWithoutBoundsAndResetsInTheViewAndThePicture) {
  CMiravelDoc* doc = OpenIn(kRenderHalfTone, "steps.jpg");
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  EXPECT_FALSE(doc->m_bSettingsChanged);
  const double plain = MeanGreen(view);

  RunCommand(view, ID_OPTIONS_BRIGHTER, 2);
  EXPECT_EQ(Access::Brightness(view), 20);
  EXPECT_EQ(doc->m_pImage->m_nBrightness, 20);
  EXPECT_TRUE(doc->m_bSettingsChanged);
  // The margin of 2 levels keeps rounding in the drawing from passing as a brighter picture.
  EXPECT_GT(MeanGreen(view), plain + 2);
  RunCommand(view, ID_OPTIONS_RESET_BRIGHTNESS);
  EXPECT_EQ(Access::Brightness(view), 0);
  EXPECT_EQ(doc->m_pImage->m_nBrightness, 0);
  EXPECT_FALSE(Enabled(view, ID_OPTIONS_RESET_BRIGHTNESS));
  EXPECT_NEAR(MeanGreen(view), plain, 0.01);
  EXPECT_TRUE(doc->m_bSettingsChanged);  // stays set

  RunCommand(view, ID_OPTIONS_RED);
  RunCommand(view, ID_OPTIONS_GREEN);
  // One step each way, 0 + 10 - 10, brings the tint back to zero, and that disables its reset just
  // as the reset command would.
  EXPECT_EQ(Access::RedGreenTint(view), 0);
  EXPECT_EQ(doc->m_pImage->m_nRedGreenTint, 0);
  EXPECT_FALSE(Enabled(view, ID_OPTIONS_RESET_TINT));

  // Eleven steps from zero give 110, which shows that the value is not held at 100.
  RunCommand(view, ID_OPTIONS_BRIGHTER, 11);
  EXPECT_EQ(Access::Brightness(view), 110);
  EXPECT_EQ(doc->m_pImage->m_nBrightness, 110);
  // 16-bit arithmetic: far enough, the value wraps instead of stopping.
  Access::Brightness(view) = 32760;
  // 32760 + 10 is 32770, past the 16-bit maximum of 32767, and 32770 - 65536 gives -32766. The
  // picture held 110 until now, so its matching value shows that the step starts from the view's
  // copy and then overwrites the picture's.
  RunCommand(view, ID_OPTIONS_BRIGHTER);
  EXPECT_EQ(Access::Brightness(view), -32766);
  EXPECT_EQ(doc->m_pImage->m_nBrightness, -32766);
  Access::Brightness(view) = -32765;
  // The same at the other end: -32765 - 10 is -32775, and adding 65536 gives 32761.
  RunCommand(view, ID_OPTIONS_DIMMER);
  EXPECT_EQ(Access::Brightness(view), 32761);
}

TEST_F(ColorCommandsTest, TwoWindowsOnOnePictureKeepTheirOwnWorkingCopies) {
  CMiravelDoc* doc = OpenIn(kRenderHalfTone, "twice.jpg");
  ASSERT_NE(doc, nullptr);
  CMiravelView* first = ViewOf(doc);
  ASSERT_TRUE(m_frame->ExecuteCommand(ID_WINDOW_NEW));
  PumpFor(20);
  ASSERT_EQ(doc->GetViews().size(), 2u);
  CMiravelView* second = ViewOf(doc, 1);
  const double plain = MeanGreen(second);

  RunCommand(first, ID_OPTIONS_BRIGHTER, 3);
  EXPECT_EQ(Access::Brightness(first), 30);
  EXPECT_EQ(Access::Brightness(second), 0);
  // The shared picture already holds 30 here, yet the second window draws as before: drawing uses
  // the window's own copy, not the picture's value.
  EXPECT_NEAR(MeanGreen(second), plain, 0.01);
  EXPECT_GT(MeanGreen(first), plain + 2);
  EXPECT_FALSE(Enabled(second, ID_OPTIONS_RESET_BRIGHTNESS));

  // The picture follows the last command, from whichever window.
  RunCommand(second, ID_OPTIONS_DIMMER);
  // The step starts from this window's own 0, not from the picture's 30, which would have given
  // 20.
  EXPECT_EQ(Access::Brightness(second), -10);
  EXPECT_EQ(Access::Brightness(first), 30);
  EXPECT_EQ(doc->m_pImage->m_nBrightness, -10);
}

TEST_F(ColorCommandsTest, ClosingWritesTheAdjustmentsToTheSettingsFile) {
  CMiravelDoc* doc = OpenIn(kRenderHalfTone, "kept.jpg");
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  RunCommand(view, ID_OPTIONS_BRIGHTER, 2);
  RunCommand(view, ID_OPTIONS_CONTRAST_UP);
  RunCommand(view, ID_OPTIONS_GREEN);
  // Copied before the close, because the document may not be used once OnCloseDocument has run.
  const std::string settings = doc->m_strSettingsPath;
  doc->OnCloseDocument();
  PumpFor(20);
  // Stored with 100 added: brightness, contrast, tint, colourfulness, mode.
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS0", -1, settings.c_str()), 120u);
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS1", -1, settings.c_str()), 110u);
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS2", -1, settings.c_str()), 90u);
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "CS3", -1, settings.c_str()), 100u);
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "SM", -1, settings.c_str()), static_cast<UINT>(kRenderHalfTone));
}

TEST_F(ColorCommandsTest, PropertiesChangesOnlyTheActivePictureAndOnlyWhenTheModeChanged) {
  CMiravelDoc* other = OpenIn(kRenderColorOnColor, "other.jpg");
  CMiravelDoc* doc = OpenIn(kRenderColorOnColor, "active.jpg");
  ASSERT_NE(other, nullptr);
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);

  // OK with the mode left as it was must not mark the settings as changed.
  ChooseModeInProperties(view, kRenderColorOnColor);
  EXPECT_FALSE(doc->m_bSettingsChanged);
  EXPECT_EQ(Access::RenderMode(view), kRenderColorOnColor);

  ChooseModeInProperties(view, kRenderHalfTone);
  EXPECT_EQ(m_app.m_options.m_nRenderMode, kRenderHalfTone);
  EXPECT_EQ(Access::RenderMode(view), kRenderHalfTone);
  EXPECT_EQ(doc->m_pImage->m_nRenderMode, kRenderHalfTone);
  EXPECT_TRUE(doc->m_bSettingsChanged);
  EXPECT_EQ(Access::RenderMode(ViewOf(other)), kRenderColorOnColor);
  EXPECT_EQ(other->m_pImage->m_nRenderMode, kRenderColorOnColor);
  EXPECT_FALSE(other->m_bSettingsChanged);

  // Cancel leaves everything as it is.
  CPropertySheet::SetModalHook([](CPropertySheet* sheet) { sheet->PressCancel(); });
  // The change above left the flag set, so it is cleared by hand. Otherwise the check after Cancel
  // could not tell a new change from the old one.
  doc->m_bSettingsChanged = FALSE;
  RunCommand(view, ID_OPTIONS_PROPERTIES);
  EXPECT_FALSE(doc->m_bSettingsChanged);
  EXPECT_EQ(Access::RenderMode(view), kRenderHalfTone);
}

// The document closes while the view's own command handler is still waiting for the sheet to
// return. From then on neither `doc` nor `view` may be used, so the checks look only at the
// application.
TEST_F(ColorCommandsTest, AWindowThatGoesWhileTheSheetIsUpIsNotTouchedAfterwards) {
  CMiravelDoc* doc = OpenIn(kRenderColorOnColor, "gone.jpg");
  ASSERT_NE(doc, nullptr);
  CMiravelView* view = ViewOf(doc);
  CPropertySheet::SetModalHook([doc](CPropertySheet* sheet) {
    ASSERT_TRUE(sheet->SetActivePage(1));
    // Index 3 is kRenderHalfTone, as the check on the options below confirms: the application's
    // default still takes the new mode although the window has gone.
    qobject_cast<QComboBox*>(sheet->GetPage(1)->GetDlgItem(IDC_RENDER_MODE)->GetWidget())->setCurrentIndex(3);
    doc->OnCloseDocument();  // as a load failure's close would, in the sheet's loop
    sheet->PressOK();
  });
  RunCommand(view, ID_OPTIONS_PROPERTIES);
  PumpFor(20);
  EXPECT_EQ(m_app.m_options.m_nRenderMode, kRenderHalfTone);
  EXPECT_TRUE(m_app.m_documentList.empty());
}

TEST_F(ColorCommandsTest, TheToolbarKeepsItsStatesWhileAFailureBoxIsUp) {
  // Half tone is on but no picture is open, so the steps are disabled for want of a window and not
  // because of the mode.
  m_app.m_options.m_nRenderMode = kRenderHalfTone;
  EXPECT_EQ(ToolBarSteps(m_frame), std::make_pair(8, 0));
  // The loop's idle time comes while the box is up; the user answers it.
  const MessageBoxHandler previous = SetMessageBoxHandler(ShowQtMessageBox);
  std::vector<int> enabledWhileUp;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The timer also fires before the box is up and after it has been answered; those ticks do
    // nothing.
    if (!box) return;
    m_app.OnIdle(0);
    // Counted straight from the bar, because ToolBarSteps would run the frame's update itself and
    // hide what OnIdle left behind.
    CToolBar& bar = m_frame->GetToolBar();
    int enabled = 0;
    for (int i = 0; i < bar.GetCount(); ++i) {
      const bool step =
          std::find(std::begin(kStepCommands), std::end(kStepCommands), bar.GetItemID(i)) != std::end(kStepCommands);
      enabled += step && bar.IsButtonEnabled(i) ? 1 : 0;
    }
    enabledWhileUp.push_back(enabled);
    box->button(QMessageBox::Ok)->click();
  });
  poll.start(20);
  // The file ends after four bytes. Open still returns a document, as the failure only comes
  // later, from the load, and brings up the box.
  ASSERT_NE(Open(m_home.WriteFile("broken.jpg", std::string("\xff\xd8\xff\xe0", 4))), nullptr);
  // Waits for both: the box answered, and the failed document gone from the list.
  PumpUntil([&] { return !enabledWhileUp.empty() && m_app.m_documentList.empty(); });
  SetMessageBoxHandler(previous);
  // A single entry of 0 means that one box came up and that no step button was enabled during it.
  EXPECT_EQ(enabledWhileUp, std::vector<int>{0});
  EXPECT_EQ(ToolBarSteps(m_frame), std::make_pair(8, 0));
}

}  // namespace

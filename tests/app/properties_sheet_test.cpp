// The properties sheet, driven by control id: its pages and controls, the
// browse-time check, leaving it with OK, Cancel, Escape or the close box,
// the display-dependent JPEG options, values no control can show, and
// "Add to existing list" following the drop choice.
#include "app/properties_sheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/miravel_app.h"
#include "platform/gdi/gdi.h"
#include "res/register_resources.h"
#include "res/resource.h"
#include "tests/support/test_env.h"

namespace {

// These serve both as page numbers of the sheet and as indexes of the tab widget, which the tests
// expect to agree.
constexpr int kFiles = 0, kGeneral = 1, kJpeg = 2, kMore = 3;  // tab order
// The two masks split the type so that the icon and the button set can be checked separately.
constexpr UINT kIconMask = 0xF0, kButtonsMask = 0x0F;          // of a message box's type

// Null when the page has no such control. A page other than the first is created only when it is
// activated, so a test calls SetActivePage before it asks for that page's controls.
QWidget* Control(CPropertySheet* sheet, int page, int id) {
  CWnd* control = sheet->GetPage(page)->GetDlgItem(id);
  return control ? control->GetWidget() : nullptr;
}
QComboBox* Combo(CPropertySheet* sheet, int page, int id) { return qobject_cast<QComboBox*>(Control(sheet, page, id)); }
// Covers push buttons, check boxes and radio buttons alike; the cast gives null for a missing
// control or one of another kind.
QAbstractButton* Button(CPropertySheet* sheet, int page, int id) {
  return qobject_cast<QAbstractButton*>(Control(sheet, page, id));
}
QLineEdit* BrowseTime(CPropertySheet* sheet) {
  return qobject_cast<QLineEdit*>(Control(sheet, kGeneral, IDC_BROWSE_SECONDS));
}
// The sheet's push button with this text (OK, Cancel, &Apply, &Help).
QPushButton* SheetButton(CPropertySheet* sheet, const QString& text) {
  // The text has to match in full, the mnemonic's ampersand included: "&Apply" is found, "Apply"
  // is not.
  for (auto* button : sheet->GetWidget()->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// The user options, for comparing whole records.
std::vector<int> UserOptions(const AppOptions& o) {
  // The window rectangle and the show state are left out because the sheet has no controls for
  // them. Expected lists elsewhere rely on this order.
  return {o.m_nRenderMode,     static_cast<int>(o.m_nBrowseSeconds),
          o.m_nDropAction,     o.m_bAddToList,
          o.m_bUseConfigFiles, o.m_nOpenAction,
          o.m_nCycleMode,      o.m_bOneForOne,
          o.m_nDctMethod,      o.m_bTwoPassQuantize,
          o.m_bDither,         o.m_nUpsampling,
          o.m_bPlayAnimations, o.m_bAutoOrient};
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PropertiesSheetTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the resources are registered before a sheet
  // is built from them.
  static void SetUpTestSuite() { RegisterResources(); }
  PropertiesSheetTest() { m_app.SetRegistryKey("Tarnwick"); }
  void TearDown() override {
    // The hook refers to locals of RunSheet that are gone by now, so it must not stay set for a
    // sheet opened later.
    CPropertySheet::SetModalHook(nullptr);
    // The display model is shared by the whole process; a palette display left behind would change
    // what later tests see.
    SetDisplayModel(m_display);
  }

  // Runs Properties... with `drive` acting on the sheet; the sheet must
  // have ended when drive returns.
  void RunSheet(const std::function<void(CPropertySheet*)>& drive) {
    // Without this flag a hook that is never called would skip the checks inside drive and the
    // test would still pass.
    bool ran = false;
    // The hook has to be set before the command runs, since the command returns only after the
    // sheet has ended. A failed ASSERT inside drive leaves only that lambda, not the test.
    CPropertySheet::SetModalHook([&](CPropertySheet* sheet) {
      ran = true;
      drive(sheet);
    });
    m_app.OnOptionsProperties();
    EXPECT_TRUE(ran);
  }
  // Loads into the same application object the sheet edits, so the next RunSheet shows these
  // values.
  void LoadStore(const std::string& lines) {
    m_home.WriteFile("config/Tarnwick/Miravel.ini", "[Defaults]\n" + lines);
    std::string startDirectory;
    m_app.LoadOptions(startDirectory);
  }
  std::filesystem::path StoreFile() const { return m_home.ConfigHome() / "Tarnwick" / "Miravel.ini"; }

  // The order matters: the temporary home is built before the application and outlives it.
  testing_support::TempHome m_home;
  testing_support::MessageBoxRecorder m_boxes;
  CMiravelApp m_app;
  // Read while the fixture is built, before a test body can change the model, so TearDown has the
  // original to put back.
  DisplayModel m_display = GetDisplayModel();
};

TEST_F(PropertiesSheetTest, OpensOnFilesWithItsFourPagesEveryControlAndTheSheetsButtons) {
  RunSheet([](CPropertySheet* s) {
    EXPECT_EQ(s->GetWidget()->windowTitle(), "Miravel Properties");
    auto* tabs = s->GetWidget()->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Files");
    EXPECT_EQ(tabs->tabText(1), "General");
    EXPECT_EQ(tabs->tabText(2), "JPEG");
    // The options the program has added come last, on a page of their own.
    EXPECT_EQ(tabs->tabText(3), "More");
    EXPECT_EQ(s->GetActiveIndex(), kFiles);
    EXPECT_EQ(tabs->currentIndex(), kFiles);
    // Only the page on top exists at first; the others are built when they are first activated.
    EXPECT_FALSE(s->GetPage(kGeneral)->IsCreated());
    for (const char* text : {"OK", "Cancel", "&Apply", "&Help"}) EXPECT_NE(SheetButton(s, text), nullptr) << text;
    // Nothing has been changed yet, so there is nothing to apply.
    EXPECT_FALSE(SheetButton(s, "&Apply")->isEnabled());
    // Visiting each remaining page creates it; the table below could not find its controls
    // otherwise.
    ASSERT_TRUE(s->SetActivePage(kGeneral));
    ASSERT_TRUE(s->SetActivePage(kJpeg));
    ASSERT_TRUE(s->SetActivePage(kMore));

    struct Expected {
      int page, id;
      QStringList texts;  // a button's text, or a combo's items in order
    };
    const Expected controls[] = {
        {kGeneral, IDC_RENDER_MODE, {"Black on White", "Color on Color", "White on Black", "Half Tone"}},
        {kGeneral, IDC_CYCLE_ONCE, {"Cycle Images Once"}},
        {kGeneral, IDC_CYCLE_CONTINUOUSLY, {"Cycle Images Continously"}},
        {kGeneral, IDC_CYCLE_MANUALLY, {"Cycle Images Manually"}},
        {kGeneral, IDC_ONE_FOR_ONE, {"Default One-For-One Mapping"}},
        {kJpeg, IDC_DCT_METHOD, {"Accurate Integers", "Fast Integers", "More Accurate Floating Point"}},
        {kJpeg, IDC_UPSAMPLING, {"Fast, but less accurate", "Slow, careful, and accurate"}},
        {kJpeg, IDC_TWO_PASS_QUANTIZE, {"Two-pass quantization"}},
        {kJpeg, IDC_DITHER, {"Color Dithering"}},
        {kFiles, IDC_DROP_WINDOWS, {"Create a window for each file"}},
        {kFiles, IDC_DROP_SLIDESHOW, {"Create a slide show from files"}},
        {kFiles, IDC_USE_CONFIG_FILES, {"Use image configuration files"}},
        {kFiles, IDC_ADD_TO_LIST, {"Add to existing list"}},
        {kFiles, IDC_OPEN_NEW_WINDOW, {"Create New Window"}},
        {kFiles, IDC_OPEN_REPLACE, {"Replace Current Window"}},
        {kMore, IDC_PLAY_ANIMATIONS, {"Play animated pictures"}},
        {kMore, IDC_AUTO_ORIENT, {"Rotate pictures as the camera held them"}},
    };
    // A combo contributes its items in order and a button its single text, so both compare with
    // the same list. The table may hold only these two kinds, because the cast in the else branch
    // is used without a null check.
    for (const Expected& e : controls) {
      QWidget* control = Control(s, e.page, e.id);
      ASSERT_NE(control, nullptr) << e.id;
      QStringList shown;
      if (auto* combo = qobject_cast<QComboBox*>(control)) {
        EXPECT_FALSE(combo->isEditable()) << e.id;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
      } else {
        shown << qobject_cast<QAbstractButton*>(control)->text();
      }
      EXPECT_EQ(shown, e.texts) << e.id;
    }
    // The edit and the group box are neither combos nor buttons, so they are checked outside the
    // table.
    ASSERT_NE(BrowseTime(s), nullptr);
    auto* group = qobject_cast<QGroupBox*>(Control(s, kJpeg, IDC_QUANTIZE_GROUP));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), "Quantized color options");
    // The labels and group boxes without ids.
    QStringList captions;
    // Captions are gathered from the three pages together, so the check below shows that each one
    // exists, not which page it is on.
    for (int page : {kFiles, kGeneral, kJpeg}) {
      for (auto* label : s->GetPage(page)->GetWidget()->findChildren<QLabel*>()) captions << label->text();
      for (auto* box : s->GetPage(page)->GetWidget()->findChildren<QGroupBox*>()) captions << box->title();
    }
    for (const char* text :
         {"Display Rendering Mode", "Browsed Image Display Time", "Timed Browsing Mode", "DCT arithmetic method",
          "Chroma component upsampling method", "Drag and Drop File Actions", "Image File Open"}) {
      EXPECT_TRUE(captions.contains(text)) << text;
    }
    // The drive must end the sheet itself, and Cancel does so without touching the options.
    s->PressCancel();
  });
}

// Both ways of leaving the page go through the same check. Text that is a whole number outside 1
// to 100000 gets the range message; text that is not a number, or is blank, gets the other one.
TEST_F(PropertiesSheetTest, BrowseTimeIsCheckedOnOkAndOnLeavingThePageWithTheEditFocused) {
  struct Case {
    const char* text;
    const char* message;  // null: accepted
  };
  // Kept as a named pointer because the icon check further down compares c.message with range by
  // address, not by text.
  const char* const range = "Please enter an integer between 1 and 100000.";
  const char* const positive = "Please enter a positive integer.";
  // 4294967296 is 2 to the power 32 and would become 0 in 32 bits; it has to be refused as too
  // large. "12a" shows that a leading number is not enough.
  const Case cases[] = {{"0", range},      {"100001", range}, {"-1", range},  {"4294967296", range},
                        {"abc", positive}, {"12a", positive}, {"", positive}, {" \t", positive}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    m_boxes.Clear();
    RunSheet([&](CPropertySheet* s) {
      ASSERT_TRUE(s->SetActivePage(kGeneral));
      QLineEdit* edit = BrowseTime(s);
      // OK is refused: the sheet stays, the page on top, the edit focused.
      edit->setText(c.text);
      // A refused OK returns false and leaves the sheet running, so the same sheet can be used for
      // the second attempt.
      EXPECT_FALSE(s->PressOK());
      EXPECT_EQ(s->GetActiveIndex(), kGeneral);
      EXPECT_EQ(s->GetWidget()->focusWidget(), edit);
      // So is a click on another tab.
      edit->setText(c.text);
      auto* tabs = s->GetWidget()->findChild<QTabWidget*>();
      // Stands in for the click. The widget moves to the new tab by itself, so after the refusal
      // the sheet has to move it back for both indexes to agree on General.
      tabs->setCurrentIndex(kJpeg);
      EXPECT_EQ(s->GetActiveIndex(), kGeneral);
      EXPECT_EQ(tabs->currentIndex(), kGeneral);
      // The refusal comes before the target page is built.
      EXPECT_FALSE(s->GetPage(kJpeg)->IsCreated());
      EXPECT_EQ(s->GetWidget()->focusWidget(), edit);
      s->PressCancel();
    });
    // One box from OK and one from the tab; Cancel must not add a third, since it leaves without
    // the check.
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    for (const MessageBoxRequest& box : m_boxes.Boxes()) {
      EXPECT_EQ(box.text, c.message);
      // Only the range message carries the exclamation icon; the other box has none.
      EXPECT_EQ(box.type & kIconMask, c.message == range ? MB_ICONEXCLAMATION : 0u);
      EXPECT_EQ(box.type & kButtonsMask, static_cast<UINT>(MB_OK));
    }
    // Still the default, so no refused text reached the options.
    EXPECT_EQ(m_app.m_options.m_nBrowseSeconds, 10u);
  }

  m_boxes.Clear();
  RunSheet([](CPropertySheet* s) {
    ASSERT_TRUE(s->SetActivePage(kGeneral));
    // Blanks around the number are accepted and not kept: " 42 " is stored as 42, and the reopened
    // sheet shows "42".
    BrowseTime(s)->setText(" 42 ");
    EXPECT_TRUE(s->PressOK());
  });
  EXPECT_TRUE(m_boxes.Boxes().empty());
  EXPECT_EQ(m_app.m_options.m_nBrowseSeconds, 42u);
  RunSheet([](CPropertySheet* s) {
    ASSERT_TRUE(s->SetActivePage(kGeneral));
    EXPECT_EQ(BrowseTime(s)->text(), "42");
    // The upper limit itself is valid; 100001 above is the first value refused.
    BrowseTime(s)->setText("\t100000");
    EXPECT_TRUE(s->PressOK());
  });
  EXPECT_EQ(m_app.m_options.m_nBrowseSeconds, 100000u);
}

// Checks the moment of the message, not just the end state: the user must see the faulty field
// behind the box, so the tab has to be back on General before the box opens.
TEST_F(PropertiesSheetTest, ATabClickRefusedShowsItsBoxOverThePageThatRefused) {
  std::vector<int> shownUnderBox;
  RunSheet([&](CPropertySheet* s) {
    ASSERT_TRUE(s->SetActivePage(kGeneral));
    auto* tabs = s->GetWidget()->findChild<QTabWidget*>();
    // Takes the place of the recorder for this one click, because the tab index has to be read
    // while the box is up. Returning IDOK answers the box at once.
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest&) {
      shownUnderBox.push_back(tabs->currentIndex());
      return IDOK;
    });
    BrowseTime(s)->setText("0");
    tabs->setCurrentIndex(kJpeg);
    // Put back before the sheet ends, because the handler uses the sheet's tab widget.
    SetMessageBoxHandler(previous);
    EXPECT_EQ(tabs->currentIndex(), kGeneral);
    s->PressCancel();
  });
  // One entry means one box. Had the tab widget still been on the clicked tab, the entry would be
  // 2 instead of 1.
  EXPECT_EQ(shownUnderBox, std::vector<int>{kGeneral});
}

TEST_F(PropertiesSheetTest, CancelEscapeAndTheCloseBoxChangeNothing) {
  const std::vector<int> before = UserOptions(m_app.m_options);
  const std::vector<std::function<void(CPropertySheet*)>> ways = {
      [](CPropertySheet* s) { SheetButton(s, "Cancel")->click(); },
      [](CPropertySheet* s) {
        // sendEvent delivers before it returns, so the event can live on the stack.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(s->GetWidget(), &escape);
      },
      [](CPropertySheet* s) { s->GetWidget()->close(); },
  };
  for (size_t way = 0; way < ways.size(); ++way) {
    SCOPED_TRACE(way);
    // Each way ends the sheet (RunSheet returns only then).
    RunSheet([&](CPropertySheet* s) {
      // Changes on every page, two of them already taken into the members
      // by leaving their pages.
      Button(s, kFiles, IDC_DROP_SLIDESHOW)->click();
      Button(s, kFiles, IDC_USE_CONFIG_FILES)->click();
      ASSERT_TRUE(s->SetActivePage(kGeneral));
      // Leaving General below moves this choice and the 77 into the page's members, which is as
      // far as they may get unless the sheet is accepted.
      Combo(s, kGeneral, IDC_RENDER_MODE)->setCurrentIndex(kRenderHalfTone);
      BrowseTime(s)->setText("77");
      ASSERT_TRUE(s->SetActivePage(kJpeg));
      Combo(s, kJpeg, IDC_DCT_METHOD)->setCurrentIndex(2);
      ways[way](s);
    });
    // Compares the whole record, so a change from any of the visited pages would show.
    EXPECT_EQ(UserOptions(m_app.m_options), before);
  }
}

TEST_F(PropertiesSheetTest, OkTakesEveryValueIntoMemoryAndTheStoreOnlyAtExit) {
  // The three JPEG values differ from the defaults (JQ 1, JD 0, JM 1), so a page that was never
  // opened cannot pass by writing defaults back.
  LoadStore("SM=1\nBT=10\nJQ=0\nJD=1\nJM=0\n");
  const std::string stored = ReadFile(StoreFile());
  RunSheet([](CPropertySheet* s) {
    Button(s, kFiles, IDC_DROP_SLIDESHOW)->click();
    Button(s, kFiles, IDC_ADD_TO_LIST)->click();       // on by default: off
    Button(s, kFiles, IDC_USE_CONFIG_FILES)->click();  // off
    Button(s, kFiles, IDC_OPEN_REPLACE)->click();
    ASSERT_TRUE(s->SetActivePage(kGeneral));
    Combo(s, kGeneral, IDC_RENDER_MODE)->setCurrentIndex(kRenderHalfTone);
    BrowseTime(s)->setText("25");
    Button(s, kGeneral, IDC_CYCLE_MANUALLY)->click();
    Button(s, kGeneral, IDC_ONE_FOR_ONE)->click();
    ASSERT_TRUE(s->SetActivePage(kMore));
    Button(s, kMore, IDC_PLAY_ANIMATIONS)->click();  // on by default: off
    Button(s, kMore, IDC_AUTO_ORIENT)->click();      // on by default: off
    // The JPEG page is never opened: its values come back as they went in.
    SheetButton(s, "OK")->click();
  });
  const AppOptions& o = m_app.m_options;
  // Listed in the order of UserOptions. The run 0, FALSE, TRUE, 1 is the JPEG page: the three
  // loaded values and the default upsampling.
  EXPECT_EQ(UserOptions(o), (std::vector<int>{kRenderHalfTone, 25, kDropSlideShow, FALSE, FALSE, kOpenReplaceCurrent,
                                              kCycleManually, TRUE, 0, FALSE, TRUE, 1, FALSE, FALSE}));
  // OK changes the options in memory only; the file stays byte for byte as it was until
  // SaveOptions.
  EXPECT_EQ(ReadFile(StoreFile()), stored);

  m_app.SaveOptions();  // the exit step
  const std::string saved = ReadFile(StoreFile());
  // Looks for each entry anywhere in the text, so the order of the keys is not checked here. SM=3
  // is the fourth rendering mode, counted from 0.
  for (const char* line : {"SM=3", "BT=25", "DM=1", "DA=0", "UC=0", "OM=1", "CC=2", "M1=1", "JM=0", "JQ=0", "JD=1"}) {
    EXPECT_NE(saved.find(line), std::string::npos) << line;
  }
}

TEST_F(PropertiesSheetTest, QuantizationOptionsAreEnabledOnlyOnSmallPaletteDisplaysAndKeepTheirValues) {
  struct Display {
    DisplayModel model;
    bool enabled;
  };
  const Display displays[] = {{DisplayModel::Palette8(), true},
                              {DisplayModel::Rgb16(), false},
                              {DisplayModel::Rgb24(), false},
                              {DisplayModel::Rgb32(), false}};
  // Both start checked, so a disabled box that lost its check, or came back as FALSE, would be
  // noticed on the displays that disable them.
  m_app.m_options.m_bTwoPassQuantize = TRUE;
  m_app.m_options.m_bDither = TRUE;
  for (const Display& d : displays) {
    SCOPED_TRACE(d.model.bitsPerPixel);
    // Set before the sheet opens, because the page looks at the display when it comes on top.
    SetDisplayModel(d.model);
    RunSheet([&](CPropertySheet* s) {
      ASSERT_TRUE(s->SetActivePage(kJpeg));
      for (int id : {IDC_QUANTIZE_GROUP, IDC_TWO_PASS_QUANTIZE, IDC_DITHER}) {
        EXPECT_EQ(Control(s, kJpeg, id)->isEnabled(), d.enabled) << id;
      }
      EXPECT_TRUE(Button(s, kJpeg, IDC_TWO_PASS_QUANTIZE)->isChecked());
      EXPECT_TRUE(Button(s, kJpeg, IDC_DITHER)->isChecked());
      // Away and back: the check runs every time the page comes on top.
      ASSERT_TRUE(s->SetActivePage(kFiles));
      ASSERT_TRUE(s->SetActivePage(kJpeg));
      EXPECT_EQ(Control(s, kJpeg, IDC_DITHER)->isEnabled(), d.enabled);
      // OK reads the check boxes even while they are disabled, so the user's choice survives a
      // session on a display that does not offer it.
      EXPECT_TRUE(s->PressOK());
    });
    EXPECT_EQ(m_app.m_options.m_bTwoPassQuantize, TRUE);
    EXPECT_EQ(m_app.m_options.m_bDither, TRUE);
  }
}

// The sheet turns an unknown value into "nothing selected" and reads that back as -1, but only on
// pages that were created. Here that covers Files and General, not JPEG.
TEST_F(PropertiesSheetTest, AStoredValueNoControlCanShowShowsNoSelectionAndComesBackAsMinusOne) {
  LoadStore("SM=7\nCC=5\nDM=-4\nOM=2\nJM=9\nJU=-1\n");
  RunSheet([](CPropertySheet* s) {
    // Files is on top from the start, so DM=-4 and OM=2 are already shown as groups with no button
    // checked.
    for (int id : {IDC_DROP_WINDOWS, IDC_DROP_SLIDESHOW, IDC_OPEN_NEW_WINDOW, IDC_OPEN_REPLACE}) {
      EXPECT_FALSE(Button(s, kFiles, id)->isChecked()) << id;
    }
    ASSERT_TRUE(s->SetActivePage(kGeneral));
    EXPECT_EQ(Combo(s, kGeneral, IDC_RENDER_MODE)->currentIndex(), -1);
    for (int id : {IDC_CYCLE_ONCE, IDC_CYCLE_CONTINUOUSLY, IDC_CYCLE_MANUALLY}) {
      EXPECT_FALSE(Button(s, kGeneral, id)->isChecked()) << id;
    }
    // JPEG never shown.
    EXPECT_TRUE(s->PressOK());
  });
  const AppOptions& o = m_app.m_options;
  EXPECT_EQ(o.m_nRenderMode, -1);
  EXPECT_EQ(o.m_nCycleMode, -1);
  EXPECT_EQ(o.m_nDropAction, -1);
  EXPECT_EQ(o.m_nOpenAction, -1);
  // The JPEG page was never created, so the 9 passes through unchanged instead of becoming -1.
  EXPECT_EQ(o.m_nDctMethod, 9);
  // This -1 is the stored value itself, passed through in the same way, not a missing selection.
  EXPECT_EQ(o.m_nUpsampling, -1);
}

TEST_F(PropertiesSheetTest, AddToExistingListFollowsTheDropChoiceAndKeepsItsCheck) {
  m_app.m_options.m_nDropAction = kDropWindowPerFile;
  m_app.m_options.m_bAddToList = TRUE;
  RunSheet([](CPropertySheet* s) {
    // The pointer is used again after a page switch, which relies on the sheet keeping a page's
    // controls once they are created.
    QAbstractButton* add = Button(s, kFiles, IDC_ADD_TO_LIST);
    EXPECT_FALSE(add->isEnabled());
    // Disabled does not mean unchecked: the stored choice stays visible and is what OK writes
    // back.
    EXPECT_TRUE(add->isChecked());
    Button(s, kFiles, IDC_DROP_SLIDESHOW)->click();
    EXPECT_TRUE(add->isEnabled());
    Button(s, kFiles, IDC_DROP_WINDOWS)->click();
    EXPECT_FALSE(add->isEnabled());
    // The other group of the page leaves it alone.
    Button(s, kFiles, IDC_OPEN_REPLACE)->click();
    EXPECT_TRUE(Button(s, kFiles, IDC_DROP_WINDOWS)->isChecked());
    EXPECT_FALSE(add->isEnabled());
    // Coming back on top decides from the value taken on leaving.
    Button(s, kFiles, IDC_DROP_SLIDESHOW)->click();
    // Leaving Files copies the slide show choice into the page's member; the return then enables
    // the box from that member.
    ASSERT_TRUE(s->SetActivePage(kGeneral));
    ASSERT_TRUE(s->SetActivePage(kFiles));
    EXPECT_TRUE(add->isEnabled());
    Button(s, kFiles, IDC_DROP_WINDOWS)->click();
    EXPECT_TRUE(s->PressOK());
  });
  // The last click chose a window per file, which disables the box, yet its TRUE is still saved
  // beside that choice.
  EXPECT_EQ(m_app.m_options.m_nDropAction, kDropWindowPerFile);
  EXPECT_EQ(m_app.m_options.m_bAddToList, TRUE);
  EXPECT_EQ(m_app.m_options.m_nOpenAction, kOpenReplaceCurrent);
}

}  // namespace

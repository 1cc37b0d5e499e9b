// Dialogs from templates: controls by id, data exchange and its validation
// messages, the property sheet's pages, and the file dialog's filters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>

#include "platform/ui/dialog_controls.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/resources.h"
#include "tests/support/test_env.h"

namespace {

constexpr UINT kPageTemplate = 900, kOtherTemplate = 901;

// Makes a T inside `parent` and stores `id` in its dynamic property "id", the number the tests
// later give to GetDlgItem. The parent must have a layout before the call, since layout() is used
// without a null check.
template <class T>
T* Control(QWidget* parent, int id) {
  auto* control = new T(parent);
  control->setProperty("id", id);
  parent->layout()->addWidget(control);
  return control;
}

// A page like "General": a combo, an edit, a radio group and a check box.
void BuildPage(QWidget* page) {
  page->setWindowTitle("General");
  // Constructing the layout with the page as its parent installs it as page->layout(), which
  // Control needs below.
  auto* layout = new QVBoxLayout(page);
  (void)layout;
  auto* combo = Control<QComboBox>(page, 1015);
  combo->addItems({"Black on White", "Color on Color", "White on Black", "Half Tone"});
  Control<QLineEdit>(page, 1016);
  // The box gets a layout of its own for Control to fill. As children of one box the three radio
  // buttons exclude each other, apart from anything else on the page.
  auto* group = new QGroupBox(page);
  group->setLayout(new QVBoxLayout);
  page->layout()->addWidget(group);
  for (int id : {1029, 1030, 1031}) Control<QRadioButton>(group, id);
  Control<QCheckBox>(page, 1032);
}

void BuildOther(QWidget* page) {
  page->setWindowTitle("Files");
  new QVBoxLayout(page);
  Control<QCheckBox>(page, 1020);
}

class GeneralPage : public CPropertyPage {
 public:
  GeneralPage() : CPropertyPage(kPageTemplate) {}
  // One function describes both directions: members to controls when the page is first shown,
  // controls to members when the page is left or OK is pressed. The range check comes straight
  // after the exchange of edit 1016, so that it tests the value just read.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_CBIndex(pDX, 1015, m_nRenderMode);
    DDX_Text(pDX, 1016, m_nBrowseSeconds);
    DDV_MinMaxUInt(pDX, m_nBrowseSeconds, 1, 100000);
    // The group is named by its first id and the value is the zero-based place of the checked
    // button: 1 stands for 1030, and -1 for no button.
    DDX_Radio(pDX, 1029, m_nCycleMode);
    DDX_Check(pDX, 1032, m_bOneForOne);
  }
  int m_nRenderMode = 1;
  UINT m_nBrowseSeconds = 10;
  int m_nCycleMode = 1;
  BOOL m_bOneForOne = FALSE;
};

class FilesPage : public CPropertyPage {
 public:
  FilesPage() : CPropertyPage(kOtherTemplate) {}
  void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, 1020, m_bUseConfigFiles); }
  // Counts the calls, so that a test can tell that showing the page initialised it once.
  BOOL OnInitDialog() override {
    ++inits;
    return CPropertyPage::OnInitDialog();
  }
  BOOL m_bUseConfigFiles = TRUE;
  int inits = 0;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterDialogTemplate(kPageTemplate, BuildPage);
    RegisterDialogTemplate(kOtherTemplate, BuildOther);
  }
  // The hooks are static and their lambdas refer to locals of the test that set them; one left in
  // place would outlive those locals and run in a later test.
  void TearDown() override {
    CPropertySheet::SetModalHook(nullptr);
    CFileDialog::SetModalHook(nullptr);
  }
  // Answers the validation messages with IDOK, so a refused value does not leave the test waiting
  // for a user.
  testing_support::MessageBoxRecorder m_boxes;
};

std::string EditText(CPropertyPage* page, int id) { return page->GetDlgItemText(id); }

TEST_F(DialogTest, PagesMoveValuesInWhenFirstShownAndBackWithValidation) {
  FilesPage files;
  GeneralPage general;
  general.m_nRenderMode = 7;  // outside the combo: shows no selection
  CPropertySheet sheet("Miravel Properties");
  sheet.AddPage(&files);
  sheet.AddPage(&general);
  std::vector<std::string> steps;
  // The hook plays the user while DoModal runs: it works on the open sheet, and PressOK or
  // PressCancel in it decides what DoModal returns.
  CPropertySheet::SetModalHook([&](CPropertySheet* s) {
    EXPECT_EQ(s->GetActiveIndex(), 0);
    EXPECT_FALSE(general.IsCreated());  // never shown yet
    ASSERT_TRUE(s->SetActivePage(1));
    EXPECT_EQ(EditText(&general, 1016), "10");
    // The combo has items 0 to 3, so 7 selects nothing. The exchange on OK then reads that back,
    // which is why m_nRenderMode ends as -1 and not 7.
    EXPECT_EQ(qobject_cast<QComboBox*>(general.GetDlgItem(1015)->GetWidget())->currentIndex(), -1);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(general.GetDlgItem(1030)->GetWidget())->isChecked());
    // The first three texts are integers outside 1 to 100000 and get the range message; "abc" and
    // the empty text are no integers and get the other one. The blanks around 25 are ignored, so
    // the last text closes the sheet and adds no box.
    for (const char* text : {"0", "100001", "-1", "abc", "", " 25\t"}) {
      general.SetDlgItemText(1016, text);
      const bool closed = s->PressOK();
      steps.push_back(std::string(text) + (closed ? ": ok" : ": refused"));
      if (closed) break;
    }
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(steps, (std::vector<std::string>{"0: refused", "100001: refused", "-1: refused", "abc: refused",
                                             ": refused", " 25\t: ok"}));
  EXPECT_EQ(m_boxes.Texts(),
            (std::vector<std::string>{"Please enter an integer between 1 and 100000.",
                                      "Please enter an integer between 1 and 100000.",
                                      "Please enter an integer between 1 and 100000.",
                                      "Please enter a positive integer.", "Please enter a positive integer."}));
  // The mask 0xF0 keeps the icon bits of the type; the choice of buttons lies in the low four
  // bits.
  EXPECT_EQ(m_boxes.Boxes()[0].type & 0xF0, MB_ICONEXCLAMATION);
  EXPECT_EQ(general.m_nBrowseSeconds, 25u);
  EXPECT_EQ(general.m_nRenderMode, -1);
  EXPECT_EQ(general.m_nCycleMode, 1);
  EXPECT_EQ(files.inits, 1);
}

TEST_F(DialogTest, ARefusedValueKeepsThePageOnTopAndCancelKeepsTheMembers) {
  GeneralPage general;
  FilesPage files;
  general.m_nCycleMode = -1;  // no button of the group checked
  CPropertySheet sheet("Miravel Properties");
  sheet.AddPage(&general);
  sheet.AddPage(&files);
  CPropertySheet::SetModalHook([&](CPropertySheet* s) {
    for (int id : {1029, 1030, 1031}) {
      EXPECT_FALSE(qobject_cast<QRadioButton*>(general.GetDlgItem(id)->GetWidget())->isChecked());
    }
    general.SetDlgItemText(1016, "x");
    // Changing pages first moves the current page's values out. "x" fails there, so the index
    // stays 0 and the second page is not shown; with 5 in the edit the same call succeeds.
    EXPECT_FALSE(s->SetActivePage(1));
    EXPECT_EQ(s->GetActiveIndex(), 0);
    general.SetDlgItemText(1016, "5");
    general.CheckDlgButton(1032, 1);
    EXPECT_TRUE(s->SetActivePage(1));
    EXPECT_EQ(files.inits, 1);
    s->PressCancel();
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  // Leaving the page moved its values into the members; the command copies
  // them to the options only on OK.
  EXPECT_EQ(general.m_nBrowseSeconds, 5u);
  EXPECT_EQ(general.m_bOneForOne, TRUE);
  EXPECT_EQ(general.m_nCycleMode, -1);
}

// Two radio groups with consecutive ids, each in a box of its own.
constexpr UINT kTwoGroupsTemplate = 902;
// The first box holds 1018 and 1019, the second 1020 and 1021. The ids run on without a gap, so
// the box is what tells where one group ends.
void BuildTwoGroups(QWidget* page) {
  page->setWindowTitle("Files");
  new QVBoxLayout(page);
  for (int first : {1018, 1020}) {
    auto* box = new QGroupBox(page);
    box->setLayout(new QVBoxLayout);
    page->layout()->addWidget(box);
    for (int id : {first, first + 1}) Control<QRadioButton>(box, id);
  }
}

class TwoGroupsPage : public CPropertyPage {
 public:
  TwoGroupsPage() : CPropertyPage(kTwoGroupsTemplate) {}
  // Only the second button of each group reports its clicks, which lets the test tell a real click
  // from a button that is checked or unchecked by other means.
  BOOL OnInitDialog() override {
    OnControlNotify(this, 1019, BN_CLICKED, [this] { clicks.push_back(1019); });
    OnControlNotify(this, 1021, BN_CLICKED, [this] { clicks.push_back(1021); });
    return CPropertyPage::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Radio(pDX, 1018, m_nFirst);
    DDX_Radio(pDX, 1020, m_nSecond);
  }
  int m_nFirst = 0, m_nSecond = 1;
  std::vector<int> clicks;
};

TEST_F(DialogTest, RadioGroupsWithConsecutiveIdsStayApartAndClicksReachThePage) {
  RegisterDialogTemplate(kTwoGroupsTemplate, BuildTwoGroups);
  TwoGroupsPage page;
  CPropertySheet sheet("Miravel Properties");
  sheet.AddPage(&page);
  CPropertySheet::SetModalHook([&](CPropertySheet* s) {
    auto radio = [&](int id) { return qobject_cast<QRadioButton*>(page.GetDlgItem(id)->GetWidget()); };
    EXPECT_TRUE(radio(1018)->isChecked());
    EXPECT_TRUE(radio(1021)->isChecked());
    // Each click moves the mark within its own box: the first group goes from 0 to 1, the second
    // from 1 to 0.
    radio(1019)->click();
    radio(1020)->click();
    EXPECT_TRUE(s->PressOK());
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(page.m_nFirst, 1);
  EXPECT_EQ(page.m_nSecond, 0);
  // 1021 was checked by the data exchange and unchecked by the click on 1020; neither counts as a
  // click on it, and 1020 has no handler.
  EXPECT_EQ(page.clicks, std::vector<int>{1019});
}

TEST_F(DialogTest, FileDialogShowsNamesAsGivenAndFiltersByTheirPatterns) {
  testing_support::TempHome home;
  for (const char* name : {"a.jpg", "b.GIF", "c.txt"}) home.WriteFile(std::string("pics/") + name, "x");
  // Name and pattern alternate, each ended by a zero, with one more zero closing the list.
  // Starting from a std::string keeps the embedded zeros and makes each '+' append. The variable
  // must stay alive through DoModal, because the dialog gets a pointer into it.
  const std::string list = std::string("Image Files (*.jpg;*.gif,*.pcd,*.bmp)") + '\0' + "*.jpg;*.gif;*.pcd;*.bmp" +
                           '\0' + "All Files (*.*)" + '\0' + "*.*" + '\0' + '\0';
  const std::string folder = home.Path("pics").string();
  // Confirming the dialog changes the directory of the whole process, so it is put back at the
  // end, before the temporary folder is removed.
  const auto startDirectory = std::filesystem::current_path();
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
  dialog.m_ofn.lpstrFilter = list.c_str();
  dialog.m_ofn.lpstrInitialDir = folder.c_str();
  QStringList shownNames, imagePatterns, allPatterns;
  CFileDialog::SetModalHook([&](QWidget* widget) {
    auto* qt = qobject_cast<QFileDialog*>(widget);
    // The model's filters decide which files are listed, while the dialog's hold the names shown.
    // Reading both proves that the commas in the first name do no harm to its patterns.
    auto* model = qt->findChild<QFileSystemModel*>();
    shownNames = qt->nameFilters();
    imagePatterns = model->nameFilters();
    auto* combo = qt->findChild<QComboBox*>("fileTypeCombo");
    combo->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it.
    emit combo->activated(1);
    allPatterns = model->nameFilters();
    qt->selectFile(QString::fromStdString(folder + "/a.jpg"));
    // Called by name because accept is protected in QFileDialog.
    QMetaObject::invokeMethod(qt, "accept");
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(shownNames, (QStringList{"Image Files (*.jpg;*.gif,*.pcd,*.bmp)", "All Files (*.*)"}));
  EXPECT_EQ(imagePatterns, (QStringList{"*.jpg", "*.gif", "*.pcd", "*.bmp"}));
  // "*.*" lists every file, names without a dot too.
  EXPECT_EQ(allPatterns, (QStringList{"*"}));
  EXPECT_EQ(dialog.GetPathName(), folder + "/a.jpg");
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // Confirmed: the folder it showed is now the current directory.
  EXPECT_EQ(std::filesystem::current_path().string(), folder);
  std::filesystem::current_path(startDirectory);
}

}  // namespace

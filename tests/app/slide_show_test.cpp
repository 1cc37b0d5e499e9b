// The slide-show dialog and the Open prompts on Qt's offscreen platform,
// driven by control id: the slide list box and its buttons, the name box on
// OK, the filters, and the current directory ("DD") a confirmed dialog leaves.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "app/miravel_app.h"
#include "app/slide_show_dialog.h"
#include "document/loaded_image.h"
#include "document/miravel_doc.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/recent_file_list.h"
#include "platform/ui/resources.h"
#include "readers/formats.h"
#include "res/register_resources.h"
#include "res/resource.h"
#include "tests/app/app_session.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_env.h"
#include "view/main_frame.h"

namespace {

namespace fs = std::filesystem;

// Every test runs in a temporary home with "pics" as the current directory and drives the real
// application from inside the modal hook. Pictures are written first, then Start() brings the
// application up, RunSlideShow() issues the command and runs the test's steps while the dialog is
// showing, and the outcome is read from the application's slide list, its open documents and the
// current directory. The stored directory can only be checked after Stop(), because it is written
// at exit.
class SlideShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearResources();
    RegisterResources();
    // The current directory belongs to the whole process, so it is remembered here before the move
    // into "pics" and put back in TearDown().
    m_startDirectory = fs::current_path();
    fs::create_directories(home.Path("pics"));
    fs::current_path(home.Path("pics"));
  }
  void TearDown() override {
    // The application goes first, while its home and hooks still exist. The hooks are global and
    // hold references to a test's locals, so they must be dropped before the next test. Leaving
    // the temporary home here also means it is no longer the current directory when the home
    // member is destroyed.
    Stop();
    fs::current_path(m_startDirectory);
    CDialog::SetModalHook({});
    CFileDialog::SetModalHook({});
    SetReportedVersion(0);
  }

  // A small JPEG under the temporary home; its absolute path.
  std::string Picture(const std::string& name) {
    // Encoded once and shared by all tests. The same JPEG bytes are written whatever extension the
    // name has, so "b.gif" and "C.bmp" in these tests hold JPEG data too.
    static const std::string jpeg = testing_support::EncodeJpeg(testing_support::PhotoLikePicture(24, 16));
    return home.WriteFile(name, jpeg);
  }
  void Start() {
    app = std::make_unique<CMiravelApp>();
    EXPECT_TRUE(app->InitApplication());
    EXPECT_TRUE(app->InitInstance());
    Pump();
  }
  void Stop() { app_testing::Stop(app); }
  static void Pump() { app_testing::Pump(); }
  // Runs the Slideshow... command with `steps` driving the dialog; the steps
  // end it (OK with two pictures, or Cancel).
  void RunSlideShow(const std::function<void(CSlideShowDialog&)>& steps) {
    bool ran = false;
    CDialog::SetModalHook([&](CDialog* dialog) {
      auto* slideShow = dynamic_cast<CSlideShowDialog*>(dialog);
      // A failed ASSERT only leaves this lambda, not the test. "ran" then stays false, and the
      // check after the command reports that the steps never ran.
      ASSERT_NE(slideShow, nullptr);
      ran = true;
      steps(*slideShow);
      // Steps that only inspect the dialog, as in the filter string test, may leave it open;
      // cancelling here ends it so that the command can return.
      if (IsOpen(*slideShow)) dialog->PressButton(IDCANCEL);
    });
    // The command returns only after the hook has run, which is why "ran" can be checked on the
    // next line and why the hook may capture locals by reference.
    EXPECT_TRUE(dynamic_cast<CMainFrame*>(app->m_pMainWnd)->ExecuteCommand(ID_FILE_SLIDESHOW));
    EXPECT_TRUE(ran);
    Pump();
  }
  // "DD" of the store, written at exit.
  std::string StoredDirectory() const {
    // A missing key yields the empty default. A value that does not fit in 1023 characters would
    // come back cut short, so tests with very long folders should not compare through this.
    char stored[1024] = "";
    GetPrivateProfileStringA("Defaults", "DD", "", stored, sizeof stored,
                             (home.ConfigHome() / "Tarnwick" / "Miravel.ini").c_str());
    return stored;
  }
  std::vector<std::string> SlideList() const { return {app->m_slideList.begin(), app->m_slideList.end()}; }
  std::vector<std::string> OpenPaths() const { return app_testing::OpenPaths(*app); }

  // ---- The dialog, by control id --------------------------------------------------
  static bool IsOpen(CDialog& dialog) { return dialog.GetWidget() && dialog.GetWidget()->isVisible(); }
  // Gives null for an id the dialog lacks. Enabled(), Click() and Select() use the result
  // directly, so they need an id that exists and, for the last two, a control of the matching
  // widget type.
  static QWidget* Control(CDialog& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    return item ? item->GetWidget() : nullptr;
  }
  static bool Enabled(CDialog& dialog, int id) { return Control(dialog, id)->isEnabled(); }
  static void Click(CDialog& dialog, int id) { qobject_cast<QAbstractButton*>(Control(dialog, id))->click(); }
  static std::vector<std::string> Items(CDialog& dialog, int id) {
    CListBox box(dialog.GetDlgItem(id));
    std::vector<std::string> items;
    for (int i = 0; i < box.GetCount(); ++i) items.push_back(box.GetText(i));
    return items;
  }
  // Selects as the user does (the list box notifies).
  static void Select(CDialog& dialog, int id, const std::vector<int>& rows) {
    // Rows count from zero and must exist. The old selection is cleared first, so the given rows
    // are the whole selection afterwards; passing several relies on the list allowing multiple
    // selection.
    auto* list = qobject_cast<QListWidget*>(Control(dialog, id));
    list->clearSelection();
    for (int row : rows) list->item(row)->setSelected(true);
  }
  // Only fills the name box. Nothing is acted on until a test clicks OK or calls
  // PressReturnInName().
  static void TypeName(CDialog& dialog, const std::string& text) { dialog.SetDlgItemText(edt1, text.c_str()); }
  static void PressReturnInName(CDialog& dialog) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the dialog has already reacted when this returns.
    QCoreApplication::sendEvent(Control(dialog, edt1), &press);
  }

  // Members are destroyed in reverse order, so the home outlives the application and the message
  // box recorder.
  testing_support::TempHome home;
  testing_support::MessageBoxRecorder boxes;
  std::unique_ptr<CMiravelApp> app;
  fs::path m_startDirectory;
};

// Traces the count that OK looks at: "first.jpg" makes one slide and the dialog stays, a missing
// name and an empty box leave it at one, and the second picture makes two and closes it. The
// relative name is stored as an absolute path, and a full path is accepted as well.
TEST_F(SlideShowTest, FewerThanTwoPicturesKeepTheDialogOpenAndTheNamedFileMovesIntoTheBox) {
  const std::string first = Picture("pics/first.jpg");
  const std::string second = Picture("pics/second.jpg");
  // A folder named like the placeholder does not keep the dialog open.
  fs::create_directories(home.Path("pics/x"));
  Start();
  RunSlideShow([&](CSlideShowDialog& dialog) {
    EXPECT_EQ(dialog.GetWidget()->focusWidget(), Control(dialog, edt1));
    TypeName(dialog, "first.jpg");
    Click(dialog, IDOK);
    EXPECT_TRUE(IsOpen(dialog));
    EXPECT_EQ(Items(dialog, IDC_SLIDE_LIST), std::vector<std::string>{first});
    EXPECT_EQ(dialog.GetDlgItemText(edt1), "");

    // A name that is no file, and OK with nothing named: still open.
    TypeName(dialog, "missing.jpg");
    Click(dialog, IDOK);
    Click(dialog, IDOK);
    EXPECT_TRUE(IsOpen(dialog));
    EXPECT_EQ(Items(dialog, IDC_SLIDE_LIST), std::vector<std::string>{first});

    // Return in the name box is OK: the second picture ends the dialog.
    TypeName(dialog, second);
    PressReturnInName(dialog);
    EXPECT_FALSE(IsOpen(dialog));
  });
  EXPECT_EQ(SlideList(), (std::vector<std::string>{first, second}));
  EXPECT_EQ(OpenPaths(), std::vector<std::string>{first});
  // ASSERT, since front() on an empty list is undefined. The show is one document, listed under
  // its first slide's path but holding both images.
  ASSERT_EQ(app->m_documentList.size(), 1u);
  EXPECT_EQ(app->m_documentList.front()->m_imageList.size(), 2u);
  // A slide show is no file the user opened.
  ASSERT_NE(app->GetRecentFileList(), nullptr);
  EXPECT_TRUE(app->GetRecentFileList()->Entries().empty());
}

TEST_F(SlideShowTest, AShowFromADeepFolderOpensAndTheDialogKeepsItsSize) {
  // Five nested folders of 60 characters: the name the dialog ends with is
  // longer than 300.
  std::string deep = "pics";
  // Gives 4 + 5 * 61 = 309 characters even before the home's own path and the file name. The
  // length is spread over several folders because file systems commonly limit a single name to 255
  // bytes.
  for (char c : std::string("abcde")) deep += "/" + std::string(60, c);
  fs::create_directories(home.Path(deep));
  const std::string first = Picture(deep + "/first.jpg");
  const std::string second = Picture(deep + "/second.jpg");
  Start();
  RunSlideShow([&](CSlideShowDialog& dialog) {
    // Entering the folder leaves the dialog's size as it was; the folder's
    // label holds the whole path and shows it in its tooltip.
    const QSize size = dialog.GetWidget()->size();
    TypeName(dialog, home.Path(deep).string());
    PressReturnInName(dialog);
    Pump();
    EXPECT_EQ(dialog.GetWidget()->size(), size);
    EXPECT_EQ(dialog.GetDlgItemText(stc1), home.Path(deep).string());
    EXPECT_EQ(Control(dialog, stc1)->toolTip().toStdString(), home.Path(deep).string());
    // A relative name is looked up in the folder just entered. This puts one slide in the box
    // without using the name box, so the OK below brings the count to two and closes the dialog.
    EXPECT_TRUE(dialog.AddPath("first.jpg"));
    TypeName(dialog, "second.jpg");
    Click(dialog, IDOK);
    EXPECT_FALSE(IsOpen(dialog));
  });
  EXPECT_EQ(SlideList(), (std::vector<std::string>{first, second}));
  EXPECT_EQ(OpenPaths(), std::vector<std::string>{first});
  EXPECT_TRUE(boxes.Texts().empty());
}

// Ignoring case, "bay.jpg" would sort between "apple.jpg" and the two boats, yet it is expected
// last because the file named on OK is appended after the sorted box. The test needs a file system
// that tells "boat.jpg" from "Boat.jpg".
TEST_F(SlideShowTest, ThePathsAreOnePerFileSortedWithoutRegardToCaseAndTheNamedFileComesLast) {
  const std::string lower = Picture("pics/boat.jpg");
  const std::string upper = Picture("pics/Boat.jpg");
  const std::string apple = Picture("pics/apple.jpg");
  const std::string cedar = Picture("pics/Cedar.jpg");
  const std::string named = Picture("pics/bay.jpg");
  Start();
  RunSlideShow([&](CSlideShowDialog& dialog) {
    // The order of the rows matters, since later ones repeat earlier ones in another spelling:
    // "./boat.jpg" and the absolute path are both the file added first. "ap*.jpg" matches just one
    // file and goes in, while "*.jpg" matches five, including "bay.jpg", which is not in the box
    // yet, and is refused.
    const struct {
      const char* name;
      BOOL inserted;
    } adds[] = {{"boat.jpg", TRUE}, {"./boat.jpg", FALSE}, {"Boat.jpg", TRUE},     {"Cedar.jpg", TRUE},
                {"ap*.jpg", TRUE},  {"apple.jpg", FALSE},  {lower.c_str(), FALSE}, {"missing.jpg", FALSE},
                {".", FALSE},       {"*.jpg", FALSE}};
    for (const auto& add : adds) EXPECT_EQ(dialog.AddPath(add.name), add.inserted) << add.name;
    // Two names that differ in case are two files; each stays once.
    EXPECT_EQ(Items(dialog, IDC_SLIDE_LIST), (std::vector<std::string>{apple, upper, lower, cedar}));
    TypeName(dialog, "bay.jpg");
    Click(dialog, IDOK);
  });
  EXPECT_EQ(SlideList(), (std::vector<std::string>{apple, upper, lower, cedar, named}));
}

TEST_F(SlideShowTest, RemoveStaysEnabledAndCancelAfterRemovalsKeepsTheList) {
  const std::vector<std::string> slides = {Picture("pics/a.jpg"), Picture("pics/b.jpg"), Picture("pics/c.jpg")};
  Start();
  // Set after Start(), which creates the application, and before the command, since the dialog
  // fills its box from this list.
  app->m_slideList.assign(slides.begin(), slides.end());
  RunSlideShow([&](CSlideShowDialog& dialog) {
    EXPECT_EQ(Items(dialog, IDC_SLIDE_LIST), slides);
    EXPECT_FALSE(Enabled(dialog, IDC_SLIDE_REMOVE));
    EXPECT_TRUE(Enabled(dialog, IDC_SLIDE_REMOVE_ALL));

    // Removing rows 0 and 2 together must leave the old row 1. If row 0 were removed and the
    // indices not adjusted, the wrong slide would go.
    Select(dialog, IDC_SLIDE_LIST, {0, 2});
    EXPECT_TRUE(Enabled(dialog, IDC_SLIDE_REMOVE));
    Click(dialog, IDC_SLIDE_REMOVE);
    EXPECT_EQ(Items(dialog, IDC_SLIDE_LIST), std::vector<std::string>{slides[1]});
    EXPECT_TRUE(Enabled(dialog, IDC_SLIDE_REMOVE));
    Click(dialog, IDC_SLIDE_REMOVE);  // nothing selected: nothing changes
    EXPECT_EQ(Items(dialog, IDC_SLIDE_LIST), std::vector<std::string>{slides[1]});
    EXPECT_TRUE(Enabled(dialog, IDC_SLIDE_REMOVE_ALL));

    Click(dialog, IDC_SLIDE_REMOVE_ALL);
    EXPECT_TRUE(Items(dialog, IDC_SLIDE_LIST).empty());
    EXPECT_FALSE(Enabled(dialog, IDC_SLIDE_REMOVE_ALL));
    EXPECT_TRUE(Enabled(dialog, IDC_SLIDE_REMOVE));
    Click(dialog, IDCANCEL);
  });
  // The removals touched only the dialog's box; the application's list still has all three slides
  // because the dialog was cancelled.
  EXPECT_EQ(SlideList(), slides);
  EXPECT_TRUE(OpenPaths().empty());
}

TEST_F(SlideShowTest, AddTakesTheSelectedFilesOfTheFolderShownAndAddAllTakesEveryOne) {
  const std::string gif = Picture("pics/b.gif");
  const std::string jpeg = Picture("pics/a.jpg");
  const std::string bmp = Picture("pics/C.bmp");
  home.WriteFile("pics/notes.txt", "not a picture");
  fs::create_directories(home.Path("pics/more"));
  const std::string inner = Picture("pics/more/d.jpg");
  Start();
  RunSlideShow([&](CSlideShowDialog& dialog) {
    EXPECT_EQ(dialog.GetDlgItemText(stc1), home.Path("pics").string());
    // The picture filter hides "notes.txt", the subfolder is not listed among the files, and the
    // order ignores case, so "C.bmp" follows "b.gif".
    EXPECT_EQ(Items(dialog, lst1), (std::vector<std::string>{"a.jpg", "b.gif", "C.bmp"}));
    EXPECT_FALSE(Enabled(dialog, IDC_SLIDE_ADD));
    EXPECT_TRUE(Enabled(dialog, IDC_SLIDE_ADD_ALL));
    EXPECT_FALSE(Enabled(dialog, IDC_SLIDE_REMOVE_ALL));

    Select(dialog, lst1, {1, 2});
    EXPECT_TRUE(Enabled(dialog, IDC_SLIDE_ADD));
    Click(dialog, IDC_SLIDE_ADD);
    EXPECT_EQ(Items(dialog, IDC_SLIDE_LIST), (std::vector<std::string>{gif, bmp}));
    EXPECT_TRUE(Enabled(dialog, IDC_SLIDE_REMOVE_ALL));
    // Two of the three files are already in the box, so only "a.jpg" is new, and it is sorted to
    // the front rather than appended.
    Click(dialog, IDC_SLIDE_ADD_ALL);
    EXPECT_EQ(Items(dialog, IDC_SLIDE_LIST), (std::vector<std::string>{jpeg, gif, bmp}));

    // "All Files (*.*)" lists the text file too; a pattern in the name box
    // filters; a folder in the name box is entered.
    auto* types = qobject_cast<QComboBox*>(Control(dialog, cmb1));
    // "Image Files", the four first formats, "All Files", then the formats after them.
    ASSERT_EQ(types->count(), 2 + static_cast<int>(PictureFormats().size()));
    // Counting from zero, "Image Files" is 0 and the four formats are 1 to 4, which puts "All
    // Files" at 5.
    types->setCurrentIndex(5);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is emitted by hand.
    emit types->activated(5);
    EXPECT_EQ(Items(dialog, lst1), (std::vector<std::string>{"a.jpg", "b.gif", "C.bmp", "notes.txt"}));
    TypeName(dialog, "*.gif");
    PressReturnInName(dialog);
    EXPECT_EQ(Items(dialog, lst1), std::vector<std::string>{"b.gif"});
    TypeName(dialog, "more");
    PressReturnInName(dialog);
    EXPECT_EQ(dialog.GetDlgItemText(stc1), home.Path("pics/more").string());
    // The process's current directory follows the dialog as soon as a folder is entered, before OK
    // is pressed.
    EXPECT_EQ(fs::current_path(), home.Path("pics/more"));
    EXPECT_EQ(Items(dialog, lst1), std::vector<std::string>{"d.jpg"});
    EXPECT_FALSE(Enabled(dialog, IDC_SLIDE_ADD));
    Click(dialog, IDC_SLIDE_ADD_ALL);
    Click(dialog, IDOK);
  });
  EXPECT_EQ(SlideList(), (std::vector<std::string>{jpeg, gif, bmp, inner}));
  // The confirmed dialog leaves the folder it showed current, and "DD" keeps it.
  EXPECT_EQ(fs::current_path(), home.Path("pics/more"));
  Stop();
  EXPECT_EQ(StoredDirectory(), home.Path("pics/more").string());
}

TEST_F(SlideShowTest, ACancelledDialogPutsTheCurrentDirectoryBack) {
  fs::create_directories(home.Path("pics/elsewhere"));
  Start();
  RunSlideShow([&](CSlideShowDialog& dialog) {
    TypeName(dialog, "elsewhere");
    PressReturnInName(dialog);
    // Checked while the dialog is still open: without proof that the directory had moved, the
    // final check would pass even if nothing were restored.
    EXPECT_EQ(fs::current_path(), home.Path("pics/elsewhere"));
    Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(fs::current_path(), home.Path("pics"));
}

TEST_F(SlideShowTest, TheFilterStringIsTheTemplatesThenTheFivePictureFilters) {
  Start();
  RunSlideShow([&](CSlideShowDialog& dialog) {
    const char* filter = dialog.m_ofn.lpstrFilter;
    std::string bytes;
    // The filter is a run of NUL-terminated strings ended by an empty one. Each step skips a
    // string and its terminator, and the NULs are kept in "bytes" so that the entry boundaries are
    // compared too.
    while (*filter) {
      bytes += std::string(filter) + '\0';
      filter += std::strlen(filter) + 1;
    }
    using namespace std::string_literals;
    // The six entries first, the template's covering every format; the
    // entries of formats added since after them.
    const std::string six = "Image Files (*.jpg;*.gif,*.pcd,*.bmp)\0*"s + ImageFilesExtensions() +
                            "\0BMP Files (*.bmp)\0*.bmp\0GIF Files (*.gif)\0*.gif\0JPEG Files (*.jpg)\0*.jpg\0"
                            "PCD Files (*.pcd)\0*.pcd\0All Files (*.*)\0*.*\0"s;
    // The s suffixes on the expected literals keep their embedded NULs; as plain C strings they
    // would end at the first one.
    EXPECT_EQ(bytes.substr(0, six.size()), six);
    std::string added;
    for (const FilterEntry& entry : ImageFilterEntries("All Files (*.*)")) {
      // Searching for the name together with its NUL matches a whole string, not just the
      // beginning of a longer one. Entries already among the six are skipped and the rest are
      // expected in their own order.
      if (six.find(entry.name + '\0') == std::string::npos) added += entry.name + '\0' + entry.patterns + '\0';
    }
    // The min keeps substr from throwing when the filter is shorter than the six entries, so the
    // test fails with a readable comparison instead.
    EXPECT_EQ(bytes.substr(std::min(six.size(), bytes.size())), added);
    EXPECT_EQ(dialog.m_ofn.nMaxCustFilter, 1 + ImageFilterEntries("").size());
    // OFN_EXPLORER is in the mask but not in the expected value, so this also requires that flag
    // to be clear.
    EXPECT_EQ(dialog.m_ofn.Flags & (OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_ENABLETEMPLATE | OFN_EXPLORER),
              OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_ENABLETEMPLATE);
    EXPECT_EQ(dialog.GetWidget()->windowTitle(), "Open");
  });
}

TEST_F(SlideShowTest, ReplaceCurrentWindowClosesTheActivePictureOnceTheShowHasOpened) {
  const std::string shown = Picture("pics/shown.jpg");
  const std::string first = Picture("pics/one.jpg");
  const std::string second = Picture("pics/two.jpg");
  Start();
  app->m_options.m_nOpenAction = kOpenReplaceCurrent;
  // There must be an active picture for the show to replace, so the test stops here if it did not
  // open.
  ASSERT_NE(app->OpenDocumentFile(shown.c_str()), nullptr);
  Pump();
  RunSlideShow([&](CSlideShowDialog& dialog) {
    EXPECT_TRUE(dialog.AddPath("one.jpg"));
    TypeName(dialog, "two.jpg");
    Click(dialog, IDOK);
  });
  Pump();
  EXPECT_EQ(OpenPaths(), std::vector<std::string>{first});
  ASSERT_EQ(app->m_documentList.size(), 1u);
  EXPECT_EQ(app->m_documentList.front()->m_imageList.size(), 2u);
}

TEST_F(SlideShowTest, OpenOnAnOlderVersionOffersTheSixFiltersAndTakesALongPath) {
  // Packed as GetVersion does, with the major number 3 in the low byte and the minor number 51 in
  // the next. It is set before Start() so that the whole run sees it, and TearDown() resets it.
  SetReportedVersion(3 | (51 << 8));
  const std::string picture = Picture("pics/open me.jpg");
  // A path of more than 300 characters.
  const fs::path deep = home.Path("pics/" + std::string(200, 'd'));
  fs::create_directories(deep);
  // The folder, slash and file name come to 200 + 1 + 124 = 325 characters, while each single name
  // stays below 255.
  const std::string longPath = Picture("pics/" + std::string(200, 'd') + "/" + std::string(120, 'f') + ".jpg");
  Start();
  QStringList filters;
  QString title;
  std::string choice = picture;
  // One hook serves all three commands below. It reads "choice" by reference each time: a path is
  // selected and accepted, an empty string cancels.
  CFileDialog::SetModalHook([&](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    title = dialog->windowTitle();
    if (choice.empty()) {
      QMetaObject::invokeMethod(dialog, "reject");
      return;
    }
    dialog->selectFile(QString::fromStdString(choice));
    // Called by name because accept is a protected slot in QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  auto* frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd);
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
  Pump();
  // The six entries as they always were, first; the formats added since after them.
  QStringList expected{"Image Files (*.jpg;*.gif,*.pcd,*.bmp)",
                       "BMP Files (*.bmp)",
                       "GIF Files (*.gif)",
                       "JPEG Files (*.jpg)",
                       "PCD Files (*.pcd)",
                       "All Files (*.*)"};
  // The first four formats are already listed above, before "All Files", so only those from the
  // fifth on are appended.
  for (const PictureFormat& format : PictureFormats().subspan(4)) expected << QString(format.filterName);
  EXPECT_EQ(filters, expected);
  EXPECT_EQ(title, "Open");
  EXPECT_EQ(OpenPaths(), std::vector<std::string>{picture});
  EXPECT_TRUE(boxes.Texts().empty());

  choice = longPath;
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
  Pump();
  // The second picture opens beside the first, as this test leaves the open action at its default.
  EXPECT_EQ(OpenPaths(), (std::vector<std::string>{picture, longPath}));

  // A plain cancel is silent.
  choice.clear();
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
  Pump();
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(SlideShowTest, AConfirmedOpenMakesItsFolderCurrentAndACancelledOneDoesNot) {
  fs::create_directories(home.Path("other"));
  const std::string picture = Picture("other/far.jpg");
  Start();
  bool accept = false;
  CFileDialog::SetModalHook([&](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    // Each dialog opens in the current directory.
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), fs::current_path().string());
    // Both runs move to "other" and select the file; they differ only in how the dialog ends, so
    // the directory checks below depend on nothing else.
    dialog->setDirectory(QString::fromStdString(home.Path("other").string()));
    dialog->selectFile("far.jpg");
    QMetaObject::invokeMethod(dialog, accept ? "accept" : "reject");
  });
  auto* frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd);
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
  EXPECT_EQ(fs::current_path(), home.Path("pics"));
  // The hook sees this change through its reference. The second dialog must again start in "pics",
  // which shows that the cancelled one left no trace.
  accept = true;
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
  Pump();
  EXPECT_EQ(OpenPaths(), std::vector<std::string>{picture});
  EXPECT_EQ(fs::current_path(), home.Path("other"));
  Stop();
  EXPECT_EQ(StoredDirectory(), home.Path("other").string());
}

}  // namespace

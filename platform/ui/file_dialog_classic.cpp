// The classic single-list file dialog on a template of the program: the name
// box, the file and directory lists, the filters and the drives. The process's
// current directory is the folder the dialog shows, so names typed or listed
// are relative to it; a dialog that is not confirmed puts the old one back.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <set>

#include "platform/ui/dialog_controls.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/winapp.h"

namespace {

// Must stay Qt::UserRole: the drives box stores its paths through addItem's user data, which uses
// that role, and ShowFolder reads them back with this constant.
constexpr int kPathRole = Qt::UserRole;

// Takes Return (and Enter) from a control before the dialog's default
// button sees it.
class ReturnKeyFilter : public QObject {
 public:
  // The parent owns the filter, so one created with its control as parent needs no delete.
  ReturnKeyFilter(QObject* parent, std::function<void()> onReturn) : QObject(parent), m_onReturn(std::move(onReturn)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        m_onReturn();
        // True ends the event here; passed on, the same key press could also trigger the default
        // button.
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> m_onReturn;
};

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsPattern(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

std::string CurrentFolder() { return QDir::currentPath().toStdString(); }

// A name typed or listed, against the folder shown.
std::string FullName(const std::string& name) {
  // An absolute name is kept as it is. With /home/me shown, "../pics" becomes "/home/pics"; the
  // ".." is resolved in the text alone, without following links.
  return QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(name))).toStdString();
}

// The mount points under /media and /mnt (the mounts table escapes blanks
// as octal).
std::vector<std::string> RemovableMounts() {
  std::vector<std::string> mounts;
  QFile table("/proc/self/mounts");
  // Without the table the result is empty, and the drives box offers just the root and the home
  // folder.
  if (!table.open(QIODevice::ReadOnly)) return mounts;
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    // Also passes over the empty piece after the last newline.
    if (fields.size() < 2) continue;
    std::string point;
    const QByteArray& raw = fields[1];
    for (qsizetype i = 0; i < raw.size(); ++i) {
      // "\040" gives 0 | 4 << 3 | 0 = 32, a blank, and "\134" gives 64 | 24 | 4 = 92, a backslash.
      // The loop's own step moves past the backslash, i += 3 past the digits. With fewer than
      // three characters left, the backslash is copied.
      if (raw[i] == '\\' && i + 3 < raw.size()) {
        point += static_cast<char>(((raw[i + 1] - '0') << 6) | ((raw[i + 2] - '0') << 3) | (raw[i + 3] - '0'));
        i += 3;
      } else {
        point += raw[i];
      }
    }
    // The closing slash of each prefix leaves out /media and /mnt themselves.
    if (point.rfind("/media/", 0) == 0 || point.rfind("/mnt/", 0) == 0) mounts.push_back(point);
  }
  return mounts;
}

QWidget* ControlWidget(const CWnd& dialog, int id) {
  CWnd* item = dialog.GetDlgItem(id);
  // Null for a control the template does not have; qobject_cast passes null on, so callers test
  // once for both a missing control and one of another class.
  return item ? item->GetWidget() : nullptr;
}

void SortNames(QStringList& names) {
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return CompareListBoxText(a.toStdString(), b.toStdString()) < 0;
  });
}

}  // namespace

INT_PTR CFileDialog::DoModalClassic() {
  // Must be read before the dialog runs, since ShowFolder changes the directory of the whole
  // process.
  const std::string startFolder = CurrentFolder();
  m_nIDTemplate = m_ofn.lpTemplateName;
  // A pattern typed in an earlier run of the same object would otherwise still outrank the filter.
  m_namePatterns.clear();
  const INT_PTR result = CDialog::DoModal();
  if (result != IDOK || (m_ofn.Flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryA(startFolder.c_str());
  return result;
}

BOOL CFileDialog::OnInitDialog() {
  if (!GetWidget()) return FALSE;
  if (m_ofn.lpstrTitle) SetWindowText(m_ofn.lpstrTitle);
  if (QWidget* readOnly = ControlWidget(*this, chx1)) readOnly->setVisible(!(m_ofn.Flags & OFN_HIDEREADONLY));
  if (QWidget* help = ControlWidget(*this, pshHelp)) help->setVisible((m_ofn.Flags & OFN_SHOWHELP) != 0);
  if (QWidget* network = ControlWidget(*this, psh14)) network->setVisible(false);
  // Has to come before ShowFolder, which looks for the current drive among the entries made here.
  InitChoiceBoxes();
  BindLists();
  if (QWidget* name = ControlWidget(*this, edt1)) {
    name->installEventFilter(new ReturnKeyFilter(name, [this] { OnNameReturn(); }));
    name->setFocus();
    // Once shown, as a hidden widget takes no focus on every platform.
    QTimer::singleShot(0, name, [name] { name->setFocus(); });
  }

  ShowFolder(m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : CurrentFolder());
  return CDialog::OnInitDialog();
}

void CFileDialog::InitChoiceBoxes() {
  if (auto* types = qobject_cast<QComboBox*>(ControlWidget(*this, cmb1))) {
    const QSignalBlocker quiet(types);
    types->clear();
    for (const FileFilter& filter : GetFilters()) types->addItem(QString::fromStdString(filter.name));
    const int count = types->count();
    // nFilterIndex counts from 1 and the box from 0. With three filters, 3 selects row 2, while 0
    // or 4 falls back to row 0, the same fallback FillFileList uses.
    types->setCurrentIndex(m_ofn.nFilterIndex >= 1 && static_cast<int>(m_ofn.nFilterIndex) <= count
                               ? static_cast<int>(m_ofn.nFilterIndex) - 1
                               : 0);
    // activated is sent for the user's choice only, so setting the index in code never refills the
    // list.
    QObject::connect(types, qOverload<int>(&QComboBox::activated), types, [this](int index) {
      m_ofn.nFilterIndex = static_cast<DWORD>(index + 1);
      // A typed pattern outranks the filter in FillFileList, so it has to go before the refill.
      m_namePatterns.clear();
      FillFileList();
    });
  }
  if (auto* drives = qobject_cast<QComboBox*>(ControlWidget(*this, cmb2))) {
    const QSignalBlocker quiet(drives);
    drives->clear();
    std::set<std::string> seen;
    std::vector<std::string> roots = {"/", QDir::homePath().toStdString()};
    for (const std::string& mount : RemovableMounts()) roots.push_back(mount);
    for (const std::string& root : roots) {
      // The set drops repeats, such as a path mounted twice, and keeps the first place in the box.
      if (seen.insert(root).second) drives->addItem(QString::fromStdString(root), QString::fromStdString(root));
    }
    QObject::connect(drives, qOverload<int>(&QComboBox::activated), drives, [this, drives](int index) {
      ShowFolder(drives->itemData(index, kPathRole).toString().toStdString());
    });
  }
}

void CFileDialog::BindLists() {
  if (auto* files = qobject_cast<QListWidget*>(ControlWidget(*this, lst1))) {
    // One file selected is the name; OK or Return takes it.
    QObject::connect(files, &QListWidget::itemSelectionChanged, files, [this, files] {
      const QList<QListWidgetItem*> selected = files->selectedItems();
      // With none or several files selected the name box keeps its text; the notification below is
      // sent in every case.
      if (selected.size() == 1) SetDlgItemText(edt1, selected.front()->text().toStdString().c_str());
      OnLBSelChangedNotify(lst1, static_cast<UINT>(files->currentRow()), CD_LBSELCHANGE);
    });
    QObject::connect(files, &QListWidget::itemDoubleClicked, files, [this](QListWidgetItem* item) {
      // The name goes in first because OnOK takes the choice from the name box, not from the list.
      SetDlgItemText(edt1, item->text().toStdString().c_str());
      OnOK();
    });
    files->installEventFilter(new ReturnKeyFilter(files, [this] { OnOK(); }));
  }
  if (auto* folders = qobject_cast<QListWidget*>(ControlWidget(*this, lst2))) {
    QObject::connect(folders, &QListWidget::itemSelectionChanged, folders, [this, folders] {
      OnLBSelChangedNotify(lst2, static_cast<UINT>(folders->currentRow()), CD_LBSELCHANGE);
    });
    auto enter = [this, folders] {
      // The path is copied out before the call, as ShowFolder refills this list and so deletes the
      // item.
      if (QListWidgetItem* item = folders->currentItem()) ShowFolder(item->data(kPathRole).toString().toStdString());
    };
    QObject::connect(folders, &QListWidget::itemDoubleClicked, folders, enter);
    folders->installEventFilter(new ReturnKeyFilter(folders, enter));
  }
}

// Every change of folder goes through here: the process's directory moves first, then the label,
// the drive and both lists are refreshed from it.
void CFileDialog::ShowFolder(const std::string& folder) {
  const QFileInfo info(QString::fromStdString(FullName(folder)));
  // A folder that cannot be entered leaves the dialog where it was.
  if (!info.isDir() || !SetCurrentDirectoryA(info.absoluteFilePath().toStdString().c_str())) return;
  const std::string shown = CurrentFolder();
  SetDlgItemText(stc1, shown.c_str());
  // A template may show the folder cut short; the tooltip has all of it.
  if (QWidget* label = ControlWidget(*this, stc1)) label->setToolTip(QString::fromStdString(shown));
  if (auto* drives = qobject_cast<QComboBox*>(ControlWidget(*this, cmb2))) {
    // The drive is the longest root the folder lies in.
    int best = -1;
    size_t bestLength = 0;
    for (int i = 0; i < drives->count(); ++i) {
      const std::string root = drives->itemData(i, kPathRole).toString().toStdString();
      // The added slash keeps /media/usb2 from counting as inside /media/usb. The root needs its
      // own test, as adding a slash would make it "//".
      const bool inside = root == "/" || shown == root || shown.rfind(root + "/", 0) == 0;
      // For /media/usb/pics both "/" (length 1) and /media/usb (length 10) match, and the longer
      // one wins. If no entry matches, best stays -1 and the box shows no drive.
      if (inside && root.size() >= bestLength) {
        best = i;
        bestLength = root.size();
      }
    }
    const QSignalBlocker quiet(drives);
    drives->setCurrentIndex(best);
  }
  // An override of OnLBSelChangedNotify gets the call for lst2 before the one for lst1, both with
  // the new folder already current.
  FillDirectoryList();
  FillFileList();
}

void CFileDialog::FillDirectoryList() {
  auto* folders = qobject_cast<QListWidget*>(ControlWidget(*this, lst2));
  if (!folders) return;
  // Lasts to the end of the method, so an override called from the last line changes this list
  // without causing further signals.
  const QSignalBlocker quiet(folders);
  folders->clear();
  // The folder's parents from the root down, the folder, then its subfolders,
  // each indented one step deeper than its parent.
  const QString shown = QDir::currentPath();
  // /home/me gives the rows "/", "home" and "me" at depths 0, 1 and 2, indented by 0, 2 and 4
  // blanks; its subfolders follow at depth 3. For the root there are no parts, and the subfolders
  // start at depth 1.
  QStringList parts = shown.split('/', Qt::SkipEmptyParts);
  QString path = "/";
  auto add = [folders](const QString& text, const QString& full, int depth) {
    // Passing the list to the constructor appends the item and gives the list ownership.
    auto* entry = new QListWidgetItem(QString(depth * 2, ' ') + text, folders);
    entry->setData(kPathRole, full);
  };
  add("/", "/", 0);
  int depth = 1;
  for (const QString& part : parts) {
    path = QDir::cleanPath(path + "/" + part);
    add(part, path, depth++);
  }
  // Must run before the subfolders are added, while the last row is still the folder shown.
  folders->setCurrentRow(folders->count() - 1);
  QStringList subfolders = QDir(shown).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  SortNames(subfolders);
  for (const QString& sub : subfolders) add(sub, QDir(shown).absoluteFilePath(sub), depth);
  OnLBSelChangedNotify(lst2, static_cast<UINT>(folders->currentRow()), CD_LBSELNOITEMS);
}

void CFileDialog::FillFileList() {
  auto* files = qobject_cast<QListWidget*>(ControlWidget(*this, lst1));
  if (!files) return;
  // A pattern typed into the name box comes first, then the chosen filter, then the first filter,
  // and with no filters at all every file is listed.
  std::vector<std::string> patterns = m_namePatterns;
  if (patterns.empty()) {
    const std::vector<FileFilter> filters = GetFilters();
    if (m_ofn.nFilterIndex >= 1 && m_ofn.nFilterIndex <= filters.size()) {
      patterns = filters[m_ofn.nFilterIndex - 1].patterns;
    } else if (!filters.empty()) {
      patterns = filters.front().patterns;
    } else {
      patterns = {"*"};
    }
  }
  {
    // The block ends before the notification, so unlike in FillDirectoryList, selections an
    // override makes in this list do send signals.
    const QSignalBlocker quiet(files);
    files->clear();
    QStringList names;
    for (const QString& name : QDir::current().entryList(QDir::Files)) {
      if (FileNameMatchesFilter(name.toStdString(), patterns)) names << name;
    }
    SortNames(names);
    files->addItems(names);
  }
  // Nothing is selected after a refill, so the index passed is -1 as a UINT. The name box is not
  // touched.
  OnLBSelChangedNotify(lst1, static_cast<UINT>(LB_ERR), CD_LBSELNOITEMS);
}

void CFileDialog::ApplyNamePattern(const std::string& name) {
  const auto slash = name.find_last_of('/');
  if (slash != std::string::npos) ShowFolder(slash == 0 ? "/" : name.substr(0, slash));
  // ShowFolder has just listed the files by the old patterns, hence the second fill. The new ones
  // stay in force in other folders until a type is chosen or a folder name is entered.
  m_namePatterns = SplitFilterPatterns(slash == std::string::npos ? name : name.substr(slash + 1));
  FillFileList();
}

void CFileDialog::OnNameReturn() {
  const std::string name = Trimmed(GetDlgItemText(edt1));
  if (IsPattern(name)) {
    ApplyNamePattern(name);
    return;
  }
  if (!name.empty() && QFileInfo(QString::fromStdString(FullName(name))).isDir()) {
    // The emptied name box no longer shows a pattern: the type's filter holds.
    m_namePatterns.clear();
    // Relative names are resolved against the folder still shown, and the file list is filled
    // inside this call, so the patterns have to be cleared before it.
    ShowFolder(name);
    SetDlgItemText(edt1, "");
    return;
  }
  // OnOK is virtual and reads the box again, so an override also sees names confirmed with Return.
  OnOK();
}

void CFileDialog::OnOK() {
  const std::string name = Trimmed(GetDlgItemText(edt1));
  if (name.empty()) return;  // no selection: the dialog stays open
  if (IsPattern(name)) {
    ApplyNamePattern(name);
    return;
  }
  const std::string path = FullName(name);
  const QFileInfo info(QString::fromStdString(path));
  // isFile is false for a folder too, so under this flag a folder's name gets the same message as
  // a missing file.
  if ((m_ofn.Flags & OFN_FILEMUSTEXIST) && !info.isFile()) {
    AfxMessageBox(name + "\nFile not found.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Tests only the folder that would hold the file; the file itself may be new.
  if ((m_ofn.Flags & OFN_PATHMUSTEXIST) && !info.absoluteDir().exists()) {
    AfxMessageBox(name + "\nPath not found.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  m_chosen = {path};
  // A choice that does not fit the caller's buffer ends as IDCANCEL, and DoModalClassic then
  // returns to the starting folder.
  EndDialog(StoreChoice() ? IDOK : IDCANCEL);
}

// Does nothing itself; it is there for derived dialogs to override. iCurSel is the list's current
// row, which is -1 cast to UINT when there is none.
void CFileDialog::OnLBSelChangedNotify(UINT idBox, UINT iCurSel, UINT code) {
  (void)idBox;
  (void)iCurSel;
  (void)code;
}

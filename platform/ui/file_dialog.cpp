// The standard file dialog on Qt's own (non-native) dialog, with filters
// that show their names as given and match by their own pattern lists.
#include "platform/ui/file_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QTimer>
#include <cstring>

#include "platform/ui/resources.h"
#include "platform/ui/winapp.h"

namespace {

// Runs a modal file dialog and hands back the chosen paths, the filter index and an error code.
// The constructor turns its arguments into the parameter structure, whose pointers refer to
// strings the dialog object holds. DoModal reads that structure, chooses between the classic
// layout and Qt's dialog, collects the paths, and copies the first into the caller's buffer if
// there is one. The error code and the test hook are shared by all dialogs in the process, and
// each DoModal resets the code first.
DWORD g_lastError = 0;

// The function-local static is built on first use, so the hook can be set at any time, even during
// start-up.
std::function<void(QWidget*)>& FileDialogHook() {
  static std::function<void(QWidget*)> hook;
  return hook;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  // Text of blanks alone has no first character to keep and gives an empty string.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

DWORD CommDlgExtendedError() { return g_lastError; }

std::vector<std::string> SplitFilterPatterns(const std::string& patterns) {
  std::vector<std::string> result;
  size_t start = 0;
  // The last member ends at the string's end, which puts start at size + 1 and stops the loop. For
  // "*.jpg;*.gif" (11 characters) start goes 0, 6, 12. A trailing ";" only adds an empty member,
  // which is dropped.
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string member = Trim(patterns.substr(start, end - start));
    if (!member.empty()) result.push_back(member);
    start = end + 1;
  }
  return result;
}

std::vector<FileFilter> ParseFilterList(const char* list) {
  std::vector<FileFilter> filters;
  if (!list) return filters;
  const char* p = list;
  // Each step jumps over a member and its NUL, so the list must end with an empty member or the
  // walk would run past the buffer. "A\0*.a\0\0" gives one filter, "A" with "*.a".
  while (*p) {
    FileFilter filter;
    filter.name = p;
    p += std::strlen(p) + 1;
    if (!*p) break;  // a name without patterns ends the list
    filter.patterns = SplitFilterPatterns(p);
    p += std::strlen(p) + 1;
    filters.push_back(std::move(filter));
  }
  return filters;
}

bool FileNameMatchesFilter(const std::string& name, const std::vector<std::string>& patterns) {
  for (const auto& pattern : patterns) {
    // As an ordinary wildcard this would demand a dot and miss names such as "README".
    if (pattern == "*.*") return true;  // every name, with a dot or without
    // The expression is anchored at both ends, so "*.jpg" matches "A.JPG" but not "a.jpg.bak". An
    // empty pattern list matches nothing.
    const QRegularExpression expression(
        QRegularExpression::wildcardToRegularExpression(QString::fromStdString(pattern)),
        QRegularExpression::CaseInsensitiveOption);
    if (expression.match(QString::fromStdString(name)).hasMatch()) return true;
  }
  return false;
}

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* pParentWnd)
    : m_bOpenFileDialog(openFileDialog) {
  m_pParentWnd = pParentWnd;
  m_ofn.Flags = flags;
  if (defExt) m_strDefExt = defExt;
  if (fileName) m_strInitialName = fileName;
  // Points at the member copy, so the caller's string need not outlive the constructor.
  m_ofn.lpstrDefExt = defExt ? m_strDefExt.c_str() : nullptr;
  if (filter) {
    // "name|patterns|...||" becomes the NUL-separated list.
    m_strFilterStorage = filter;
    for (char& c : m_strFilterStorage) {
      if (c == '|') c = '\0';
    }
    // Together with the string's own terminator this gives the two NULs that end the list, so
    // "A|*.a" parses as well as "A|*.a||".
    m_strFilterStorage += '\0';
    m_ofn.lpstrFilter = m_strFilterStorage.c_str();
  }
}

CFileDialog::~CFileDialog() = default;

// The hook stays in force for later dialogs until it is replaced; an empty function turns it off.
void CFileDialog::SetModalHook(std::function<void(QWidget*)> hook) { FileDialogHook() = std::move(hook); }

std::vector<FileFilter> CFileDialog::GetFilters() const { return ParseFilterList(m_ofn.lpstrFilter); }

BOOL CFileDialog::StoreChoice() {
  // Without a buffer there is nothing to copy, and the choice is available from GetPathName alone.
  if (!m_ofn.lpstrFile || m_ofn.nMaxFile == 0 || m_chosen.empty()) return TRUE;
  // A path cut short would name another file: the dialog fails instead.
  const std::string& path = m_chosen.front();
  // The terminator needs room too: a path of 259 characters fits a buffer of 260, one of 260
  // doesn't.
  if (path.size() >= m_ofn.nMaxFile) {
    g_lastError = FNERR_BUFFERTOOSMALL;
    // Cleared so that GetPathName doesn't report a choice after the dialog has failed.
    m_chosen.clear();
    return FALSE;
  }
  std::memcpy(m_ofn.lpstrFile, path.c_str(), path.size() + 1);
  return TRUE;
}

INT_PTR CFileDialog::DoModal() {
  g_lastError = 0;
  m_chosen.clear();
  if (m_ofn.lStructSize != sizeof(OPENFILENAME)) {
    g_lastError = CDERR_STRUCTSIZE;
    return IDCANCEL;
  }
  // Both conditions are needed: an unregistered template name falls through to Qt's dialog even
  // with the flag set.
  if ((m_ofn.Flags & OFN_ENABLETEMPLATE) && FindDialogTemplate(m_ofn.lpTemplateName)) return DoModalClassic();
  QWidget* parent = m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr;
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  if (m_bOpenFileDialog) {
    dialog.setFileMode((m_ofn.Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                       : (m_ofn.Flags & OFN_FILEMUSTEXIST)  ? QFileDialog::ExistingFile
                                                            : QFileDialog::AnyFile);
  }
  // Qt asks before overwriting by default, so the prompt has to be switched off when the flag is
  // missing.
  if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (m_ofn.lpstrTitle) dialog.setWindowTitle(QString::fromUtf8(m_ofn.lpstrTitle));
  dialog.setDirectory(m_ofn.lpstrInitialDir ? QString::fromUtf8(m_ofn.lpstrInitialDir) : QDir::currentPath());
  if (m_ofn.lpstrDefExt && *m_ofn.lpstrDefExt) dialog.setDefaultSuffix(QString::fromUtf8(m_ofn.lpstrDefExt));
  if (!m_strInitialName.empty()) dialog.selectFile(QString::fromStdString(m_strInitialName));

  // Names as given; the files shown are chosen by each filter's own patterns
  // (Qt would read patterns out of the name's parentheses instead).
  const std::vector<FileFilter> filters = GetFilters();
  QStringList names;
  for (const auto& filter : filters) names << QString::fromStdString(filter.name);
  // The model belongs to the dialog and is found by searching its children; apply does nothing if
  // there is none.
  auto* model = dialog.findChild<QFileSystemModel*>();
  // Filters are captured by value, so the handler holds its own copy. An index outside the list,
  // such as -1 for no selection, is ignored.
  auto apply = [model, filters](int index) {
    if (!model || index < 0 || index >= static_cast<int>(filters.size())) return;
    QStringList patterns;
    for (const auto& pattern : filters[static_cast<size_t>(index)].patterns)
      patterns << QString::fromStdString(pattern == "*.*" ? "*" : pattern);
    // Files that don't match are hidden rather than shown greyed out.
    model->setNameFilterDisables(false);
    model->setNameFilters(patterns);
  };
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    // Turns the 1-based index into a 0-based one: with three filters, 2 selects entry 1, while 0
    // or 4 falls back to the first.
    const int selected =
        m_ofn.nFilterIndex >= 1 && m_ofn.nFilterIndex <= filters.size() ? static_cast<int>(m_ofn.nFilterIndex) - 1 : 0;
    dialog.selectNameFilter(names[selected]);
    if (auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo")) {
      // Connected after the dialog's own handler, so this one has the last word.
      QObject::connect(combo, qOverload<int>(&QComboBox::activated), &dialog, apply);
      // Both signals are needed: activated also fires when the user picks the current entry again,
      // and currentIndexChanged covers changes made by code.
      QObject::connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), &dialog, apply);
    }
    // The selection above was made before the handlers were connected, so the patterns are applied
    // once by hand.
    apply(selected);
  }
  // The zero timer fires once exec runs its event loop, when the dialog is already up.
  if (FileDialogHook()) QTimer::singleShot(0, &dialog, [&dialog] { FileDialogHook()(&dialog); });
  // A cancel leaves the error code at 0, which tells it apart from a failure that also returns
  // IDCANCEL.
  if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
  for (const QString& file : dialog.selectedFiles()) m_chosen.push_back(file.toStdString());
  if (m_chosen.empty()) return IDCANCEL;
  if (auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo")) {
    // Converted back to the 1-based form, before StoreChoice, so it is updated even when the path
    // doesn't fit.
    m_ofn.nFilterIndex = static_cast<DWORD>(combo->currentIndex() + 1);
  }
  // Returning here leaves the current directory unchanged when the buffer is too small.
  if (!StoreChoice()) return IDCANCEL;
  if (!(m_ofn.Flags & OFN_NOCHANGEDIR)) {
    // With several files chosen, the folder of the first one becomes the current directory.
    SetCurrentDirectoryA(QFileInfo(QString::fromStdString(m_chosen.front())).absolutePath().toStdString().c_str());
  }
  return IDOK;
}

std::string CFileDialog::GetPathName() const { return m_chosen.empty() ? std::string() : m_chosen.front(); }

std::string CFileDialog::GetFileName() const {
  const std::string path = GetPathName();
  const auto slash = path.find_last_of('/');
  // With no choice the path is empty, and so is the name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The slide-show dialog (see slide_show_dialog.h). The slide list box sorts
// its items, so the slide order is the sorted order of the full paths; a file
// named in the name box on OK comes last.
#include "app/slide_show_dialog.h"

#include "platform/kernel/file_status.h"
#include "platform/ui/dialog_controls.h"
#include "res/resource.h"

namespace {
// The name the standard OK takes as a selection, so that the dialog ends.
constexpr const char kPlaceholderName[] = "x";
}  // namespace

CSlideShowDialog::CSlideShowDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                                   CWnd* pParentWnd)
    : CFileDialog(openFileDialog, defExt, fileName, flags, filter, pParentWnd) {}

// Moves the incoming paths into the list box, which is the working copy from here until OnOK. Add
// and Remove start disabled because nothing is selected yet.
BOOL CSlideShowDialog::OnInitDialog() {
  CenterWindow();
  EnableControl(this, IDC_SLIDE_ADD, FALSE);
  EnableControl(this, IDC_SLIDE_REMOVE, FALSE);
  if (!m_slidePaths.empty()) {
    CListBox slides(GetDlgItem(IDC_SLIDE_LIST));
    for (const std::string& path : m_slidePaths) slides.AddString(path.c_str());
    m_slidePaths.clear();
  } else {
    EnableControl(this, IDC_SLIDE_REMOVE_ALL, FALSE);
  }

  OnControlNotify(this, IDC_SLIDE_LIST, LBN_SELCHANGE, [this] { OnSlideListSelChange(); });
  OnControlNotify(this, IDC_SLIDE_ADD, BN_CLICKED, [this] { OnAdd(); });
  OnControlNotify(this, IDC_SLIDE_ADD_ALL, BN_CLICKED, [this] { OnAddAll(); });
  OnControlNotify(this, IDC_SLIDE_REMOVE, BN_CLICKED, [this] { OnRemove(); });
  OnControlNotify(this, IDC_SLIDE_REMOVE_ALL, BN_CLICKED, [this] { OnRemoveAll(); });

  return CFileDialog::OnInitDialog();
}

// The arguments are not needed: both buttons are set from the present state of the file list,
// lst1.
void CSlideShowDialog::OnLBSelChangedNotify(UINT idBox, UINT iCurSel, UINT code) {
  (void)idBox;
  (void)iCurSel;
  (void)code;
  CListBox files(GetDlgItem(lst1));
  EnableControl(this, IDC_SLIDE_ADD, files.GetSelCount() > 0);
  EnableControl(this, IDC_SLIDE_ADD_ALL, files.GetCount() > 0);
}

void CSlideShowDialog::OnSlideListSelChange() {
  CListBox slides(GetDlgItem(IDC_SLIDE_LIST));
  EnableControl(this, IDC_SLIDE_REMOVE, slides.GetSelCount() > 0);
}

void CSlideShowDialog::OnAdd() {
  CListBox files(GetDlgItem(lst1));
  const std::vector<int> selected = files.GetSelItems();
  // AddPath's result is ignored, so files already in the slide list, or no longer there, are
  // skipped without a message.
  for (int index : selected) AddPath(files.GetText(index));
  EnableControl(this, IDC_SLIDE_REMOVE_ALL, !selected.empty());
}

void CSlideShowDialog::OnAddAll() {
  CListBox files(GetDlgItem(lst1));
  const int count = files.GetCount();
  for (int i = 0; i < count; ++i) AddPath(files.GetText(i));
  EnableControl(this, IDC_SLIDE_REMOVE_ALL, count > 0);
}

void CSlideShowDialog::OnRemove() {
  CListBox slides(GetDlgItem(IDC_SLIDE_LIST));
  const int count = slides.GetSelCount();
  for (int i = 0; i < count; ++i) {
    // The selection is read again after each deletion because the later items move up: with 1 and
    // 3 selected, deleting 1 turns 3 into 2, and a saved index would hit the wrong slide.
    const std::vector<int> selected = slides.GetSelItems();
    if (selected.empty()) break;
    slides.DeleteString(static_cast<UINT>(selected.front()));
  }
  EnableControl(this, IDC_SLIDE_REMOVE_ALL, slides.GetCount() > 0);
}

void CSlideShowDialog::OnRemoveAll() {
  CListBox(GetDlgItem(IDC_SLIDE_LIST)).ResetContent();
  EnableControl(this, IDC_SLIDE_REMOVE_ALL, FALSE);
}

// The comparison is between full paths, so two spellings that resolve to the same full path count
// as one slide.
BOOL CSlideShowDialog::AddPath(const std::string& name) {
  CFileStatus status;
  if (!CFile::GetStatus(name.c_str(), status)) return FALSE;
  // Names that differ only in letter case are two files here.
  CListBox slides(GetDlgItem(IDC_SLIDE_LIST));
  for (int i = 0; i < slides.GetCount(); ++i) {
    if (slides.GetText(i) == status.m_strFullName) return FALSE;
  }
  slides.AddString(status.m_strFullName.c_str());
  return TRUE;
}

// The box is collected before the typed name is added, which is what puts that name last: with
// a.gif and c.gif in the box and b.gif typed, the order is a, c, b. A name already in the box is
// not added twice.
void CSlideShowDialog::OnOK() {
  CListBox slides(GetDlgItem(IDC_SLIDE_LIST));
  // Cleared first so that pressing OK again rebuilds the list and does not append to it.
  m_slidePaths.clear();
  for (int i = 0; i < slides.GetCount(); ++i) m_slidePaths.push_back(slides.GetText(i));

  const std::string name = GetDlgItemText(edt1);
  if (AddPath(name)) {
    CFileStatus status;
    // AddPath reports only success, so the full path is fetched again here.
    CFile::GetStatus(name.c_str(), status);
    m_slidePaths.push_back(status.m_strFullName);
  }

  // Set before the base OnOK, which works from the name box. The chosen slides are already in
  // m_slidePaths, so the typed text is no longer needed.
  SetDlgItemText(edt1, m_slidePaths.size() >= 2 ? kPlaceholderName : "");
  CFileDialog::OnOK();
}

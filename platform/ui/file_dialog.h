// The standard file dialog. Filters are pairs of a shown name and a pattern
// list ("Image Files (*.jpg;*.gif,*.pcd,*.bmp)" with "*.jpg;*.gif;*.pcd;*.bmp"):
// the name is shown exactly as given, and the files shown are those matching
// one of the patterns of the list (separated by ";"), letter case ignored.
// The dialog is Qt's own file dialog, unless OFN_ENABLETEMPLATE names a
// registered template (m_ofn.lpTemplateName): then it is the classic
// single-list layout built from that template, whose controls the platform
// drives by their ids (edt1, lst1, lst2, stc1, cmb1, cmb2 below) while the
// program adds controls of its own. A template id that is not registered
// (the reference platform's own classic template) gets Qt's dialog.
//
// A confirmed dialog leaves the process's current directory at the folder it
// showed (unless OFN_NOCHANGEDIR); a cancelled one leaves it as it was.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

// The controls of the classic layout, reference ids.
constexpr int chx1 = 1040;     // "&Read Only", hidden with OFN_HIDEREADONLY
constexpr int psh14 = 1037;    // "Net&work...", hidden: no network drives to connect
constexpr int pshHelp = 1038;  // "&Help", shown only with OFN_SHOWHELP
constexpr int stc1 = 1088;     // the folder shown
constexpr int lst1 = 1120;     // the files of the folder that match the filter
constexpr int lst2 = 1121;     // the folder, its parents and its subfolders
constexpr int cmb1 = 1136;     // "List Files of &Type:"
constexpr int cmb2 = 1137;     // "Dri&ves:" (the root, the home folder, mount points)
constexpr int edt1 = 1152;     // "File &Name:"

// OnLBSelChangedNotify's codes.
constexpr UINT CD_LBSELNOITEMS = static_cast<UINT>(-1);
constexpr UINT CD_LBSELCHANGE = 0;

// CommDlgExtendedError's codes.
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// The dialog's parameters, reference field names. lpstrFilter is a list of
// NUL-terminated name and pattern members ending with an empty member.
struct OPENFILENAME {
  DWORD lStructSize = sizeof(OPENFILENAME);
  HWND hwndOwner = nullptr;
  const char* lpstrFilter = nullptr;
  DWORD nMaxCustFilter = 0;
  DWORD nFilterIndex = 1;     // 1-based
  char* lpstrFile = nullptr;  // in: initial name; out: the chosen path(s)
  DWORD nMaxFile = 0;
  const char* lpstrInitialDir = nullptr;
  const char* lpstrTitle = nullptr;
  DWORD Flags = 0;
  const char* lpstrDefExt = nullptr;
  UINT lpTemplateName = 0;
};

struct FileFilter {
  std::string name;                   // shown as is
  std::vector<std::string> patterns;  // "*.jpg", ...
};

class CFileDialog : public CDialog {
 public:
  // filter: the "name|patterns|name|patterns||" form (may be null).
  explicit CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                       CWnd* pParentWnd = nullptr);
  ~CFileDialog() override;

  // IDOK with the choice in GetPathName (and m_ofn.lpstrFile when given),
  // IDCANCEL otherwise.
  INT_PTR DoModal() override;
  std::string GetPathName() const;
  std::string GetFileName() const;
  std::vector<std::string> GetPathNames() const { return m_chosen; }

  // The classic layout. The platform's initialisation of its controls: the
  // filters, the drives, the folder shown, the name box focused; Return in
  // the name box enters a folder, filters by a pattern, or presses OK.
  BOOL OnInitDialog() override;
  // The standard OK: an empty name box is no selection (the dialog stays
  // open), a pattern filters the file list, any other name (made absolute)
  // is the choice, refused only as OFN_FILEMUSTEXIST or OFN_PATHMUSTEXIST say.
  void OnOK() override;
  // Called when the selection of the file list (lst1) or the directory list
  // (lst2) changes, also when they are filled anew (code CD_LBSELNOITEMS).
  virtual void OnLBSelChangedNotify(UINT idBox, UINT iCurSel, UINT code);

  OPENFILENAME m_ofn;
  BOOL m_bOpenFileDialog;

  // The filters of m_ofn.lpstrFilter (or of the constructor's "|" form).
  std::vector<FileFilter> GetFilters() const;
  // For tests: runs with the Qt dialog once it is shown; it chooses a file
  // and accepts or rejects the dialog.
  static void SetModalHook(std::function<void(QWidget* dialog)> hook);

 private:
  std::string m_strFilterStorage;  // the constructor's filter, NUL-separated
  std::string m_strDefExt;
  std::string m_strInitialName;
  std::vector<std::string> m_chosen;

  // The classic layout (file_dialog_classic.cpp).
  INT_PTR DoModalClassic();
  void InitChoiceBoxes();  // the filters and the drives
  void BindLists();        // the file and directory lists' selection, double-click and Return
  void ShowFolder(const std::string& folder);
  void FillFileList();
  void FillDirectoryList();
  void OnNameReturn();
  // A name with "*" or "?": its folder part is entered, its last part filters.
  void ApplyNamePattern(const std::string& name);
  // The choice into m_ofn.lpstrFile; FALSE (FNERR_BUFFERTOOSMALL) when it does not fit.
  BOOL StoreChoice();
  std::vector<std::string> m_namePatterns;  // typed into the name box; empty: the filter's
};

// The filter pairs of a NUL-separated list ("name\0patterns\0...\0\0").
std::vector<FileFilter> ParseFilterList(const char* list);
// "*.jpg;*.gif" -> {"*.jpg", "*.gif"} (blanks around members dropped).
std::vector<std::string> SplitFilterPatterns(const std::string& patterns);
// Whether a file name (not a path) matches one of the patterns ("*", "?",
// letter case ignored; "*.*" matches every name, with a dot or without).
bool FileNameMatchesFilter(const std::string& name, const std::vector<std::string>& patterns);

// The last file dialog's error code; 0 after a plain cancel.
DWORD CommDlgExtendedError();

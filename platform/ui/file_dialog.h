// The standard file dialog. Filters are pairs of a shown name and a pattern
// list ("Image Files (*.jpg;*.gif,*.pcd,*.bmp)" with "*.jpg;*.gif;*.pcd;*.bmp"):
// the name is shown exactly as given, and the files shown are those matching
// one of the patterns of the list (separated by ";"), letter case ignored.
// The dialog is Qt's own file dialog; dialog templates of the classic layout
// (OFN_ENABLETEMPLATE) are not offered yet.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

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
};

// The filter pairs of a NUL-separated list ("name\0patterns\0...\0\0").
std::vector<FileFilter> ParseFilterList(const char* list);
// "*.jpg;*.gif" -> {"*.jpg", "*.gif"} (blanks around members dropped).
std::vector<std::string> SplitFilterPatterns(const std::string& patterns);
// Whether a file name (not a path) matches one of the patterns ("*", "?",
// letter case ignored).
bool FileNameMatchesFilter(const std::string& name, const std::vector<std::string>& patterns);

// The last file dialog's error code; 0 after a plain cancel.
DWORD CommDlgExtendedError();

// The slide-show dialog: the classic Open dialog with a second list, the
// chosen pictures, and the buttons that move files from the dialog's file
// list into it or take them out.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/file_dialog.h"

class CSlideShowDialog : public CFileDialog {
 public:
  CSlideShowDialog(BOOL openFileDialog, LPCSTR defExt, LPCSTR fileName, DWORD flags, LPCSTR filter, CWnd* pParentWnd);

  // Inserts the file's full path into the slide list box, at its sorted
  // place; FALSE when it is no existing file or the box holds that path.
  BOOL AddPath(const std::string& name);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnLBSelChangedNotify(UINT idBox, UINT iCurSel, UINT code) override;

  // Going in: the current slide list; coming out after OK: the chosen one.
  // Empty while the dialog is open (the list box is the working copy).
  std::vector<std::string> m_slidePaths;

 private:
  void OnSlideListSelChange();
  void OnAdd();
  void OnAddAll();
  void OnRemove();
  void OnRemoveAll();
};

// A modal property sheet: tabs of property pages, OK, Cancel, a disabled
// "&Apply" and "&Help". A page's window is made the first time it comes on
// top (its values move into its controls then); leaving a page for another
// tab, and OK for the page on top, move the values back with validation; a
// failed validation keeps the page on top and the sheet open.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class CPropertySheet;

class CPropertyPage : public CDialog {
 public:
  // The tab caption is string idCaption, or the template's window title.
  explicit CPropertyPage(UINT idTemplate, UINT idCaption = 0);
  ~CPropertyPage() override;

  // Base: makes the page's window the first time (running OnInitDialog);
  // TRUE.
  virtual BOOL OnSetActive();
  // Base: UpdateData(TRUE); FALSE keeps the page on top.
  virtual BOOL OnKillActive();
  void OnOK() override {}
  void OnCancel() override {}
  void SetModified(BOOL changed = TRUE) { m_bModified = changed; }
  std::string GetCaption() const;
  BOOL IsCreated() const { return m_bCreated; }
  CPropertySheet* GetSheet() const { return m_pSheet; }

 private:
  UINT m_nIDCaption;
  BOOL m_bCreated = FALSE;
  BOOL m_bModified = FALSE;
  CPropertySheet* m_pSheet = nullptr;
  void FocusFailedControl();
  friend class CPropertySheet;
};

class CPropertySheet : public CWnd {
 public:
  explicit CPropertySheet(LPCSTR caption, CWnd* pParentWnd = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* pPage);  // not owned
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const { return m_pages.at(static_cast<size_t>(index)); }
  int GetActiveIndex() const { return m_nActive; }
  CPropertyPage* GetActivePage() const;
  // FALSE when the current page refuses to be left.
  BOOL SetActivePage(int index);
  // IDOK or IDCANCEL.
  virtual INT_PTR DoModal();
  // OK: the page on top validates; the sheet ends with IDOK when it did.
  BOOL PressOK();
  void PressCancel();
  // For tests: called once the sheet is shown modally.
  static void SetModalHook(std::function<void(CPropertySheet*)> hook);

  std::string m_strCaption;

 private:
  std::vector<CPropertyPage*> m_pages;
  int m_nActive = -1;
  UINT m_nSelectPage;
  int m_nResult = IDCANCEL;
};

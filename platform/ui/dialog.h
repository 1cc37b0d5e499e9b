// Dialogs from the registered templates, their controls by numeric id, and
// data exchange (DDX) between a dialog's members and its controls, with the
// validation messages of the class library.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/ui/window.h"

class CDataExchange;

class CDialog : public CWnd {
 public:
  CDialog() = default;
  explicit CDialog(UINT idTemplate, CWnd* pParent = nullptr);
  ~CDialog() override;

  // Builds the dialog from its template, runs OnInitDialog and shows it
  // modally; IDOK or IDCANCEL (or EndDialog's value), -1 when the template
  // is missing.
  virtual INT_PTR DoModal();
  // Base: UpdateData(FALSE); TRUE.
  virtual BOOL OnInitDialog();
  // Base: UpdateData(TRUE), and EndDialog(IDOK) when it succeeded.
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result);
  // Moves values between members and controls (TRUE: controls to members,
  // validating). FALSE when a validation failed (its message was shown and
  // the control focused).
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }

  // Control helpers by id.
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void SetDlgItemText(int id, LPCSTR text);
  std::string GetDlgItemText(int id) const;

  UINT GetTemplateId() const { return m_nIDTemplate; }
  // Builds the widgets from the template into `widget` (platform use: the
  // property sheet builds pages this way). FALSE when the template is missing.
  BOOL CreateFromTemplate(QWidget* widget);
  // For tests: called with the dialog once it is shown modally; the test
  // presses buttons and ends it. Empty: a person answers.
  static void SetModalHook(std::function<void(CDialog*)> hook);
  // Presses the dialog's OK (IDOK) or Cancel (IDCANCEL) button.
  void PressButton(int id);
  CWnd* GetDlgItem(int id) const override;

 protected:
  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;
  int m_nModalResult = -1;
  BOOL m_bInModal = FALSE;
  BOOL m_bEnded = FALSE;      // EndDialog ran (also before the loop started)
  int m_idFailedControl = 0;  // the control whose value the last UpdateData refused

 private:
  mutable std::map<int, std::unique_ptr<CWnd>> m_controls;  // wrappers of controls, by id
  friend class CWnd;
};

// What DDX_ functions see: the direction and the dialog.
class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(pDlgWnd) {}
  BOOL m_bSaveAndValidate;  // TRUE: controls to members
  CWnd* m_pDlgWnd;
  // The control about to be exchanged (validation failures focus it).
  QWidget* PrepareCtrl(int id);
  QWidget* PrepareEditCtrl(int id);
  // A validation failed: focuses the last prepared control and ends the
  // exchange (UpdateData returns FALSE).
  [[noreturn]] void Fail();

  int m_idLastControl = 0;
  BOOL m_bEditLastControl = FALSE;
};

// A check box: 0 or 1 (2 for indeterminate).
void DDX_Check(CDataExchange* pDX, int id, int& value);
// A radio group starting at control id: the buttons of consecutive ids from
// it that share its exclusive group (QButtonGroup, or else parent widget);
// the next button of another group starts a new one. The index of the
// checked button, -1 for none; -1 (or an index past the group) checks none.
void DDX_Radio(CDataExchange* pDX, int id, int& value);
// A drop-down list's selected index, -1 for none.
void DDX_CBIndex(CDataExchange* pDX, int id, int& index);
// Edit controls: an unsigned number ("Please enter a positive integer." when
// the text, less blanks and tabs around it, is not one), a signed number
// ("Please enter an integer."), or the text.
void DDX_Text(CDataExchange* pDX, int id, UINT& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
// "Please enter an integer between <min> and <max>." with an exclamation
// icon when value lies outside.
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minValue, UINT maxValue);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue);

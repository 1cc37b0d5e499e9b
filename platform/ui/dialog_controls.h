// The controls of a dialog as the program drives them: finding one by id,
// enabling it, the text of an edit box, list boxes (a QListWidget of the
// template) and the notifications of buttons and list boxes bound to
// handlers, the one way a dialog or a property page binds them.
//
// As on the reference platform, only the user's actions notify: adding,
// deleting or selecting items through CListBox sends no LBN_SELCHANGE.
// A list box whose widget has the dynamic property "sorted" set to true
// keeps its items in LBS_SORT order: letter case ignored, ties in byte order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/wintypes.h"

class CWnd;
class QListWidget;
class QWidget;

constexpr UINT BN_CLICKED = 0;
constexpr UINT LBN_SELCHANGE = 1;
constexpr int LB_ERR = -1;

constexpr const char kListBoxSortedProperty[] = "sorted";
// The property that carries a template control's id.
constexpr const char kControlIdProperty[] = "id";

class CListBox {
 public:
  // Over the list box control `control` (null or not a list box: every call
  // fails with LB_ERR or 0).
  explicit CListBox(CWnd* control);

  int GetCount() const;
  int GetSelCount() const;
  // The indices of the selected items, in list order.
  std::vector<int> GetSelItems() const;
  // LB_ERR for an index outside the list.
  int GetText(int index, std::string& text) const;
  std::string GetText(int index) const;
  // The index the string went to (its sorted place in a sorted list box).
  int AddString(LPCSTR text);
  // The count left, LB_ERR for an index outside the list.
  int DeleteString(UINT index);
  void ResetContent();
  // index -1: every item.
  int SetSel(int index, BOOL select = TRUE);
  int GetSel(int index) const;

 private:
  QListWidget* m_pList = nullptr;
};

// The case-insensitive order of LBS_SORT: negative, zero or positive.
int CompareListBoxText(const std::string& a, const std::string& b);

// The control of `root`'s template whose id is `id`, or null.
QWidget* FindControl(QWidget* root, int id);
// Enables or disables the control `id` of `dialog`, if it has one.
void EnableControl(CWnd* dialog, int id, BOOL enable);
// A typed text without its leading and trailing blanks and tabs.
std::string Trimmed(const std::string& text);

// Calls `handler` on the UI thread each time the user clicks the button `id`
// of `dialog` (BN_CLICKED) or changes the selection of its list box `id`
// (LBN_SELCHANGE), while `dialog` lives. Bound where the dialog's or the
// page's controls have just been made (OnInitDialog).
void OnControlNotify(CWnd* dialog, int id, UINT code, std::function<void()> handler);

// The controls of a dialog as the program drives them: list boxes (a
// QListWidget of the template) and the notifications of buttons and list
// boxes bound to handlers.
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

constexpr UINT BN_CLICKED = 0;
constexpr UINT LBN_SELCHANGE = 1;
constexpr int LB_ERR = -1;

constexpr const char kListBoxSortedProperty[] = "sorted";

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

// Calls `handler` on the UI thread each time the user clicks the button `id`
// of `dialog` (BN_CLICKED) or changes the selection of its list box `id`
// (LBN_SELCHANGE). Bound while the dialog's controls exist (OnInitDialog).
void OnControlNotify(CWnd* dialog, int id, UINT code, std::function<void()> handler);

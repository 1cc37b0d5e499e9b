// List boxes over QListWidget and the notifications of dialog controls.
#include "platform/ui/dialog_controls.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QSignalBlocker>

#include "platform/ui/window.h"
#include "platform/ui/window_impl.h"

namespace {

bool IsSorted(const QListWidget* list) { return list->property(kListBoxSortedProperty).toBool(); }

}  // namespace

QWidget* FindControl(QWidget* root, int id) {
  if (!root) return nullptr;
  // The search covers every depth below root but not root itself; where two controls carry the
  // same id, the first that findChildren returns wins.
  for (QWidget* child : root->findChildren<QWidget*>()) {
    const QVariant value = child->property(kControlIdProperty);
    // A widget without the property yields an invalid value whose toInt is 0, so without the
    // isValid test a search for id 0 would match it.
    if (value.isValid() && value.toInt() == id) return child;
  }
  return nullptr;
}

void EnableControl(CWnd* dialog, int id, BOOL enable) {
  if (CWnd* control = dialog ? dialog->GetDlgItem(id) : nullptr) control->EnableWindow(enable);
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  // For " \ta b " first is 2 and the last kept character is at 4, so 4 - 2 + 1 = 3 characters
  // remain: "a b". Inner blanks stay.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int CompareListBoxText(const std::string& a, const std::string& b) {
  const int folded = QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
  if (folded != 0) return folded;
  // Gives texts that differ only in case a fixed order: "A" (65) goes before "a" (97). The result
  // is 0 only for identical strings.
  return a.compare(b);
}

// The list is borrowed, not owned, and the pointer is not cleared when the widget goes, so a
// CListBox must not be used after its control is destroyed.
CListBox::CListBox(CWnd* control) : m_pList(control ? qobject_cast<QListWidget*>(control->GetWidget()) : nullptr) {}

int CListBox::GetCount() const { return m_pList ? m_pList->count() : LB_ERR; }

int CListBox::GetSelCount() const { return m_pList ? static_cast<int>(GetSelItems().size()) : LB_ERR; }

std::vector<int> CListBox::GetSelItems() const {
  std::vector<int> items;
  if (!m_pList) return items;
  for (int i = 0; i < m_pList->count(); ++i) {
    if (m_pList->item(i)->isSelected()) items.push_back(i);
  }
  return items;
}

int CListBox::GetText(int index, std::string& text) const {
  // On LB_ERR text is left untouched, which is why the overload below returns an empty string for
  // a bad index.
  if (!m_pList || index < 0 || index >= m_pList->count()) return LB_ERR;
  text = m_pList->item(index)->text().toStdString();
  // The length counts UTF-8 bytes, not characters.
  return static_cast<int>(text.size());
}

std::string CListBox::GetText(int index) const {
  std::string text;
  GetText(index, text);
  return text;
}

int CListBox::AddString(LPCSTR text) {
  if (!m_pList || !text) return LB_ERR;
  // Holds back the list's signals until return, so handlers bound through OnControlNotify do not
  // run for the program's own change.
  const QSignalBlocker quiet(m_pList);
  int index = m_pList->count();
  if (IsSorted(m_pList)) {
    // The first item that sorts after the new one.
    int low = 0, high = m_pList->count();
    // A binary search, which relies on the items being in order already. Adding "b" to "a", "C":
    // middle 1 is greater, so high = 1; middle 0 is smaller, so low = 1, the index used. An equal
    // text goes after those present, because of <= 0.
    while (low < high) {
      const int middle = (low + high) / 2;
      if (CompareListBoxText(m_pList->item(middle)->text().toStdString(), text) <= 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    index = low;
  }
  m_pList->insertItem(index, QString::fromStdString(text));
  return index;
}

int CListBox::DeleteString(UINT index) {
  // The index is unsigned, so a -1 passed in becomes a huge value and is refused here.
  if (!m_pList || index >= static_cast<UINT>(m_pList->count())) return LB_ERR;
  const QSignalBlocker quiet(m_pList);
  // takeItem hands the item over to the caller, so it must be deleted here.
  delete m_pList->takeItem(static_cast<int>(index));
  return m_pList->count();
}

void CListBox::ResetContent() {
  if (!m_pList) return;
  const QSignalBlocker quiet(m_pList);
  m_pList->clear();
}

int CListBox::SetSel(int index, BOOL select) {
  // With -1 an empty list passes this test and the call returns 0, while index 0 fails there.
  if (!m_pList || index < -1 || index >= m_pList->count()) return LB_ERR;
  const QSignalBlocker quiet(m_pList);
  for (int i = 0; i < m_pList->count(); ++i) {
    if (index == -1 || i == index) m_pList->item(i)->setSelected(select != FALSE);
  }
  return 0;
}

int CListBox::GetSel(int index) const {
  if (!m_pList || index < 0 || index >= m_pList->count()) return LB_ERR;
  return m_pList->item(index)->isSelected() ? 1 : 0;
}

void OnControlNotify(CWnd* dialog, int id, UINT code, std::function<void()> handler) {
  QWidget* control = FindControl(dialog ? dialog->GetWidget() : nullptr, id);
  // A control was found only if dialog is not null, so the lines below may dereference it.
  if (!control || !handler) return;
  // The dialog's own event filter ends the binding with the dialog, even
  // where its controls outlive it.
  QObject* context = control;
  if (dialog->GetImpl() && dialog->GetImpl()->filter) context = dialog->GetImpl()->filter.get();
  // Both the control's class and the code must match; any other pair binds nothing and reports
  // nothing. A second call for the same control adds a handler, and both run.
  if (auto* button = qobject_cast<QAbstractButton*>(control); button && code == BN_CLICKED) {
    QObject::connect(button, &QAbstractButton::clicked, context, [handler] { handler(); });
  }
  if (auto* list = qobject_cast<QListWidget*>(control); list && code == LBN_SELCHANGE) {
    QObject::connect(list, &QListWidget::itemSelectionChanged, context, [handler] { handler(); });
  }
}

// Dialogs built from registered templates, their controls by id, and data
// exchange with the validation messages.
#include "platform/ui/dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/ui/dialog_controls.h"
#include "platform/ui/resources.h"
#include "platform/ui/winapp.h"
#include "platform/ui/window_impl.h"

namespace {

// The exchange ends here when a value is refused.
struct DataExchangeFailure {};

// An empty function means no hook. Being local, the static is ready whenever it is first asked
// for, even during another file's start-up.
std::function<void(CDialog*)>& ModalHook() {
  static std::function<void(CDialog*)> hook;
  return hook;
}

// The dialog window: its OK and Cancel (Enter, Escape, the close box) go to
// the dialog object, which decides whether it ends.
class TemplateDialog : public QDialog {
 public:
  TemplateDialog(CDialog* owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}
  void accept() override {
    if (m_owner) m_owner->OnOK();
  }
  void reject() override {
    if (m_owner) m_owner->OnCancel();
  }
  // Goes straight to QDialog::done, because accept and reject are overridden to ask the owner:
  // ending through them would lead back to OnOK or OnCancel and from there to EndDialog again.
  void Finish(int result) { QDialog::done(result); }
  // After this, accept and reject do nothing, so a widget that outlives the owner's interest in it
  // cannot call into the owner.
  void Forget() { m_owner = nullptr; }

 private:
  CDialog* m_owner;
};

// Decimal with an optional sign; a minus wraps as unsigned reading does.
bool ParseNumber(const std::string& text, bool allowSign, long long& value) {
  const std::string t = Trimmed(text);
  if (t.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (t[0] == '-' || t[0] == '+') {
    if (!allowSign && t[0] == '+') return false;
    negative = t[0] == '-';
    i = 1;
  }
  // A sign with no digit after it is not a number.
  if (i >= t.size()) return false;
  unsigned long long magnitude = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    magnitude = magnitude * 10 + static_cast<unsigned>(t[i] - '0');
    // Held at 4294967296, the value times ten plus a digit still fits in 64 bits, so text of any
    // length cannot overflow. "99999999999" comes out as 4294967296, which the callers can still
    // tell is too large.
    if (magnitude > 0xFFFFFFFFull) magnitude = 0x100000000ull;  // beyond any 32-bit value
  }
  value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return true;
}

// Qt keeps auto-exclusive buttons apart by button group, or else by parent.
bool SameRadioGroup(const QAbstractButton* first, const QAbstractButton* other) {
  // A button in a QButtonGroup never matches one without a group, even under the same parent.
  if (first->group() || other->group()) return first->group() == other->group();
  return first->parentWidget() == other->parentWidget();
}

}  // namespace

CDialog::CDialog(UINT idTemplate, CWnd* pParent) : m_nIDTemplate(idTemplate), m_pParentWnd(pParent) {}

CDialog::~CDialog() {
  // The cast gives null when there is no widget or when it is not a TemplateDialog, as when the
  // template was built into some other widget.
  if (auto* dialog = dynamic_cast<TemplateDialog*>(GetWidget())) dialog->Forget();
  m_controls.clear();
}

void CDialog::SetModalHook(std::function<void(CDialog*)> hook) { ModalHook() = std::move(hook); }

BOOL CDialog::CreateFromTemplate(QWidget* widget) {
  const DialogTemplateBuilder* builder = FindDialogTemplate(m_nIDTemplate);
  if (!builder || !widget) return FALSE;
  (*builder)(widget);
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  QWidget* parent = m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr;
  if (!parent && AfxGetApp() && AfxGetApp()->GetMainWnd()) parent = AfxGetApp()->GetMainWnd()->GetWidget();
  auto* dialog = new TemplateDialog(this, parent);
  // The template is built before the widget is attached, so on failure the widget can simply be
  // deleted and this object never refers to it.
  if (!CreateFromTemplate(dialog)) {
    delete dialog;
    return -1;
  }
  AttachWidget(dialog);
  // Qt drops a connection when its context object is destroyed, so the lambdas below, which
  // capture this, stop firing once the filter is gone.
  QObject* context = GetImpl()->filter.get();
  // Buttons with the standard ids end the dialog through OnOK and OnCancel.
  for (auto* button : dialog->findChildren<QAbstractButton*>()) {
    // A button without the property reads as 0, which is neither IDOK nor IDCANCEL.
    const int id = button->property(kControlIdProperty).toInt();
    if (id == IDOK) QObject::connect(button, &QAbstractButton::clicked, context, [this] { OnOK(); });
    if (id == IDCANCEL) QObject::connect(button, &QAbstractButton::clicked, context, [this] { OnCancel(); });
  }
  for (auto* box : dialog->findChildren<QDialogButtonBox*>()) {
    QObject::connect(box, &QDialogButtonBox::accepted, context, [this] { OnOK(); });
    QObject::connect(box, &QDialogButtonBox::rejected, context, [this] { OnCancel(); });
  }
  // Both are reset before OnInitDialog, which may call EndDialog. IDCANCEL remains the result if
  // the loop ends without EndDialog.
  m_nModalResult = IDCANCEL;
  m_bEnded = FALSE;
  OnInitDialog();  // may end the dialog already
  m_bInModal = TRUE;
  if (ModalHook()) {
    // The zero timer puts the hook off until events are processed, so it finds the dialog inside
    // exec() and can end it there. A direct call here would come before the loop.
    QTimer::singleShot(0, context, [this] { ModalHook()(this); });
  }
  // If OnInitDialog already ended the dialog, exec() would show it again and wait for a second
  // answer.
  if (!m_bEnded) dialog->exec();
  m_bInModal = FALSE;
  m_bEnded = FALSE;
  // The wrappers are attached to the dialog's child widgets, so they are dropped before the window
  // is destroyed.
  m_controls.clear();
  dialog->Forget();
  DestroyWindow();
  return m_nModalResult;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A refused value leaves the dialog open, with the control focused for correction.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

// No UpdateData here, so edits still in the controls do not reach the members.
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// The result and the flag are set before Finish. Before the loop has started, the flag is what
// makes DoModal skip exec().
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  m_bEnded = TRUE;
  if (auto* dialog = dynamic_cast<TemplateDialog*>(GetWidget())) dialog->Finish(result);
}

// DoDataExchange runs its DDX and DDV calls in order, and Fail leaves it by an exception caught
// here. Members exchanged before the refusal keep their new values: if the second of three fields
// fails, the first is already stored and the third is untouched.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  m_idFailedControl = 0;
  try {
    DoDataExchange(&exchange);
  } catch (const DataExchangeFailure&) {
    m_idFailedControl = exchange.m_idLastControl;
    return FALSE;
  }
  return TRUE;
}

CWnd* CDialog::GetDlgItem(int id) const {
  auto it = m_controls.find(id);
  // A cached wrapper is reused only while it still has a widget; otherwise the control is looked
  // up again and the entry replaced. The map owns the wrapper, so callers must not delete it or
  // keep it past the end of DoModal.
  if (it != m_controls.end() && it->second->GetWidget()) return it->second.get();
  QWidget* control = FindControl(GetWidget(), id);
  if (!control) return nullptr;
  auto window = std::make_unique<CWnd>();
  window->AttachWidget(control);
  CWnd* result = window.get();
  m_controls[id] = std::move(window);
  return result;
}

void CDialog::CheckDlgButton(int id, UINT check) {
  // A missing control, or one that is not a button, is silently ignored.
  if (auto* button = qobject_cast<QAbstractButton*>(FindControl(GetWidget(), id))) button->setChecked(check != 0);
}

UINT CDialog::IsDlgButtonChecked(int id) const {
  auto* button = qobject_cast<QAbstractButton*>(FindControl(GetWidget(), id));
  return button && button->isChecked() ? 1 : 0;
}

void CDialog::SetDlgItemText(int id, LPCSTR text) {
  if (CWnd* control = GetDlgItem(id)) control->SetWindowText(text);
}

std::string CDialog::GetDlgItemText(int id) const {
  CWnd* control = GetDlgItem(id);
  return control ? control->GetWindowText() : std::string();
}

void CDialog::PressButton(int id) {
  // Calls the handlers directly rather than clicking a widget, so it works even if the template
  // has no such button. Other ids do nothing.
  if (id == IDOK) OnOK();
  if (id == IDCANCEL) OnCancel();
}

// ---- Data exchange ------------------------------------------------------------------------

QWidget* CDataExchange::PrepareCtrl(int id) {
  // Recorded before the lookup, because Fail and UpdateData identify the refused control by this
  // id.
  m_idLastControl = id;
  m_bEditLastControl = FALSE;
  return FindControl(m_pDlgWnd ? m_pDlgWnd->GetWidget() : nullptr, id);
}

QWidget* CDataExchange::PrepareEditCtrl(int id) {
  QWidget* control = PrepareCtrl(id);
  // Set after PrepareCtrl, which clears it.
  m_bEditLastControl = TRUE;
  return control;
}

void CDataExchange::Fail() {
  if (QWidget* control = FindControl(m_pDlgWnd ? m_pDlgWnd->GetWidget() : nullptr, m_idLastControl)) {
    control->setFocus();
    // With the text selected, the user's next typing replaces the refused value.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
  }
  // Unwinds through DoDataExchange to the catch in UpdateData, skipping the remaining exchanges.
  // Call it only from within an exchange that UpdateData started.
  throw DataExchangeFailure{};
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  auto* button = qobject_cast<QAbstractButton*>(pDX->PrepareCtrl(id));
  if (!button) return;
  if (pDX->m_bSaveAndValidate) {
    auto* check = qobject_cast<QCheckBox*>(static_cast<QWidget*>(button));
    // The half-checked state is tested first, because isChecked() is also true for it.
    value = check && check->checkState() == Qt::PartiallyChecked ? 2 : (button->isChecked() ? 1 : 0);
  } else {
    button->setChecked(value != 0);
  }
}

void DDX_Radio(CDataExchange* pDX, int id, int& value) {
  QWidget* root = pDX->m_pDlgWnd ? pDX->m_pDlgWnd->GetWidget() : nullptr;
  pDX->PrepareCtrl(id);
  std::vector<QRadioButton*> group;
  // Ids are tried upward until one is missing, is not a radio button or belongs to another group.
  // With radio buttons at 100 to 102 and an edit control at 103, the group has three buttons. If
  // the first id is no radio button the group is empty: saving gives -1 and loading does nothing.
  for (int next = id;; ++next) {
    auto* radio = qobject_cast<QRadioButton*>(FindControl(root, next));
    if (!radio || (!group.empty() && !SameRadioGroup(group.front(), radio))) break;
    group.push_back(radio);
  }
  if (pDX->m_bSaveAndValidate) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      if (group[i]->isChecked()) value = static_cast<int>(i);
    }
    return;
  }
  // An index outside the group checks none of its buttons.
  for (size_t i = 0; i < group.size(); ++i) {
    const bool on = static_cast<int>(i) == value;
    const bool exclusive = group[i]->autoExclusive();
    // Qt will not uncheck the checked button of an auto-exclusive set, so exclusivity is lifted
    // for the change and then put back. Without this, a value of -1 would leave the old choice
    // checked.
    group[i]->setAutoExclusive(false);
    group[i]->setChecked(on);
    group[i]->setAutoExclusive(exclusive);
  }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
  auto* combo = qobject_cast<QComboBox*>(pDX->PrepareCtrl(id));
  if (!combo) return;
  if (pDX->m_bSaveAndValidate) {
    index = combo->currentIndex();
  } else {
    // An index outside the list clears the selection: with three items, 3 selects nothing, just
    // like -1.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
  }
}

void DDX_Text(CDataExchange* pDX, int id, UINT& value) {
  QWidget* control = pDX->PrepareEditCtrl(id);
  auto* edit = qobject_cast<QLineEdit*>(control);
  if (!edit) return;
  if (!pDX->m_bSaveAndValidate) {
    edit->setText(QString::number(value));
    return;
  }
  long long number = 0;
  if (!ParseNumber(edit->text().toStdString(), true, number)) {
    AfxMessageBox("Please enter a positive integer.", MB_OK);
    // Fail does not return, so the member keeps its old value.
    pDX->Fail();
  }
  // Too large a number is capped, and a negative one wraps: "5000000000" and "-1" both give
  // 4294967295.
  value = number > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<UINT>(number);
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
  auto* edit = qobject_cast<QLineEdit*>(pDX->PrepareEditCtrl(id));
  if (!edit) return;
  if (!pDX->m_bSaveAndValidate) {
    edit->setText(QString::number(value));
    return;
  }
  long long number = 0;
  // ParseNumber's cap lies above INT_MAX, so an overlong number is still refused here.
  // "3000000000" is refused too, though the unsigned form accepts it.
  if (!ParseNumber(edit->text().toStdString(), true, number) || number < INT_MIN || number > INT_MAX) {
    AfxMessageBox("Please enter an integer.", MB_OK);
    pDX->Fail();
  }
  value = static_cast<int>(number);
}

void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
  auto* edit = qobject_cast<QLineEdit*>(pDX->PrepareEditCtrl(id));
  if (!edit) return;
  if (pDX->m_bSaveAndValidate) {
    value = edit->text().toStdString();
  } else {
    edit->setText(QString::fromStdString(value));
  }
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minValue, UINT maxValue) {
  // Both bounds are allowed, and nothing is checked while loading the controls. Call this right
  // after the DDX_Text of the same control, since Fail focuses the last one prepared. With bounds
  // 1 and 10, an entry of 11 is refused, but the member already holds it.
  if (!pDX->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
  AfxMessageBox(
      "Please enter an integer between " + std::to_string(minValue) + " and " + std::to_string(maxValue) + ".",
      MB_OK | MB_ICONEXCLAMATION);
  pDX->Fail();
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue) {
  // Follows the same rules as the unsigned check, with negative bounds possible.
  if (!pDX->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
  AfxMessageBox(
      "Please enter an integer between " + std::to_string(minValue) + " and " + std::to_string(maxValue) + ".",
      MB_OK | MB_ICONEXCLAMATION);
  pDX->Fail();
}

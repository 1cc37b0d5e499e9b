// The modal property sheet and its pages, made when they first come on top.
#include "platform/ui/property_sheet.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/resources.h"
#include "platform/ui/winapp.h"
#include "platform/ui/window_impl.h"

namespace {

std::function<void(CPropertySheet*)>& SheetHook() {
  static std::function<void(CPropertySheet*)> hook;
  return hook;
}

class SheetDialog : public QDialog {
 public:
  SheetDialog(CPropertySheet* owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}
  void accept() override {
    if (m_owner) m_owner->PressOK();
  }
  void reject() override {
    if (m_owner) m_owner->PressCancel();
  }
  void Finish(int result) { QDialog::done(result); }
  void Forget() { m_owner = nullptr; }
  QTabWidget* tabs = nullptr;
  bool switching = false;  // a refused tab change is being undone
  int shown = -1;          // the page on top

 private:
  CPropertySheet* m_owner;
};

}  // namespace

CPropertyPage::CPropertyPage(UINT idTemplate, UINT idCaption) : CDialog(idTemplate), m_nIDCaption(idCaption) {}

CPropertyPage::~CPropertyPage() = default;

std::string CPropertyPage::GetCaption() const {
  std::string caption;
  if (m_nIDCaption && LoadString(m_nIDCaption, caption)) return caption;
  if (QWidget* widget = GetWidget()) return widget->windowTitle().toStdString();
  // The template's own title, from a copy that is thrown away.
  QWidget probe;
  if (const DialogTemplateBuilder* builder = FindDialogTemplate(m_nIDTemplate)) (*builder)(&probe);
  return probe.windowTitle().toStdString();
}

BOOL CPropertyPage::OnSetActive() {
  if (!m_bCreated && m_pSheet) {
    auto* sheet = dynamic_cast<SheetDialog*>(m_pSheet->GetWidget());
    const int index = [&] {
      for (int i = 0; i < m_pSheet->GetPageCount(); ++i) {
        if (m_pSheet->GetPage(i) == this) return i;
      }
      return -1;
    }();
    QWidget* holder = sheet && index >= 0 ? sheet->tabs->widget(index) : nullptr;
    if (!holder || !CreateFromTemplate(holder)) return FALSE;
    // Widgets laid into a shown tab would appear only on the next turn of
    // the event loop; the page must be usable (focus, checks) at once.
    if (holder->isVisible()) {
      for (QWidget* child : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!(child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide))) child->show();
      }
    }
    AttachWidget(holder);
    ConnectClickHandlers();
    m_bCreated = TRUE;
    OnInitDialog();
  }
  return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

void CPropertyPage::FocusFailedControl() {
  CWnd* control = m_idFailedControl ? GetDlgItem(m_idFailedControl) : nullptr;
  if (!control) return;
  control->SetFocus();
  if (auto* edit = qobject_cast<QLineEdit*>(control->GetWidget())) edit->selectAll();
}

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* pParentWnd, UINT selectPage)
    : m_strCaption(caption ? caption : ""), m_nSelectPage(selectPage) {
  (void)pParentWnd;
}

CPropertySheet::~CPropertySheet() {
  if (auto* sheet = dynamic_cast<SheetDialog*>(GetWidget())) sheet->Forget();
}

void CPropertySheet::SetModalHook(std::function<void(CPropertySheet*)> hook) { SheetHook() = std::move(hook); }

void CPropertySheet::AddPage(CPropertyPage* pPage) {
  if (!pPage) return;
  pPage->m_pSheet = this;
  m_pages.push_back(pPage);
}

CPropertyPage* CPropertySheet::GetActivePage() const {
  return m_nActive >= 0 && m_nActive < GetPageCount() ? m_pages[static_cast<size_t>(m_nActive)] : nullptr;
}

BOOL CPropertySheet::SetActivePage(int index) {
  auto* sheet = dynamic_cast<SheetDialog*>(GetWidget());
  if (!sheet || index < 0 || index >= GetPageCount()) return FALSE;
  if (index == m_nActive) return TRUE;
  // The page on top must let go first (its values are checked).
  if (CPropertyPage* current = GetActivePage(); current && !current->OnKillActive()) {
    sheet->switching = true;
    sheet->tabs->setCurrentIndex(m_nActive);
    sheet->switching = false;
    // The refused control was focused while its page was hidden behind the
    // new tab; focus it again now that its page is back on top.
    current->FocusFailedControl();
    return FALSE;
  }
  m_nActive = index;
  sheet->switching = true;
  sheet->tabs->setCurrentIndex(index);
  sheet->switching = false;
  m_pages[static_cast<size_t>(index)]->OnSetActive();
  return TRUE;
}

BOOL CPropertySheet::PressOK() {
  auto* sheet = dynamic_cast<SheetDialog*>(GetWidget());
  if (!sheet) return FALSE;
  if (CPropertyPage* current = GetActivePage(); current && !current->OnKillActive()) return FALSE;
  for (CPropertyPage* page : m_pages) {
    if (page->IsCreated()) page->OnOK();
  }
  m_nResult = IDOK;
  sheet->Finish(IDOK);
  return TRUE;
}

void CPropertySheet::PressCancel() {
  for (CPropertyPage* page : m_pages) {
    if (page->IsCreated()) page->OnCancel();
  }
  m_nResult = IDCANCEL;
  if (auto* sheet = dynamic_cast<SheetDialog*>(GetWidget())) sheet->Finish(IDCANCEL);
}

INT_PTR CPropertySheet::DoModal() {
  QWidget* parent = AfxGetApp() && AfxGetApp()->GetMainWnd() ? AfxGetApp()->GetMainWnd()->GetWidget() : nullptr;
  auto* sheet = new SheetDialog(this, parent);
  sheet->setWindowTitle(QString::fromStdString(m_strCaption));
  auto* layout = new QVBoxLayout(sheet);
  sheet->tabs = new QTabWidget(sheet);
  layout->addWidget(sheet->tabs);
  auto* buttons = new QDialogButtonBox(sheet);
  buttons->addButton(QDialogButtonBox::Ok)->setText("OK");
  buttons->addButton(QDialogButtonBox::Cancel)->setText("Cancel");
  QPushButton* apply = buttons->addButton(QDialogButtonBox::Apply);
  apply->setText("&Apply");
  apply->setEnabled(false);  // no page reports a change
  buttons->addButton(QDialogButtonBox::Help)->setText("&Help");
  layout->addWidget(buttons);
  for (CPropertyPage* page : m_pages) {
    sheet->tabs->addTab(new QWidget, QString::fromStdString(page->GetCaption()));
  }
  AttachWidget(sheet);
  // Context: the window's filter, which goes with this object (the widgets
  // are deleted later and still signal while they go).
  QObject* context = GetImpl()->filter.get();
  QObject::connect(buttons, &QDialogButtonBox::accepted, context, [this] { PressOK(); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, context, [this] { PressCancel(); });
  QObject::connect(sheet->tabs, &QTabWidget::currentChanged, context, [this, sheet](int index) {
    if (sheet->switching) return;
    // The tab has switched already: back to the page on top before anything
    // paints, so that a refusal's box stands over the page that refused.
    sheet->switching = true;
    sheet->tabs->setCurrentIndex(m_nActive);
    sheet->switching = false;
    SetActivePage(index);
  });
  m_nResult = IDCANCEL;
  m_nActive = -1;
  const int first = m_nSelectPage < m_pages.size() ? static_cast<int>(m_nSelectPage) : 0;
  if (!m_pages.empty()) {
    m_nActive = first;
    sheet->switching = true;
    sheet->tabs->setCurrentIndex(first);
    sheet->switching = false;
    m_pages[static_cast<size_t>(first)]->OnSetActive();
  }
  if (SheetHook()) QTimer::singleShot(0, context, [this] { SheetHook()(this); });
  sheet->exec();
  sheet->Forget();
  // The pages' windows go with the sheet; the page objects stay the caller's.
  for (CPropertyPage* page : m_pages) {
    if (page->IsCreated()) page->DestroyWindow();
    page->m_bCreated = FALSE;
  }
  DestroyWindow();
  return m_nResult;
}

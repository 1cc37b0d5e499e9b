// The MDI main frame (QMainWindow around a QMdiArea) and its child frames
// (QMdiSubWindow), their activation, the active-child route and titles.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/frame_impl.h"
#include "platform/ui/resources.h"
#include "platform/ui/view.h"
#include "platform/ui/winapp.h"

using namespace ui_internal;

namespace {
constexpr UINT kWindowNew = 57648;
constexpr UINT kWindowArrange = 57649;
constexpr int kCaptionButtons = 4;  // the icon, minimize, maximize, close: each a caption high
}  // namespace

CMDIFrameWnd::CMDIFrameWnd() {
  AddCommandHandler(kWindowNew, [this] { OnWindowNew(); });
  AddCommandHandler(kWindowArrange, [this] { MDIIconArrange(); });
}

CMDIFrameWnd::~CMDIFrameWnd() = default;

BOOL CMDIFrameWnd::LoadFrame(UINT idResource, DWORD defaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  // The MDI area exists before OnCreate runs, as the client window does on
  // the reference platform.
  m_nIDHelp = idResource;
  auto* area = new QMdiArea;
  area->setFrameShape(QFrame::NoFrame);
  // A window that goes hands the activation back to the one active before it.
  area->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  area->setBackground(QBrush(QColor(128, 128, 128)));
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pFrame->mdiArea = area;
  // LoadFrame of the base makes the window; the area becomes its centre.
  const BOOL made = [&] {
    auto* main = new QMainWindow;
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    PlaceNewTopLevel(main);
    main->setCentralWidget(area);
    m_pFrame->main = main;
    LoadString(idResource, m_strTitle);
    main->setWindowTitle(QString::fromStdString(m_strTitle));
    if (const std::string icon = FindIconPath(idResource); !icon.empty()) {
      main->setWindowIcon(QIcon(QString::fromStdString(icon)));
    }
    GetImpl()->clientArea = [main] {
      const int top = main->menuWidget() && main->menuWidget()->isVisible() ? main->menuWidget()->height() : 0;
      return QRect(0, top, main->width(), std::max(0, main->height() - top));
    };
    AttachWidget(main);
    // Context: the window's own filter, which goes with the window object.
    QObject::connect(area, &QMdiArea::subWindowActivated, GetImpl()->filter.get(), [this](QMdiSubWindow* sub) {
      CMDIChildWnd* child = sub ? dynamic_cast<CMDIChildWnd*>(WindowOfWidget(sub)) : nullptr;
      // The area forgets its active child when the main window loses the
      // focus; the frame keeps it, as the reference platform does.
      if (!child && m_pFrame->mdiArea && !m_pFrame->mdiArea->subWindowList().isEmpty()) return;
      if (child || !sub) OnActiveChildChanged(child);
    });
    BuildMenuBar(this, idResource);
    InstallAccelerators(this, idResource);
    CREATESTRUCT cs;
    cs.lpCreateParams = pContext;
    cs.style = defaultStyle;
    (void)pParentWnd;
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
      m_pFrame->createFailed = true;
      DestroyWindow();
      return FALSE;
    }
    return TRUE;
  }();
  if (made) OnUpdateFrameTitle(TRUE);
  return made;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
  CMDIChildWnd* child = m_pFrame->activeChild;
  if (maximized) *maximized = child && child->IsZoomed() ? TRUE : FALSE;
  return child;
}

void CMDIFrameWnd::MDIActivate(CWnd* pChild) {
  auto* sub = pChild ? qobject_cast<QMdiSubWindow*>(pChild->GetWidget()) : nullptr;
  if (sub && m_pFrame->mdiArea) {
    if (sub->isHidden()) sub->show();
    m_pFrame->mdiArea->setActiveSubWindow(sub);
    // Also when the main window is not the active window (the area then
    // reports nothing).
    if (m_pFrame->activeChild != pChild) OnActiveChildChanged(dynamic_cast<CMDIChildWnd*>(pChild));
  }
}

void CMDIFrameWnd::MDIIconArrange() {
  QMdiArea* area = m_pFrame->mdiArea;
  if (!area) return;
  // Minimized children line up along the bottom of the area.
  int x = 0;
  for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
    if (!sub->isMinimized()) continue;
    const QSize size = sub->size();
    sub->move(x, area->viewport()->height() - size.height());
    x += size.width();
  }
}

void CMDIFrameWnd::MDICascade() {
  if (m_pFrame->mdiArea) m_pFrame->mdiArea->cascadeSubWindows();
}

void CMDIFrameWnd::MDITile() {
  if (m_pFrame->mdiArea) m_pFrame->mdiArea->tileSubWindows();
}

void CMDIFrameWnd::MDINext() {
  if (m_pFrame->mdiArea) m_pFrame->mdiArea->activateNextSubWindow();
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd* child = MDIGetActive();
  return child ? static_cast<CFrameWnd*>(child) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
  CMDIChildWnd* child = MDIGetActive();
  return child ? child->GetActiveDocument() : nullptr;
}

void CMDIFrameWnd::RecalcLayout(BOOL notify) { CFrameWnd::RecalcLayout(notify); }

void CMDIFrameWnd::GetCommandRoute(std::vector<CCmdTarget*>& route) {
  if (CMDIChildWnd* child = MDIGetActive()) child->GetCommandRoute(route);
  route.push_back(this);
  if (CWinApp* app = AfxGetApp()) route.push_back(app);
}

// While the active child is maximized its caption is gone, and the main
// title carries the child's own title in brackets instead of the document's.
// The area's own maximizing appends a bracketed title to whatever the main
// title is, and leaves a title alone that holds it already.
void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CMDIChildWnd* child = MDIGetActive();
  QWidget* main = GetWidget();
  QWidget* sub = child ? child->GetWidget() : nullptr;
  if (!addToTitle || !main || !sub || !sub->isMaximized() || sub->windowTitle().isEmpty()) {
    CFrameWnd::OnUpdateFrameTitle(addToTitle);
    return;
  }
  main->setWindowTitle(QString::fromStdString(m_strTitle) + " - [" + sub->windowTitle() + "]");
}

QWidget* CMDIFrameWnd::GetMDIClientWidget() const {
  return m_pFrame->mdiArea ? m_pFrame->mdiArea->viewport() : nullptr;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const { return m_pFrame->children; }

void CMDIFrameWnd::OnActiveChildChanged(CMDIChildWnd* pActive) {
  CMDIChildWnd* old = m_pFrame->activeChild;
  if (old == pActive) return;
  m_pFrame->activeChild = pActive;
  CView* oldView = old ? old->GetActiveView() : nullptr;
  CView* newView = pActive ? pActive->GetActiveView() : nullptr;
  if (oldView) oldView->OnActivateView(FALSE, newView, oldView);
  // The old view may have closed its own window meanwhile.
  if (m_pFrame->activeChild != pActive) return;
  if (newView) newView->OnActivateView(TRUE, newView, oldView);
  UpdateMenuForActiveChild();
  OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::UpdateMenuForActiveChild() {
  CMDIChildWnd* child = m_pFrame->activeChild;
  const UINT id = child && child->GetMenuResourceId() ? child->GetMenuResourceId() : m_nIDHelp;
  BuildMenuBar(this, id);
}

void CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd* active = MDIGetActive();
  CDocument* doc = active ? active->GetActiveDocument() : nullptr;
  CDocTemplate* docTemplate = doc ? doc->GetDocTemplate() : nullptr;
  if (!docTemplate) return;
  CFrameWnd* frame = docTemplate->CreateNewFrame(doc, active);
  if (!frame) return;
  docTemplate->InitialUpdateFrame(frame, doc, TRUE);
}

// ---- Child frames ------------------------------------------------------------------------

CMDIChildWnd::CMDIChildWnd() = default;
CMDIChildWnd::~CMDIChildWnd() {
  if (CMDIFrameWnd* main = m_pMDIFrame; main && IsWindow(main->m_hWnd)) {
    auto& children = main->GetFrameImpl()->children;
    children.erase(std::remove(children.begin(), children.end(), this), children.end());
    if (main->GetFrameImpl()->activeChild == this) main->GetFrameImpl()->activeChild = nullptr;
  }
}

void CMDIChildWnd::OnDestroy() {
  CMDIFrameWnd* main = m_pMDIFrame;
  if (!main || !IsWindow(main->m_hWnd)) return;
  auto* impl = main->GetFrameImpl();
  auto& children = impl->children;
  children.erase(std::remove(children.begin(), children.end(), this), children.end());
  if (impl->activeChild != this) return;
  // The most recently made child that is still there becomes active.
  CMDIChildWnd* next = children.empty() ? nullptr : children.back();
  if (next) {
    main->MDIActivate(next);
  } else {
    main->OnActiveChildChanged(nullptr);
  }
}

BOOL CMDIChildWnd::LoadFrame(UINT idResource, DWORD defaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  CMDIFrameWnd* main = dynamic_cast<CMDIFrameWnd*>(pParentWnd);
  if (!main && AfxGetApp()) main = dynamic_cast<CMDIFrameWnd*>(AfxGetApp()->GetMainWnd());
  if (!main || !main->GetFrameImpl()->mdiArea) {
    PostNcDestroy();  // a child frame that cannot be made goes, as after a failed creation
    return FALSE;
  }
  m_nIDHelp = idResource;
  m_nMenuId = FindMenu(idResource) ? idResource : 0;
  QMdiArea* area = main->GetFrameImpl()->mdiArea;
  auto* sub = new QMdiSubWindow;
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  if (const std::string icon = FindIconPath(idResource); !icon.empty())
    sub->setWindowIcon(QIcon(QString::fromStdString(icon)));
  area->addSubWindow(sub);
  sub->hide();
  // Never smaller than the caption needs: a tiny picture's frame would have
  // no room for the caption's icon and buttons.
  const int caption = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
  const QMargins margins = sub->contentsMargins();
  const double ratio = sub->devicePixelRatioF();
  sub->setMinimumSize(
      std::max(static_cast<int>(GetSystemMetrics(SM_CXMINTRACK) / ratio),
               margins.left() + margins.right() + kCaptionButtons * caption),
      std::max(static_cast<int>(GetSystemMetrics(SM_CYMINTRACK) / ratio), margins.top() + margins.bottom()));
  m_pFrame->sub = sub;
  // The client area is the view's.
  GetImpl()->clientArea = [sub] { return sub->widget() ? sub->widget()->geometry() : sub->contentsRect(); };
  AttachWidget(sub);
  // Queued: the area makes its own title for the new state (and puts back
  // the one from before maximizing) after it has told the change.
  QObject::connect(
      sub, &QMdiSubWindow::windowStateChanged, GetImpl()->filter.get(),
      [this] {
        if (CMDIFrameWnd* frame = GetMDIFrame(); frame && frame->MDIGetActive() == this)
          frame->OnUpdateFrameTitle(TRUE);
      },
      Qt::QueuedConnection);
  m_pMDIFrame = main;
  main->GetFrameImpl()->children.push_back(this);
  CREATESTRUCT cs;
  cs.lpCreateParams = pContext;
  cs.style = defaultStyle;
  if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow();  // a child frame goes with its window
    return FALSE;
  }
  // A first size like the reference platform's default: most of the area,
  // cascaded one title bar down and right from the previous child, back to
  // the corner where it would leave the area. (The area's own placement ran
  // for the size before, and may put it at the very bottom.)
  const QSize room = area->viewport()->size();
  const QSize size(std::max(200, room.width() * 3 / 4), std::max(150, room.height() * 3 / 4));
  sub->resize(size);
  const int step = std::max(1, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub));
  const int places = std::max(1, std::min(room.width() - size.width(), room.height() - size.height()) / step + 1);
  const int n = static_cast<int>(main->GetFrameImpl()->children.size()) - 1;
  sub->move(n % places * step, n % places * step);
  return TRUE;
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const { return m_pMDIFrame; }

CSize CMDIChildWnd::GetMinTrackSize() const {
  QWidget* sub = m_pFrame->sub;
  if (!sub) return CSize(0, 0);
  const double ratio = GetImpl()->Ratio();
  return CSize(static_cast<int>(std::lround(sub->minimumWidth() * ratio)),
               static_cast<int>(std::lround(sub->minimumHeight() * ratio)));
}

void CMDIChildWnd::MDIActivate() {
  if (CMDIFrameWnd* main = GetMDIFrame()) main->MDIActivate(this);
}

void CMDIChildWnd::MDIDestroy() { DestroyWindow(); }
void CMDIChildWnd::MDIMaximize() { ShowWindow(SW_SHOWMAXIMIZED); }
void CMDIChildWnd::MDIRestore() { ShowWindow(SW_SHOWNORMAL); }

void CMDIChildWnd::CalcWindowRect(LPRECT clientRect, UINT adjustType) {
  (void)adjustType;
  QMdiSubWindow* sub = m_pFrame->sub;
  if (!clientRect || !sub) return;
  sub->ensurePolished();
  const QMargins margins = sub->contentsMargins();
  const double ratio = GetImpl()->Ratio();
  const auto device = [ratio](int v) { return static_cast<LONG>(std::lround(v * ratio)); };
  clientRect->left -= device(margins.left());
  clientRect->top -= device(margins.top());
  clientRect->right += device(margins.right());
  clientRect->bottom += device(margins.bottom());
}

void CMDIChildWnd::RecalcLayout(BOOL notify) {
  (void)notify;
  if (QMdiSubWindow* sub = m_pFrame->sub) {
    if (QLayout* layout = sub->layout()) layout->activate();
  }
}

void CMDIChildWnd::ActivateFrame(int cmdShow) {
  QMdiSubWindow* sub = m_pFrame->sub;
  if (!sub) return;
  if (cmdShow == -1) cmdShow = SW_SHOW;
  ShowWindow(cmdShow);
  MDIActivate();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  QMdiSubWindow* sub = m_pFrame->sub;
  CDocument* doc = GetActiveDocument();
  if (!sub) return;
  std::string title = doc ? doc->GetTitle() : m_strTitle;
  // Appended piece by piece: GCC 12 takes ":" + a temporary string for an
  // overlapping copy (-Wrestrict) when optimising.
  if (addToTitle && m_nWindow > 0) title.append(1, ':').append(std::to_string(m_nWindow));
  sub->setWindowTitle(QString::fromStdString(title));
  if (CMDIFrameWnd* main = GetMDIFrame(); main && main->MDIGetActive() == this) main->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnClose() {
  // The last window of a document closes the document (and with it this).
  CDocument* doc = GetActiveDocument();
  if (doc && doc->GetViews().size() <= 1) {
    if (!doc->SaveModified()) return;
    doc->OnCloseDocument();
    return;
  }
  DestroyWindow();
}

void CMDIChildWnd::GetCommandRoute(std::vector<CCmdTarget*>& route) {
  if (CView* view = GetActiveView()) {
    route.push_back(view);
    if (CDocument* doc = view->GetDocument()) route.push_back(doc);
  }
  route.push_back(this);
}

void CMDIFrameWnd::SelectWindowDialog() {
  const std::vector<CMDIChildWnd*> children = GetChildFrames();
  if (children.empty()) return;
  QDialog dialog(GetWidget());
  dialog.setWindowTitle("Select Window");
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel("Select &Window:", &dialog);
  auto* list = new QListWidget(&dialog);
  label->setBuddy(list);
  std::vector<HWND> handles;
  for (CMDIChildWnd* child : children) {
    list->addItem(child->GetWidget() ? child->GetWidget()->windowTitle() : QString());
    handles.push_back(child->m_hWnd);
    if (child == MDIGetActive()) list->setCurrentRow(list->count() - 1);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(label);
  layout->addWidget(list);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  const HWND self = m_hWnd;
  if (dialog.exec() != QDialog::Accepted || !IsWindow(self)) return;
  const int row = list->currentRow();
  // The dialog's loop may have closed windows: only a live one is activated.
  if (row < 0 || static_cast<size_t>(row) >= handles.size()) return;
  if (CWnd* window = CWnd::FromHandle(handles[static_cast<size_t>(row)])) MDIActivate(window);
}

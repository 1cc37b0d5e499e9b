// CFrameWnd: creation from a resource, the command route and its update,
// bars and their saved state, titles and the base close and drop handling.
#include <QApplication>
#include <QIcon>
#include <QLayout>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include "platform/ui/control_bars.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/drop.h"
#include "platform/ui/frame_impl.h"
#include "platform/ui/resources.h"
#include "platform/ui/view.h"
#include "platform/ui/winapp.h"

using namespace ui_internal;

namespace {
// Builds a frame on a QMainWindow and lets WM_CREATE lead through OnCreate and OnCreateClient to
// the view. Commands follow the route from GetCommandRoute: UpdateCommand works out whether one is
// enabled, ExecuteCommand sends it on if so, and OnCmdMsg offers it to the targets in order. Bars
// are found by id in the list that FrameImpl holds without owning them, and their state is saved
// under the same ids. The frame deletes itself in PostNcDestroy, so it must be created with new.
constexpr UINT kViewToolbar = 59392;
constexpr UINT kViewStatusBar = 59393;
constexpr UINT kIdleMessage = 57345;

// What a menu item or button looks like to update handlers while the route
// runs; the caller copies the result to the Qt item.
class RouteCmdUI : public CCmdUI {};
}  // namespace

CStatusBar* CFrameWnd::FrameImpl::StatusBar() const {
  for (CControlBar* bar : bars) {
    if (auto* status = dynamic_cast<CStatusBar*>(bar)) return status;
  }
  return nullptr;
}

void ui_internal::PlaceNewTopLevel(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // On a free area of 1920 by 1080 at the origin this gives 1440 by 810, placed at (120, 67) by
  // integer division.
  window->resize(area.width() * 3 / 4, area.height() * 3 / 4);
  window->move(area.left() + area.width() / 16, area.top() + area.height() / 16);
}

std::string ui_internal::IdleText() {
  std::string text;
  return LoadString(kIdleMessage, text) ? text : std::string("Ready");
}

namespace {

// The bar of this id on the frame or, for a child frame that has none (an
// MDI child comes first on the route), on the frames above it.
CControlBar* BarOnRoute(const CFrameWnd* frame, UINT id) {
  for (const CFrameWnd* up = frame; up; up = up->GetParentFrame()) {
    if (CControlBar* bar = up->GetControlBar(id)) return bar;
  }
  return nullptr;
}

void ToggleBar(const CFrameWnd* frame, UINT id) {
  CControlBar* bar = BarOnRoute(frame, id);
  // The bar may belong to a frame further up, so its own docking frame is asked to show it, not
  // the frame that received the command.
  if (bar && bar->GetDockingFrame())
    bar->GetDockingFrame()->ShowControlBar(bar, bar->IsVisible() ? FALSE : TRUE, FALSE);
}

}  // namespace

CFrameWnd::CFrameWnd() : m_pFrame(std::make_unique<FrameImpl>()) {
  AddCommandHandler(kViewToolbar, [this] { ToggleBar(this, kViewToolbar); });
  AddCommandHandler(kViewStatusBar, [this] { ToggleBar(this, kViewStatusBar); });
  // One handler serves both bars, since the id comes from the CCmdUI. A bar missing from the whole
  // route disables the item and leaves it unchecked.
  auto barCheck = [this](CCmdUI* ui) {
    CControlBar* bar = BarOnRoute(this, ui->m_nID);
    ui->Enable(bar != nullptr);
    ui->SetCheck(bar && bar->IsVisible() ? 1 : 0);
  };
  AddUpdateHandler(kViewToolbar, barCheck);
  AddUpdateHandler(kViewStatusBar, barCheck);
}

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT idResource, DWORD defaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  (void)pParentWnd;
  m_nIDHelp = idResource;
  auto* main = new QMainWindow;
  main->setAttribute(Qt::WA_DeleteOnClose, false);
  PlaceNewTopLevel(main);
  // BuildMenuBar and InstallAccelerators return at once without this pointer, so it is set before
  // they are called.
  m_pFrame->main = main;
  LoadString(idResource, m_strTitle);
  main->setWindowTitle(QString::fromStdString(m_strTitle));
  if (const std::string icon = FindIconPath(idResource); !icon.empty())
    main->setWindowIcon(QIcon(QString::fromStdString(icon)));
  // The client area is what lies below the menu bar.
  GetImpl()->clientArea = [main] {
    const int top = main->menuWidget() && main->menuWidget()->isVisible() ? main->menuWidget()->height() : 0;
    return QRect(0, top, main->width(), std::max(0, main->height() - top));
  };
  // Comes before the menu and the accelerators, whose handlers copy the frame's m_hWnd while they
  // are being built.
  AttachWidget(main);
  BuildMenuBar(this, idResource);
  InstallAccelerators(this, idResource);
  CREATESTRUCT cs;
  // Travels as an untyped pointer through WM_CREATE, and OnCreate casts it back to CCreateContext.
  // It must have exactly that type or be null.
  cs.lpCreateParams = pContext;
  cs.style = defaultStyle;
  if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    // Not created: the frame object stays the caller's.
    m_pFrame->createFailed = true;
    // The flag set just above has to be in place by now, because PostNcDestroy reads it to decide
    // whether to delete the object.
    DestroyWindow();
    return FALSE;
  }
  OnUpdateFrameTitle(TRUE);
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT createStruct) {
  auto* context = createStruct ? static_cast<CCreateContext*>(createStruct->lpCreateParams) : nullptr;
  return OnCreateClient(createStruct, context) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  // Without a context or a view class the frame is created with no view, which counts as success;
  // a view that was asked for and fails makes OnCreate return -1.
  if (pContext && pContext->m_pNewViewClass) return CreateView(pContext) != nullptr ? TRUE : FALSE;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT id) {
  (void)id;
  if (!pContext || !pContext->m_pNewViewClass) return nullptr;
  CObject* object = pContext->m_pNewViewClass->CreateObject();
  // The runtime class may create any CObject. One that is not a CView is deleted here, so the
  // caller gets a view or null.
  auto* view = dynamic_cast<CView*>(object);
  if (!view) {
    delete object;
    return nullptr;
  }
  if (!view->CreateInFrame(this, pContext)) {
    delete view;
    return nullptr;
  }
  // Just the first view becomes active on creation. The pointer is set directly, without
  // OnActivateView.
  if (!m_pViewActive) m_pViewActive = view;
  return view;
}

void CFrameWnd::RecalcLayout(BOOL notify) {
  (void)notify;
  if (QWidget* widget = GetWidget()) {
    // Applies a pending layout now instead of waiting for Qt to do it from the event loop.
    if (QLayout* layout = widget->layout()) layout->activate();
  }
}

// Grows a client rectangle to the window rectangle around it. At ratio 1.5, with a title bar of 30
// and a menu bar of 20, the top moves up by (30 + 20) * 1.5 = 75 device pixels.
void CFrameWnd::CalcWindowRect(LPRECT clientRect, UINT adjustType) {
  (void)adjustType;
  QWidget* widget = GetWidget();
  if (!clientRect || !widget) return;
  const double ratio = GetImpl()->Ratio();
  // The decoration around the widget, and the menu bar above the client area.
  const QRect frame = widget->frameGeometry(), inner = widget->geometry();
  const QRect area = GetImpl()->clientArea ? GetImpl()->clientArea() : widget->rect();
  const auto device = [ratio](int v) { return static_cast<LONG>(std::lround(v * ratio)); };
  clientRect->left -= device(inner.left() - frame.left() + area.left());
  clientRect->top -= device(inner.top() - frame.top() + area.top());
  // QRect::right() is the last column inside, hence the - 1: a client area 800 wide in a widget
  // 800 wide ends at 799, and 800 - 799 - 1 adds nothing.
  clientRect->right += device(frame.right() - inner.right() + (widget->width() - area.right() - 1));
  clientRect->bottom += device(frame.bottom() - inner.bottom() + (widget->height() - area.bottom() - 1));
}

void CFrameWnd::SetActiveView(CView* pView, BOOL notify) {
  CView* old = m_pViewActive;
  if (old == pView) return;
  // Switched before the callbacks, so during both of them the frame already holds the new view.
  // The old view is told first, then the new one.
  m_pViewActive = pView;
  if (!notify) return;
  if (old) old->OnActivateView(FALSE, pView, old);
  if (pView) pView->OnActivateView(TRUE, pView, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
  CView* view = GetActiveView();
  return view ? view->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL makeVisible) {
  (void)pDoc;
  // The view gets its first update before the frame is shown. Just the active view is updated
  // here.
  if (CView* view = GetActiveView()) view->OnInitialUpdate();
  OnUpdateFrameTitle(TRUE);
  if (makeVisible && m_hWnd) ActivateFrame();
}

void CFrameWnd::ActivateFrame(int cmdShow) {
  ShowWindow(cmdShow == -1 ? SW_SHOW : cmdShow);
  BringWindowToTop();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  QWidget* widget = GetWidget();
  if (!widget) return;
  std::string title = m_strTitle;
  if (addToTitle) {
    // With the title "App" and a document "report.txt" the window shows "App - report.txt"; an
    // untitled document adds nothing.
    if (CDocument* doc = GetActiveDocument(); doc && !doc->GetTitle().empty()) title += " - " + doc->GetTitle();
  }
  widget->setWindowTitle(QString::fromStdString(title));
}

// ---- Bars ---------------------------------------------------------------------------

void CFrameWnd::EnableDocking(DWORD dockStyle) {
  QMainWindow* main = m_pFrame->main;
  if (!main) return;
  // The style is not used here; DockControlBar takes each bar's side from the bar's own style.
  main->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  (void)dockStyle;
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT dockBarId, LPCRECT rect) {
  (void)dockBarId, (void)rect;
  QMainWindow* main = m_pFrame->main;
  auto* toolbar = pBar ? qobject_cast<QToolBar*>(pBar->GetWidget()) : nullptr;
  if (!main || !toolbar) return;
  Qt::ToolBarArea area = Qt::TopToolBarArea;
  const DWORD style = pBar->GetBarStyle();
  // The first matching bit wins, so a bar that allows several sides goes to the top if that is
  // among them. A bar with none of the bits goes to the top as well.
  if (style & CBRS_ALIGN_TOP)
    area = Qt::TopToolBarArea;
  else if (style & CBRS_ALIGN_BOTTOM)
    area = Qt::BottomToolBarArea;
  else if (style & CBRS_ALIGN_LEFT)
    area = Qt::LeftToolBarArea;
  else if (style & CBRS_ALIGN_RIGHT)
    area = Qt::RightToolBarArea;
  main->addToolBar(area, toolbar);
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL show, BOOL delay) {
  (void)delay;
  if (!pBar || !pBar->GetWidget()) return;
  pBar->GetWidget()->setVisible(show != FALSE);
  RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const {
  for (CControlBar* bar : m_pFrame->bars) {
    if (bar->GetBarId() == id) return bar;
  }
  return nullptr;
}

void CFrameWnd::SaveBarState(LPCSTR profileName) const {
  CWinApp* app = AfxGetApp();
  if (!app || !profileName) return;
  QMainWindow* main = m_pFrame->main;
  const std::string base = profileName;
  int index = 0;
  for (CControlBar* bar : m_pFrame->bars) {
    // Sections are numbered in bar order, as in "Main-Bar0" and "Main-Bar1", with the count in
    // "Main-Summary". Each stores the bar's id, so loading does not depend on the order staying
    // the same.
    const std::string section = base + "-Bar" + std::to_string(index++);
    app->WriteProfileInt(section.c_str(), "BarID", static_cast<int>(bar->GetBarId()));
    app->WriteProfileInt(section.c_str(), "Visible", bar->IsVisible() ? 1 : 0);
    if (auto* toolbar = qobject_cast<QToolBar*>(bar->GetWidget()); toolbar && main) {
      app->WriteProfileInt(section.c_str(), "DockArea", static_cast<int>(main->toolBarArea(toolbar)));
    }
  }
  app->WriteProfileInt((base + "-Summary").c_str(), "Bars", index);
}

void CFrameWnd::LoadBarState(LPCSTR profileName) {
  CWinApp* app = AfxGetApp();
  if (!app || !profileName) return;
  QMainWindow* main = m_pFrame->main;
  const std::string base = profileName;
  // With nothing stored the count is 0 and the bars stay as they were created.
  const int count = static_cast<int>(app->GetProfileInt((base + "-Summary").c_str(), "Bars", 0));
  for (int index = 0; index < count; ++index) {
    const std::string section = base + "-Bar" + std::to_string(index);
    const UINT id = app->GetProfileInt(section.c_str(), "BarID", 0);
    CControlBar* bar = GetControlBar(id);
    if (!bar) continue;
    const int area = static_cast<int>(app->GetProfileInt(section.c_str(), "DockArea", 0));
    auto* toolbar = qobject_cast<QToolBar*>(bar->GetWidget());
    // Just the four real areas are accepted before the cast; the default 0 or any other stored
    // number leaves the toolbar where it is.
    if (toolbar && main &&
        (area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea || area == Qt::TopToolBarArea ||
         area == Qt::BottomToolBarArea)) {
      main->addToolBar(static_cast<Qt::ToolBarArea>(area), toolbar);
    }
    // A bar with no stored visibility is shown.
    ShowControlBar(bar, app->GetProfileInt(section.c_str(), "Visible", 1) ? TRUE : FALSE, FALSE);
  }
}

void CFrameWnd::SetMessageText(LPCSTR text) {
  // Pane 0 is the message pane. A frame without a status bar of its own ignores the text, and null
  // clears the pane.
  if (CStatusBar* status = m_pFrame->StatusBar()) status->SetPaneText(0, text ? text : "");
}

void CFrameWnd::SetMessageText(UINT idString) { SetMessageText(LoadStringResource(idString).c_str()); }

// ---- Commands ---------------------------------------------------------------------------

void CFrameWnd::GetCommandRoute(std::vector<CCmdTarget*>& route) {
  if (CView* view = GetActiveView()) {
    route.push_back(view);
    if (CDocument* doc = view->GetDocument()) route.push_back(doc);
  }
  route.push_back(this);
  if (CWinApp* app = AfxGetApp(); app && !GetParentFrame()) route.push_back(app);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, CCmdUI* pCmdUI) {
  // With a CCmdUI this is a state query and returns TRUE whether or not a handler was found.
  if (pCmdUI) {
    UpdateCommand(pCmdUI);
    return TRUE;
  }
  std::vector<CCmdTarget*> route;
  GetCommandRoute(route);
  for (CCmdTarget* target : route) {
    // The first target that takes the command ends the loop, and the later pointers are not
    // touched after it has run.
    if (target->DispatchOwnCommand(id, nullptr)) return TRUE;
  }
  return FALSE;
}

void CFrameWnd::UpdateCommand(CCmdUI* pCmdUI) {
  std::vector<CCmdTarget*> route;
  GetCommandRoute(route);
  for (CCmdTarget* target : route) {
    if (target->DispatchOwnCommand(pCmdUI->m_nID, pCmdUI)) return;
  }
  // No update handler: enabled exactly when something on the route takes it.
  bool handled = false;
  for (CCmdTarget* target : route) handled = handled || target->HasCommandHandler(pCmdUI->m_nID);
  // With m_bAutoMenuEnable off, a command nobody handles keeps the state its CCmdUI came with,
  // while a handled one is still enabled.
  if (m_bAutoMenuEnable || handled) pCmdUI->Enable(handled ? TRUE : FALSE);
}

BOOL CFrameWnd::ExecuteCommand(UINT id) {
  RouteCmdUI ui;
  ui.m_nID = id;
  // The state is worked out again at the moment of running, because the command was queued and may
  // have become disabled since the menu was drawn or the key pressed.
  UpdateCommand(&ui);
  if (!ui.m_bEnabled) return FALSE;
  return static_cast<BOOL>(SendMessage(WM_COMMAND, id, 0));
}

void CFrameWnd::OnIdleUpdateCmdUI() {
  for (CControlBar* bar : m_pFrame->bars) bar->OnUpdateCmdUI(this, m_bAutoMenuEnable);
}

// ---- Closing and drops ----------------------------------------------------------------

void CFrameWnd::OnClose() {
  CWinApp* app = AfxGetApp();
  if (app && app->GetMainWnd() == this) {
    // The main window: every document closes, then the window.
    if (!app->SaveAllModified()) return;
    app->CloseAllDocuments(FALSE);
    if (!m_hWnd) return;
  }
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  CWinApp* app = AfxGetApp();
  if (app && app->GetMainWnd() == this) {
    // Cleared so that the application does not keep a pointer to a frame about to be deleted.
    app->m_pMainWnd = nullptr;
    // The message loop ends with the main window.
    if (QCoreApplication::instance() && app->IsRunning()) QCoreApplication::exit(0);
  }
}

void CFrameWnd::PostNcDestroy() {
  // Nothing may use the frame after this. When creation failed, LoadFrame is still running on the
  // object and its caller owns it, so it is kept.
  if (!m_pFrame->createFailed) delete this;
}

void CFrameWnd::OnDropFiles(HDROP drop) {
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::string> paths;
  for (UINT i = 0; i < count; ++i) {
    // A null buffer asks for the length without the terminator. For "a.txt" that is 5, and the
    // next call passes 6, so the terminator lands on the string's own closing null.
    std::string path(DragQueryFileA(drop, i, nullptr, 0), '\0');
    DragQueryFileA(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
    paths.push_back(path);
  }
  // Releases the drop data, so all paths are copied out before it and documents are opened just
  // after it.
  DragFinish(drop);
  // Brings the frame forward before the documents open; a child frame is not a window of its own
  // in Qt and is skipped.
  if (QWidget* widget = GetWidget(); widget && widget->isWindow()) widget->activateWindow();
  CWinApp* app = AfxGetApp();
  for (const auto& path : paths) {
    if (app) app->OpenDocumentFile(path.c_str());
  }
}

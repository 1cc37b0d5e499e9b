// The main frame: bars, the views' tick, the palette relay, drops and the
// window placement kept in the options.
#include "view/main_frame.h"

#include <algorithm>
#include <iterator>

#include "app/folder_pictures.h"
#include "app/miravel_app.h"
#include "document/load_context.h"
#include "platform/kernel/profile_write_batch.h"
#include "platform/ui/drop.h"
#include "platform/ui/view.h"
#include "res/resource.h"
#include "view/main_frame_rules.h"
#include "view/miravel_view.h"

namespace {

// Left to right; each command takes the next image of the strip.
// clang-format off
constexpr UINT kToolBarButtons[] = {
    ID_FILE_OPEN,
    ID_SEPARATOR,
    ID_VIEW_FULL_SCREEN,
    ID_SEPARATOR,
    ID_OPTIONS_BRIGHTER,
    ID_OPTIONS_DIMMER,
    ID_SEPARATOR,
    ID_OPTIONS_CONTRAST_UP,
    ID_OPTIONS_CONTRAST_DOWN,
    ID_SEPARATOR,
    ID_OPTIONS_COLOR_UP,
    ID_OPTIONS_COLOR_DOWN,
    ID_SEPARATOR,
    ID_OPTIONS_RED,
    ID_OPTIONS_GREEN,
    ID_SEPARATOR,
    ID_APP_ABOUT,
};
// clang-format on
static_assert(std::size(kToolBarButtons) == 17);

constexpr UINT kIndicators[] = {ID_SEPARATOR};

constexpr UINT kDragQueryCount = 0xFFFFFFFF;

AppOptions& Options() { return GetMiravelApp()->m_options; }

const char* ProfileName() { return GetMiravelApp()->m_pszProfileName.c_str(); }

// A bar's height when its window is visible and docked along the top or the
// bottom, else 0 (a hidden bar, or one docked on a side, takes no height).
int VisibleBarHeight(CControlBar& bar) {
  if (!(static_cast<DWORD>(GetWindowLongA(bar.GetSafeHwnd(), GWL_STYLE)) & WS_VISIBLE)) return 0;
  if (!bar.IsDockedTopOrBottom()) return 0;
  RECT rect;
  bar.GetWindowRect(&rect);
  return rect.bottom - rect.top;
}

}  // namespace

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(LPCREATESTRUCT createStruct) {
  if (CMDIFrameWnd::OnCreate(createStruct) == -1) return -1;

  if (!m_wndToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR) ||
      !m_wndToolBar.LoadBitmap(IDR_MAINFRAME) ||
      !m_wndToolBar.SetButtons(kToolBarButtons, static_cast<int>(std::size(kToolBarButtons))))
    return -1;
  if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
      !m_wndStatusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
    return -1;

  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);

  m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);

  // A bar hidden through the View menu stays hidden at the next start.
  LoadBarState(ProfileName());

  SetTimer(kTickTimer, kTickMilliseconds, nullptr);
  return 0;
}

void CMainFrame::OnTimer(UINT_PTR idEvent) {
  (void)idEvent;
  CMDIChildWnd* child = MDIGetActive();
  if (!child) return;
  CView* activeView = child->GetActiveView();
  if (!activeView) return;
  const HWND active = activeView->GetSafeHwnd();

  // A tick may take its own view (or another) off the list: walk a copy and
  // tick only the views that are still on the list when their turn comes.
  const std::list<CMiravelView*> views = m_tickingViews;
  for (CMiravelView* view : views) {
    if (std::find(m_tickingViews.begin(), m_tickingViews.end(), view) != m_tickingViews.end()) view->Tick(active);
  }
}

BOOL CMainFrame::OnQueryNewPalette() {
  CMDIChildWnd* child = MDIGetActive();
  if (!child) return FALSE;
  CView* activeView = child->GetActiveView();
  if (!activeView) return FALSE;
  activeView->SendMessage(WM_REALIZE_IMAGE_PALETTE, reinterpret_cast<WPARAM>(activeView->GetSafeHwnd()), 0);
  return TRUE;
}

void CMainFrame::OnPaletteChanged(CWnd* pFocusWnd) {
  CMDIFrameWnd::OnPaletteChanged(pFocusWnd);
  CMDIChildWnd* child = MDIGetActive();
  if (!child) return;
  CView* activeView = child->GetActiveView();
  if (!activeView) return;
  // The active view realises in the foreground, every other in the background.
  SendMessageToDescendants(WM_REALIZE_IMAGE_PALETTE, reinterpret_cast<WPARAM>(activeView->GetSafeHwnd()), 0, TRUE);
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
  CMDIFrameWnd::OnSize(type, cx, cy);
  const int showState = ShowStateFromSize(type);
  if (showState == kShowStateUnchanged) return;
  Options().m_nShowState = showState;
  GetWindowRect(&Options().m_rcWindow);
}

void CMainFrame::OnMove(int x, int y) {
  CMDIFrameWnd::OnMove(x, y);
  GetWindowRect(&Options().m_rcWindow);
}

void CMainFrame::OnClose() {
  // The bars and every closing picture's settings share one wait for locks.
  const ProfileWriteBatch batch;
  KillTimer(kTickTimer);

  WINDOWPLACEMENT placement;
  GetWindowPlacement(&placement);
  Options().m_nShowState = ShowStateFromPlacement(placement.showCmd);
  Options().m_rcWindow = placement.rcNormalPosition;

  SaveBarState(ProfileName());

  CMDIFrameWnd::OnClose();
}

void CMainFrame::OnDropFiles(HDROP drop) {
  if (IsIconic()) ShowWindow(Options().m_nShowState == kShowMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  BringWindowToTop();

  // A dropped folder stands for the pictures in it.
  drop->paths = ExpandPicturePaths(drop->paths);
  if (drop->paths.empty()) {
    DragFinish(drop);
    AfxMessageBox(CDocument::kFailedToOpenText, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CMiravelApp* app = GetMiravelApp();
  const UINT count = DragQueryFileA(drop, kDragQueryCount, nullptr, 0);
  if (DropBecomesSlideShow(app->m_options.m_nDropAction, app->m_options.m_bAddToList, app->m_options.m_nOpenAction,
                           count, app->m_slideList.size())) {
    app->OpenDropAsSlideShow(drop);
    return;
  }
  CMDIFrameWnd::OnDropFiles(drop);
}

void CMainFrame::AddTickingView(CMiravelView* view) {
  if (std::find(m_tickingViews.begin(), m_tickingViews.end(), view) == m_tickingViews.end())
    m_tickingViews.push_back(view);
}

void CMainFrame::RemoveTickingView(CMiravelView* view) { m_tickingViews.remove(view); }

int CMainFrame::GetToolBarHeight() { return VisibleBarHeight(m_wndToolBar); }

int CMainFrame::GetStatusBarHeight() { return VisibleBarHeight(m_wndStatusBar); }

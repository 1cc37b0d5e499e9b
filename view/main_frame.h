// CMainFrame: the application's MDI main window. It carries the toolbar and
// the status bar, turns drops into windows or a slide show, relays the
// palette messages to the picture views, ticks the views every 200 ms, and
// keeps its show state and rectangle in the options for the next start.
#pragma once

#include <list>

#include "platform/ui/control_bars.h"
#include "platform/ui/frame_wnd.h"

class CMiravelView;

class CMainFrame : public CMDIFrameWnd {
 public:
  static constexpr UINT_PTR kTickTimer = 1;
  static constexpr UINT kTickMilliseconds = 200;

  CMainFrame();
  ~CMainFrame() override;

  // The views that receive Tick every 200 ms; each view at most once.
  void AddTickingView(CMiravelView* view);
  void RemoveTickingView(CMiravelView* view);
  // A bar's window height, or 0 while the bar is hidden.
  int GetToolBarHeight();
  int GetStatusBarHeight();

  // The active view realises its palette in the foreground; FALSE when no
  // picture window is active. Views call it directly too.
  BOOL OnQueryNewPalette() override;

  const std::list<CMiravelView*>& GetTickingViews() const { return m_tickingViews; }
  CToolBar& GetToolBar() { return m_wndToolBar; }
  CStatusBar& GetStatusBar() { return m_wndStatusBar; }

  int OnCreate(LPCREATESTRUCT createStruct) override;
  void OnClose() override;
  void OnDropFiles(HDROP drop) override;
  void OnPaletteChanged(CWnd* pFocusWnd) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR idEvent) override;
  void OnMove(int x, int y) override;

 private:
  std::list<CMiravelView*> m_tickingViews;  // not owned
  CStatusBar m_wndStatusBar;
  CToolBar m_wndToolBar;
};

// The main frame's bars: the toolbar (a dockable QToolBar whose buttons take
// their images from one bitmap strip and their tooltips and prompts from the
// string table) and the status bar (one pane for prompts and "Ready").
#pragma once

#include <vector>

#include "platform/ui/frame_wnd.h"

class CControlBar : public CWnd {
 public:
  CControlBar() = default;
  ~CControlBar() override;

  void EnableDocking(DWORD dockStyle);
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD style);
  BOOL IsVisible() const;
  // Docked along the frame's top or bottom edge: only then does its
  // thickness come off the height left for the windows inside.
  BOOL IsDockedTopOrBottom() const;
  CFrameWnd* GetDockingFrame() const { return m_pDockSite; }
  UINT GetBarId() const { return m_nBarId; }
  // Runs the update handlers of the bar's items along the frame's route.
  virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL disableIfNoHandler) { (void)pTarget, (void)disableIfNoHandler; }

 protected:
  DWORD m_dwStyle = 0;
  DWORD m_dwDockStyle = 0;
  UINT m_nBarId = 0;
  CFrameWnd* m_pDockSite = nullptr;
  friend class CFrameWnd;
};

class CToolBar : public CControlBar {
 public:
  // A bar in the frame (style WS_CHILD | WS_VISIBLE | CBRS_TOP, id AFX_IDW_TOOLBAR).
  BOOL Create(CWnd* pParentWnd, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = 59392);
  // The button images: bitmap resource idBitmap, a strip of images of the
  // registered size (16 x 15) side by side.
  BOOL LoadBitmap(UINT idBitmap);
  // Buttons left to right; ID_SEPARATOR (0) makes a gap. Each other id takes
  // the next image of the strip.
  BOOL SetButtons(const UINT* ids, int count);
  int GetCount() const { return static_cast<int>(m_ids.size()); }
  UINT GetItemID(int index) const { return m_ids.at(static_cast<size_t>(index)); }
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL disableIfNoHandler) override;
  // What a button shows now (for tests): enabled and checked.
  BOOL IsButtonEnabled(int index) const;
  BOOL IsButtonChecked(int index) const;

 private:
  std::vector<UINT> m_ids;
  int m_nImages = 0;
};

class CStatusBar : public CControlBar {
 public:
  BOOL Create(CWnd* pParentWnd, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = 59393);
  // Panes: ID_SEPARATOR (0) is the stretching message pane.
  BOOL SetIndicators(const UINT* ids, int count);
  BOOL SetPaneText(int index, LPCSTR text, BOOL update = TRUE);
  std::string GetPaneText(int index) const;

 private:
  std::vector<UINT> m_ids;
};

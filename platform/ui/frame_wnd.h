// Frame windows: the MDI main frame (a QMainWindow around a QMdiArea, with
// the menus of its resource, accelerators, toolbar and status bar) and the
// MDI child frames (QMdiSubWindow) that hold one view each.
//
// Menus: the main frame shows menu <its resource id> while no child is
// active and the active child's template menu otherwise; the "&Window" popup
// (the one holding ID_WINDOW_NEW) gets the list of child windows; the entry
// with the first recent-file id shows the recent-file list. Items update
// through the command route when their menu opens; toolbar buttons update
// when the program is idle. Hovering an item shows its prompt (the string
// table text before "\n") in the status bar, otherwise the idle text.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window.h"

class CView;
class CDocument;
class CDocTemplate;
class CControlBar;
class CMDIChildWnd;
class CMDIFrameWnd;

// What the template hands the frame it creates: the document, the view to
// make, the template.
struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

// Dock styles (reference values).
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | 0x0200;  // with its border
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | 0x0100;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;

class CFrameWnd : public CWnd {
 public:
  enum AdjustType { adjustBorder = 0, adjustOutside = 1 };

  CFrameWnd();
  ~CFrameWnd() override;

  // Creates the window from a resource id: the title (string id), the
  // menu and accelerators (id) and the icon (id). Runs OnCreate; FALSE (and
  // no window) when it returns -1. A top-level frame that failed stays its
  // creator's to delete; once created it deletes itself when its window goes.
  virtual BOOL LoadFrame(UINT idResource, DWORD defaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
  // Lays out the bars and the client area again.
  virtual void RecalcLayout(BOOL notify = TRUE);
  // Turns a client rectangle into the window rectangle it needs, in place.
  virtual void CalcWindowRect(LPRECT clientRect, UINT adjustType = adjustBorder);

  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* pView, BOOL notify = TRUE);
  virtual CDocument* GetActiveDocument();
  // The main frame's active child frame; a child frame returns itself.
  virtual CFrameWnd* GetActiveFrame() { return this; }
  virtual void InitialUpdateFrame(CDocument* pDoc, BOOL makeVisible);
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  virtual void ActivateFrame(int cmdShow = -1);

  // ---- Bars -------------------------------------------------------------------
  void EnableDocking(DWORD dockStyle);
  void DockControlBar(CControlBar* pBar, UINT dockBarId = 0, LPCRECT rect = nullptr);
  void ShowControlBar(CControlBar* pBar, BOOL show, BOOL delay);
  CControlBar* GetControlBar(UINT id) const;
  // The bars' visibility and dock side, in sections "<profile>-Bar<n>".
  void LoadBarState(LPCSTR profileName);
  void SaveBarState(LPCSTR profileName) const;
  // The status bar's first pane (the idle text when id is the idle string).
  void SetMessageText(LPCSTR text);
  void SetMessageText(UINT idString);

  // ---- Commands -------------------------------------------------------------------
  BOOL OnCmdMsg(UINT id, CCmdUI* pCmdUI) override;
  // The route a command from this frame takes, in order.
  virtual void GetCommandRoute(std::vector<CCmdTarget*>& route);
  // Runs the update handlers of the toolbar's buttons (idle time).
  virtual void OnIdleUpdateCmdUI();
  // Runs the update of one id along the route; what Enable/SetCheck set.
  void UpdateCommand(CCmdUI* pCmdUI);
  // A command from a menu, button or accelerator: FALSE when disabled.
  BOOL ExecuteCommand(UINT id);

  // ---- Message handlers of frames -----------------------------------------------
  int OnCreate(LPCREATESTRUCT createStruct) override;
  void OnClose() override;
  void OnDropFiles(HDROP drop) override;  // opens each dropped file, in order
  void OnDestroy() override;
  void PostNcDestroy() override;

  // The frame's own creation hook: creates the view of the context.
  virtual BOOL OnCreateClient(LPCREATESTRUCT createStruct, CCreateContext* pContext);
  CWnd* CreateView(CCreateContext* pContext, UINT id = 0);

  UINT m_nIDHelp = 0;  // the resource id the frame was loaded from
  std::string m_strTitle;
  BOOL m_bAutoMenuEnable = TRUE;  // items with no handler on the route are disabled

  struct FrameImpl;
  FrameImpl* GetFrameImpl() const { return m_pFrame.get(); }

 protected:
  CView* m_pViewActive = nullptr;
  std::unique_ptr<FrameImpl> m_pFrame;
  friend class CControlBar;
};

// The Window menu's entry after the ninth window.
inline constexpr const char* kMoreWindowsText = "&More Windows...";

class CMDIFrameWnd : public CFrameWnd {
 public:
  CMDIFrameWnd();
  ~CMDIFrameWnd() override;

  BOOL LoadFrame(UINT idResource, DWORD defaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* pParentWnd = nullptr,
                 CCreateContext* pContext = nullptr) override;
  // The active child frame (also when the main window is not the active
  // window); maximized tells whether it is maximized.
  CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
  void MDIActivate(CWnd* pChild);
  void MDIIconArrange();
  void MDICascade();
  void MDITile();
  void MDINext();
  CFrameWnd* GetActiveFrame() override;
  CDocument* GetActiveDocument() override;
  void RecalcLayout(BOOL notify = TRUE) override;
  void GetCommandRoute(std::vector<CCmdTarget*>& route) override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  // The MDI client area's widget (parent of the child frames).
  QWidget* GetMDIClientWidget() const;
  // Children in creation order.
  std::vector<CMDIChildWnd*> GetChildFrames() const;

  // "Select Window": every child frame listed, the active one chosen; OK
  // (or a double click) activates the choice. Reached from the Window
  // menu's "&More Windows..." when there are more than nine.
  void SelectWindowDialog();
  // Called when the active child changes (menus, title, view activation).
  void OnActiveChildChanged(CMDIChildWnd* pActive);
  // The main frame's menu changes with the active child (platform use).
  void UpdateMenuForActiveChild();

 private:
  void OnWindowNew();
};

class CMDIChildWnd : public CFrameWnd {
 public:
  CMDIChildWnd();
  ~CMDIChildWnd() override;

  // Creates the child frame inside the main frame's MDI area, its view from
  // the context, and takes menu idResource as the menu shown while active.
  // A child frame deletes itself when its window goes, also when LoadFrame
  // fails.
  BOOL LoadFrame(UINT idResource, DWORD defaultStyle = WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
  CMDIFrameWnd* GetMDIFrame() const;
  // The smallest size the frame takes, device pixels: the classic platform's
  // minimum tracking size, or more where the caption's icon and buttons
  // need it.
  CSize GetMinTrackSize() const;
  void MDIActivate();
  void MDIDestroy();
  void MDIMaximize();
  void MDIRestore();
  void CalcWindowRect(LPRECT clientRect, UINT adjustType = adjustBorder) override;
  void RecalcLayout(BOOL notify = TRUE) override;
  void ActivateFrame(int cmdShow = -1) override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  void OnClose() override;    // the last frame of a document closes the document
  void OnDestroy() override;  // the main frame activates the next child
  void GetCommandRoute(std::vector<CCmdTarget*>& route) override;
  // The menu shown while this child is active.
  UINT GetMenuResourceId() const { return m_nMenuId; }
  int m_nWindow = 0;  // 0 alone; 1, 2, ... when the document has several windows (":1")

 private:
  UINT m_nMenuId = 0;
  CMDIFrameWnd* m_pMDIFrame = nullptr;  // the main frame it lives in
};

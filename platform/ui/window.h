// CWnd: a window of ours over a Qt widget, with its handle, its messages and
// the window operations the program calls, plus the device-context classes
// that paint into the window's backing image.
//
// Messages. Every message (sent, posted, or made from a Qt event) reaches
// WindowProc. WindowProc first looks in the window's own message table
// (AddMessageHandler: for private messages such as WM_IMAGE_LOADED), then
// calls the virtual handler of a standard message (OnCreate, OnSize, OnTimer,
// OnLButtonDown, ...; overriding one is the message-map entry), then
// DefWindowProc. WM_COMMAND goes to OnCommand, which routes the id through
// OnCmdMsg (cmd_target.h).
//
// Painting. Each window keeps a backing image in the display's format.
// InvalidateRect adds to the window's update region (remembering whether the
// background is to be erased); the next paint runs WM_ERASEBKGND (when asked)
// and WM_PAINT into the backing image with a DC clipped to the update region,
// and presents the image. A client DC (CClientDC, GetDC) draws into the
// backing image at once and presents what it drew when released.
//
// Geometry is in device pixels: GetClientRect gives (0, 0, width, height);
// GetWindowRect gives screen coordinates; MoveWindow takes the parent's
// client coordinates (screen coordinates for a top-level window). The main
// frame's client area is everything below its menu bar.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gdi/gdi.h"
#include "platform/ui/cmd_target.h"
#include "platform/ui/messages.h"
#include "platform/ui/rect.h"

class QWidget;
class CFrameWnd;
class CWnd;
struct HDROP__;
using HDROP = HDROP__*;
struct HRGN__;
using HRGN = HRGN__*;
struct HMENU__;
using HMENU = HMENU__*;

// ---- Styles and commands (reference values) -----------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;  // the frame's title shows the document's

constexpr int GWL_STYLE = -16;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;

constexpr DWORD DCX_WINDOW = 0x00000001;
constexpr DWORD DCX_CACHE = 0x00000002;
constexpr DWORD DCX_CLIPCHILDREN = 0x00000008;
constexpr DWORD DCX_LOCKWINDOWUPDATE = 0x00000400;

struct WINDOWPLACEMENT {
  UINT length = sizeof(WINDOWPLACEMENT);
  UINT flags = 0;
  UINT showCmd = SW_SHOWNORMAL;  // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED or SW_SHOWNORMAL
  POINT ptMinPosition{};
  POINT ptMaxPosition{};
  RECT rcNormalPosition{};  // the restored window rectangle, screen coordinates
};

struct CREATESTRUCT {
  LPVOID lpCreateParams = nullptr;  // the creation context of frames
  int cy = 0, cx = 0, y = 0, x = 0;
  DWORD style = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// ---- Device contexts ------------------------------------------------------------
// A DC the program draws through; m_hDC is what the GDI functions take.
class CDC {
 public:
  CDC() = default;
  explicit CDC(HDC dc) : m_hDC(dc) {}
  virtual ~CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }

  HDC m_hDC = nullptr;
};

// A DC over a window's client area for the life of the object (GetDC/ReleaseDC).
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* window);
  ~CClientDC() override;

 private:
  HWND m_hWnd;
};

// The DC of the paint in progress (valid only inside WM_PAINT handling).
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* window);
};

// ---- Windows ----------------------------------------------------------------------
class CWnd : public CCmdTarget, public CMessageTarget {
 public:
  CWnd();
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }
  // The window of a handle of ours (null for a stale or foreign handle).
  static CWnd* FromHandle(HWND hwnd);

  // ---- Messages ---------------------------------------------------------------
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The window's own message-map entry for a message number.
  void AddMessageHandler(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Sends to every child window (deep: the whole tree), children first in
  // creation order.
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE,
                                BOOL onlyPerm = TRUE);

  // Standard message handlers (the default of each does the usual thing).
  virtual int OnCreate(LPCREATESTRUCT createStruct);
  virtual void OnDestroy();
  virtual void OnSize(UINT type, int cx, int cy);
  virtual void OnMove(int x, int y);
  virtual void OnTimer(UINT_PTR idEvent);
  virtual void OnClose();               // default: DestroyWindow
  virtual void OnPaint();               // default: nothing beyond validating
  virtual BOOL OnEraseBkgnd(CDC* pDC);  // default: fills with the widget's background, TRUE
  virtual void OnLButtonDown(UINT flags, CPoint point);
  virtual void OnLButtonUp(UINT flags, CPoint point);
  virtual void OnLButtonDblClk(UINT flags, CPoint point);
  virtual void OnRButtonDown(UINT flags, CPoint point);
  virtual void OnRButtonUp(UINT flags, CPoint point);
  virtual void OnMButtonDown(UINT flags, CPoint point);
  virtual void OnMButtonUp(UINT flags, CPoint point);
  // `delta` in WHEEL_DELTA units, up positive; `point` in client
  // coordinates. TRUE when the window took the turn; the default takes none,
  // so a scroll view scrolls.
  virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  virtual void OnMouseMove(UINT flags, CPoint point);
  virtual void OnChar(UINT nChar, UINT repeatCount, UINT flags);
  virtual void OnKeyDown(UINT nChar, UINT repeatCount, UINT flags);
  virtual void OnDropFiles(HDROP drop);  // default: DragFinish
  virtual BOOL OnQueryNewPalette();
  virtual void OnPaletteChanged(CWnd* pFocusWnd);
  virtual void OnActivate(UINT state, CWnd* pOther, BOOL minimized);
  // WM_COMMAND: LOWORD(wParam) is the id; routes it through OnCmdMsg.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

  // ---- Life ---------------------------------------------------------------------
  virtual BOOL DestroyWindow();
  // After the window is gone; windows that own themselves delete this here.
  virtual void PostNcDestroy() {}

  // ---- Geometry and showing --------------------------------------------------------
  void GetClientRect(LPRECT rect) const;
  void GetWindowRect(LPRECT rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL ShowWindow(int cmdShow);
  BOOL IsIconic() const;
  BOOL IsZoomed() const;
  BOOL IsWindowVisible() const;
  void BringWindowToTop();
  void UpdateWindow();
  BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const;
  void ClientToScreen(LPPOINT point) const;
  void ScreenToClient(LPPOINT point) const;
  void CenterWindow(CWnd* alternateOwner = nullptr);
  DWORD GetStyle() const;  // WS_VISIBLE, WS_CHILD, WS_DISABLED, WS_MINIMIZE, WS_MAXIMIZE
  void SetWindowText(LPCSTR text);
  // The grabbing hand over the client area while `grabbing`, else the usual pointer.
  void ShowGrabbingHand(BOOL grabbing);
  std::string GetWindowText() const;
  void GetWindowText(std::string& text) const { text = GetWindowText(); }
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  CWnd* SetFocus();
  CWnd* GetParent() const;
  // The nearest frame window above this one (null for a top-level frame).
  CFrameWnd* GetParentFrame() const;
  CWnd* GetTopLevelParent() const;
  // A child control by its numeric id (the dynamic property "id" of the
  // widget, as the dialog templates set it); null when there is none.
  virtual CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const { return m_nDlgCtrlID; }

  // ---- Painting ---------------------------------------------------------------------
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void ValidateRect(LPCRECT rect);
  BOOL RedrawWindow(LPCRECT rect = nullptr, HRGN region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  CDC* GetDC();
  // DCX_WINDOW on a top-level window whose updates are locked gives the DC of
  // the full-screen surface: a frameless black window over the whole window
  // rectangle, whose clicks and keys go to the window holding the capture.
  CDC* GetDCEx(HRGN clip, DWORD flags);
  int ReleaseDC(CDC* pDC);
  // Defers every repaint of this window and its children until unlocked
  // (one window at a time, as on the reference platform).
  BOOL LockWindowUpdate();
  void UnlockWindowUpdate();

  // ---- Timers, mouse, drops -----------------------------------------------------
  // The timer arrives as WM_TIMER with wParam = id (OnTimer).
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* timerProc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  CWnd* SetCapture();
  void DragAcceptFiles(BOOL accept = TRUE);

  // ---- The Qt side (platform and the program's own Qt dialogs only) ------------------
  QWidget* GetWidget() const;
  // The widget whose area is the client area (a scroll view's viewport).
  QWidget* GetClientWidget() const;
  // Makes `widget` this window's widget and registers the handle; the widget
  // sends its events here. `client` defaults to the widget itself.
  void AttachWidget(QWidget* widget, QWidget* client = nullptr);
  // The backing image's presentation after a client DC drew (platform use).
  void PresentRect(const RECT& rect);

  struct Impl;
  Impl* GetImpl() const { return m_pImpl.get(); }

 protected:
  int m_nDlgCtrlID = 0;

 private:
  std::unique_ptr<Impl> m_pImpl;
  std::unordered_map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> m_messageHandlers;
  friend class CPaintDC;
};

// ---- The same operations on handles (the Parts call these by name) ----------------
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND hwnd, int cmdShow);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
BOOL UpdateWindow(HWND hwnd);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
LONG GetWindowLongA(HWND hwnd, int index);  // GWL_STYLE
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, void* timerProc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// Mouse capture: while set, every click and move of our windows (and of the
// full-screen surface) goes to this window, in its client coordinates.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
HDC GetDC(HWND hwnd);
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
int ReleaseDC(HWND hwnd, HDC dc);
// One locked window at a time; null unlocks (and repaints what was deferred).
BOOL LockWindowUpdate(HWND hwnd);
// Frees the full-screen surface while no full screen is up, with the window
// system's screen-sized backing store it keeps; the next full screen makes
// a new one.
void ReleaseFullScreenSurface();
HWND GetActiveWindow();

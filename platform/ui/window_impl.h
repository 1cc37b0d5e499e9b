// The Qt side of CWnd, shared by the class library's translation units only:
// the widget, the backing image and update region, timers, and the event
// filter that turns Qt events into window messages.
#pragma once

#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/window.h"

// Turns the events of a window's widgets into messages.
class WindowEventFilter : public QObject {
 public:
  explicit WindowEventFilter(CWnd* owner) : m_owner(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override;
  void Detach() { m_owner = nullptr; }

 private:
  CWnd* m_owner;
};

struct CWnd::Impl {
  CWnd* owner = nullptr;
  QPointer<QWidget> widget;  // the window (QMainWindow, QMdiSubWindow, scroll area, control)
  QPointer<QWidget> client;  // the client area (viewport); the widget itself when no other
  std::unique_ptr<WindowEventFilter> filter;
  bool paints = false;  // the class library paints the client (views)
  QImage backing;       // device pixels, display format
  QRegion invalid;      // device pixels
  bool erasePending = false;
  HDC paintDC = nullptr;  // during WM_PAINT
  std::map<UINT_PTR, std::unique_ptr<QTimer>> timers;
  std::vector<std::unique_ptr<CDC>> dcs;  // handed out by GetDC/GetDCEx, until ReleaseDC
  std::vector<HDC> dcHandles;             // the HDC of each entry of dcs
  QRect normalRect;                       // device pixels, screen: the last restored window rectangle
  // A window rectangle asked for before the window first showed, when its
  // frame's size was not known yet: applied again once it is.
  std::optional<QRect> pendingFrame;
  std::unique_ptr<QTimer> frameWatch;  // looks for the decoration after the first show
  int frameWatchElapsed = 0;           // milliseconds
  bool acceptFiles = false;
  bool destroying = false;
  // The client area within the widget, logical pixels (the main frame's is
  // below its menu bar); empty function: the client widget's rectangle.
  std::function<QRect()> clientArea;

  // Device pixels per logical pixel of the client.
  double Ratio() const;
  void EnsureBacking();
  // Paints what is invalid (WM_ERASEBKGND, WM_PAINT) and presents `rect`
  // (logical) from the backing image; called from the client's paint event.
  void Paint(const QRect& exposedLogical);
  void Present(QWidget* target, const QRect& logical);
  bool UpdatesLocked() const;
  // Places a top-level widget so that its frame covers `frame` (device).
  void PlaceFrame(const QRect& frame);
  // Places it now and again once the window manager has decorated it;
  // pendingFrame is cleared then (or when no decoration comes).
  void PlaceFrameOnceDecorated();
};

namespace ui_internal {
// The window whose widget (or client) this is; null when none.
CWnd* WindowOfWidget(const QWidget* widget);
// Every live window, in creation order.
std::vector<CWnd*> AllWindows();
// Device pixels <-> logical pixels.
QRect ToDevice(const QRect& logical, double ratio);
QRect ToLogical(const QRect& device, double ratio);
RECT ToRECT(const QRect& r);
QRect ToQRect(const RECT& r);
// A top-level window's decoration (zero before the window manager put it on).
QMargins FrameMargins(const QWidget* window);
// Sends a mouse message to the window holding the capture when there is
// one, else to `target`; `global` is the pointer's screen position.
void DeliverMouse(CWnd* target, UINT message, UINT flags, const QPointF& global);
void DeliverKey(CWnd* target, int qtKey, const QString& text, bool autoRepeat);
// A wheel turn as WM_MOUSEWHEEL to the capture or `target`: true when it was taken.
bool DeliverWheel(CWnd* target, int delta, UINT flags, const QPointF& global);
// The full-screen surface of a top-level window (made on demand), and its
// end when updates are unlocked or the window goes.
QImage* FullScreenBacking(CWnd* topLevel);
void PresentFullScreen();
void HideFullScreen();
// The surface goes with the window it covers.
void DropFullScreen(HWND owner);
// Called when the main frame changes which window is active (frames set it).
void SetMainWindowHandle(HWND hwnd);
}  // namespace ui_internal

// CWnd: rectangles, moving, showing, placement, text and enabling.
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "platform/ui/frame_wnd.h"
#include "platform/ui/window_impl.h"

using namespace ui_internal;

namespace {
// How often, and how long, a window just shown looks for its decoration.
constexpr int kFrameWatchMs = 20;
// The watch counts its own timer ticks, so at 20 ms a tick it gives up on a decoration after 2000
// / 20 = 100 ticks.
constexpr int kFrameWatchLimitMs = 2000;
constexpr int kWindowManagerWaitMs = 1000;
}  // namespace

// Read afresh at each call, so a window moved to a screen with another scale converts with the new
// one. The QPointers turn null when Qt deletes the widgets; 1.0 then keeps conversions defined.
double CWnd::Impl::Ratio() const {
  const QWidget* w = client ? client.data() : widget.data();
  return w ? w->devicePixelRatioF() : 1.0;
}

void CWnd::GetClientRect(LPRECT rect) const {
  if (!rect) return;
  *rect = RECT{};
  const Impl& impl = *m_pImpl;
  if (!impl.client) return;
  // Only the size of clientArea is used here. Its offset within the widget comes in through
  // area.topLeft() in ClientToScreen and ScreenToClient, so the three must agree on the same area.
  const QRect area = impl.clientArea ? impl.clientArea() : impl.client->rect();
  const QRect device = ToDevice(QRect(QPoint(0, 0), area.size()), impl.Ratio());
  *rect = RECT{0, 0, device.width(), device.height()};
}

// Answers in device pixels on the screen, for children too. A top-level window includes its
// decoration; a child is just its widget's own rectangle.
void CWnd::GetWindowRect(LPRECT rect) const {
  if (!rect) return;
  *rect = RECT{};
  QWidget* widget = m_pImpl->widget;
  if (!widget) return;
  QRect global;
  // Before the first show the decoration is unknown, so measuring would give a wrong outer size.
  // Handing back the requested rectangle lets a caller read what MoveWindow was given.
  if (widget->isWindow() && m_pImpl->pendingFrame && !widget->isVisible()) {
    *rect = ToRECT(*m_pImpl->pendingFrame);
    return;
  }
  if (widget->isWindow()) {
    global = widget->geometry().marginsAdded(FrameMargins(widget));
  } else {
    global = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  }
  *rect = ToRECT(ToDevice(global, m_pImpl->Ratio()));
}

// Takes device pixels: screen coordinates for a top-level window, the parent's for a child. The
// top-level case passes on the raw rectangle because PlaceFrame does its own conversion.
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  QWidget* widget = m_pImpl->widget;
  if (!widget) return;
  const QRect logical = ToLogical(QRect(x, y, width, height), m_pImpl->Ratio());
  if (widget->isWindow()) {
    if (!widget->isVisible()) {
      // Kept for PlaceFrameOnceDecorated, which applies it again after the show. normalRect is set
      // along with it, so GetWindowPlacement has a restored rectangle even if the window first
      // appears maximized.
      m_pImpl->pendingFrame = QRect(x, y, width, height);
      m_pImpl->normalRect = QRect(x, y, width, height);
    } else {
      // This rectangle replaces one still waiting for the decoration.
      m_pImpl->pendingFrame.reset();
    }
    m_pImpl->PlaceFrame(QRect(x, y, width, height));
  } else {
    widget->setGeometry(logical);
  }
  if (repaint) Invalidate(TRUE);
}

namespace ui_internal {
QMargins FrameMargins(const QWidget* window) {
  // The platform window knows the decoration as soon as the window manager
  // has put it on; the widget's own idea of it lags behind.
  if (QWindow* handle = window->windowHandle()) return handle->frameMargins();
  const QRect frame = window->frameGeometry(), inner = window->geometry();
  // QRect::right() and bottom() are one less than left + width and top + height, but both
  // rectangles share that offset, so it cancels. A frame starting at x = 100 around a client at x
  // = 108 gives a left margin of 8.
  return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                  frame.bottom() - inner.bottom());
}
}  // namespace ui_internal

void CWnd::Impl::PlaceFrame(const QRect& device) {
  if (!widget) return;
  // The rectangle is the whole window; the client area goes inside the
  // frame known now.
  const QRect logical = ToLogical(device, Ratio());
  const QMargins margins = FrameMargins(widget);
  // setGeometry places the area inside the decoration, so the margins are taken off first. With
  // margins 8, 30, 8, 8 a logical 800 x 600 frame leaves 784 x 562, moved by 8 and 30. The minimum
  // of 1 covers a rectangle smaller than its decoration.
  widget->setGeometry(logical.left() + margins.left(), logical.top() + margins.top(),
                      std::max(1, logical.width() - margins.left() - margins.right()),
                      std::max(1, logical.height() - margins.top() - margins.bottom()));
}

void CWnd::Impl::PlaceFrameOnceDecorated() {
  // Shown, the window is placed with the frame known now (none, as a
  // rule); the window manager puts its decoration on a little later, and
  // then the rectangle is applied again, so the whole window covers it.
  // A desktop with no decoration at all leaves the first placement.
  if (!pendingFrame || !widget) return;
  PlaceFrame(*pendingFrame);
  // The timer is made once and reused; a later call only resets the elapsed count and starts it
  // again.
  if (!frameWatch) {
    frameWatch = std::make_unique<QTimer>();
    frameWatch->setInterval(kFrameWatchMs);
    // The timer is owned by this Impl and is also the connection's context, so the callback that
    // captures `this` ends with it.
    QObject::connect(frameWatch.get(), &QTimer::timeout, frameWatch.get(), [this] {
      frameWatchElapsed += kFrameWatchMs;
      const bool decorated = widget && !FrameMargins(widget).isNull();
      // A decorated, normal window gets the rectangle once more. An undecorated one waits for the
      // next tick until the limit. A minimized or maximized one drops the request once decorated,
      // since applying it would disturb that state.
      if (pendingFrame && widget && !widget->isMinimized() && !widget->isMaximized() && decorated) {
        PlaceFrame(*pendingFrame);
      } else if (!decorated && frameWatchElapsed < kFrameWatchLimitMs) {
        return;
      }
      // From here on GetWindowRect measures the real window again instead of reporting the
      // request. If MoveWindow has already cleared it, this tick merely ends the watch.
      pendingFrame.reset();
      frameWatch->stop();
    });
  }
  frameWatchElapsed = 0;
  frameWatch->start();
}

// RECT's right and bottom lie just outside the area, so plain differences give the size: {10, 20,
// 110, 70} becomes 100 x 50 at 10, 20. A null rectangle is ignored.
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  if (rect) MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

namespace {
// A top-level window is shown (or maximized) by the window manager, a
// little after Qt asks for it. Showing a window here ends when that has
// happened, as callers expect: the next fit measures the size the window
// manager gave, and the first paint reaches the screen. Bounded, so a
// desktop that never answers costs a second at most.
void WaitForWindowManager(QWidget* widget, const QSize& before, bool resizes) {
  QElapsedTimer waited;
  waited.start();
  while (widget && waited.elapsed() < kWindowManagerWaitMs) {
    // Fetched on each pass, because a widget has no platform window until Qt creates one.
    QWindow* handle = widget->windowHandle();
    const bool exposed = handle && handle->isExposed();
    // Exposure alone does not show that maximizing is done, as a window already on screen is
    // exposed from the start. That case also waits for the size to differ from the one before the
    // request.
    if (exposed && (!resizes || widget->size() != before)) return;
    // Nor a second start's request: it opens once the caller has done, not
    // in the middle of its showing (the command line's picture first).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers, 10);
  }
}
}  // namespace

// Returns whether the window was visible before the call, not whether it succeeded. Since the wait
// at the end runs the event loop, timers and paint handlers may run before this returns.
BOOL CWnd::ShowWindow(int cmdShow) {
  QWidget* widget = m_pImpl->widget;
  if (!widget) return FALSE;
  // All three are read before the switch, which changes them; the wait below needs the old state
  // to tell whether anything new is to appear.
  const BOOL wasVisible = widget->isVisible() ? TRUE : FALSE;
  const bool wasMaximized = widget->isMaximized();
  const QSize sizeBefore = widget->size();
  switch (cmdShow) {
    case SW_HIDE:
      widget->hide();
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      widget->showNormal();
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      widget->showMinimized();
      break;
    case SW_SHOWMAXIMIZED:
      widget->showMaximized();
      break;
    default:
      widget->show();
      break;
  }
  // The commands that show without activating leave the active MDI child alone; hiding does too.
  if (cmdShow != SW_HIDE && cmdShow != SW_SHOWNA && cmdShow != SW_SHOWNOACTIVATE && cmdShow != SW_SHOWMINNOACTIVE) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget)) {
      if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
    }
  }
  const bool maximizes = cmdShow == SW_SHOWMAXIMIZED && !wasMaximized;  // SW_MAXIMIZE is the same
  // Minimized windows are left out because they may not be exposed, and waiting would use up the
  // whole limit. Maximizing a visible normal window does wait; repeating it on one already
  // maximized does not.
  const bool shows = cmdShow != SW_HIDE && !widget->isMinimized() && (!wasVisible || maximizes);
  if (widget->isWindow() && shows) WaitForWindowManager(widget, sizeBefore, maximizes);
  return wasVisible;
}

BOOL CWnd::IsIconic() const {
  QWidget* widget = m_pImpl->widget;
  return widget && widget->isMinimized() ? TRUE : FALSE;
}

BOOL CWnd::IsZoomed() const {
  QWidget* widget = m_pImpl->widget;
  return widget && widget->isMaximized() ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
  QWidget* widget = m_pImpl->widget;
  return widget && widget->isVisible() ? TRUE : FALSE;
}

// An MDI child is raised by making it the active one of its area, so the area's own notion of the
// active child stays in step. Other children are only raised; top-level windows are activated as
// well.
void CWnd::BringWindowToTop() {
  QWidget* widget = m_pImpl->widget;
  if (!widget) return;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(widget)) {
    if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
    return;
  }
  widget->raise();
  if (widget->isWindow()) widget->activateWindow();
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
  QWidget* widget = m_pImpl->widget;
  if (!placement || !widget) return FALSE;
  placement->length = sizeof(WINDOWPLACEMENT);
  placement->flags = 0;
  // Minimized is tested first because Qt can report a window as both minimized and maximized; it
  // then counts as minimized.
  placement->showCmd = widget->isMinimized()   ? SW_SHOWMINIMIZED
                       : widget->isMaximized() ? SW_SHOWMAXIMIZED
                                               : SW_SHOWNORMAL;
  QRect normal = m_pImpl->normalRect;
  // The remembered rectangle serves only while the window is minimized or maximized. Otherwise the
  // current one is measured, so user moves are included.
  if (!widget->isMinimized() && !widget->isMaximized()) {
    RECT now;
    GetWindowRect(&now);
    normal = ToQRect(now);
  }
  placement->rcNormalPosition = ToRECT(normal);
  return TRUE;
}

// The point is already in device pixels, so only the client's origin is scaled. An origin of 101
// logical at ratio 1.5 rounds from 151.5 to 152, and a point at x = 10 lands at 162.
void CWnd::ClientToScreen(LPPOINT point) const {
  QWidget* client = m_pImpl->client;
  if (!point || !client) return;
  const double ratio = m_pImpl->Ratio();
  const QRect area = m_pImpl->clientArea ? m_pImpl->clientArea() : client->rect();
  const QPoint origin = client->mapToGlobal(area.topLeft());
  point->x += static_cast<LONG>(std::lround(origin.x() * ratio));
  point->y += static_cast<LONG>(std::lround(origin.y() * ratio));
}

void CWnd::ScreenToClient(LPPOINT point) const {
  QWidget* client = m_pImpl->client;
  if (!point || !client) return;
  const double ratio = m_pImpl->Ratio();
  const QRect area = m_pImpl->clientArea ? m_pImpl->clientArea() : client->rect();
  const QPoint origin = client->mapToGlobal(area.topLeft());
  // Subtracts the same rounded origin that ClientToScreen adds, so going there and back returns
  // the same point while the window stays put.
  point->x -= static_cast<LONG>(std::lround(origin.x() * ratio));
  point->y -= static_cast<LONG>(std::lround(origin.y() * ratio));
}

// Works in logical pixels throughout, so no ratio is applied. The order of choice is the given
// owner, the parent widget, then the screen's available area; a given owner without a widget leads
// to the screen.
void CWnd::CenterWindow(CWnd* alternateOwner) {
  QWidget* widget = m_pImpl->widget;
  if (!widget) return;
  QWidget* over = alternateOwner ? alternateOwner->GetWidget() : widget->parentWidget();
  QRect area;
  if (over) {
    area = QRect(over->mapToGlobal(QPoint(0, 0)), over->size());
  } else if (QScreen* screen = widget->screen()) {
    area = screen->availableGeometry();
  }
  if (area.isEmpty()) return;
  QRect frame = widget->frameGeometry();
  frame.moveCenter(area.center());
  if (widget->isWindow()) {
    // For a top-level window, move() takes the corner of the frame rather than of the client,
    // which is why the frame's rectangle was centered.
    widget->move(frame.topLeft());
  } else if (widget->parentWidget()) {
    // A child is positioned relative to its parent, so the centered screen position is mapped back
    // first.
    widget->move(widget->parentWidget()->mapFromGlobal(frame.topLeft()));
  }
}

// Built from the widget's state at each call; no style word is stored. Only these five bits can
// appear, and a window without a widget yields 0.
DWORD CWnd::GetStyle() const {
  QWidget* widget = m_pImpl->widget;
  if (!widget) return 0;
  DWORD style = 0;
  // WS_VISIBLE is the window's own flag: a child of a hidden parent keeps it.
  if (!widget->isHidden()) style |= WS_VISIBLE;
  if (!widget->isWindow()) style |= WS_CHILD;
  if (!widget->isEnabled()) style |= WS_DISABLED;
  if (widget->isMinimized()) style |= WS_MINIMIZE;
  if (widget->isMaximized()) style |= WS_MAXIMIZE;
  return style;
}

void CWnd::SetWindowText(LPCSTR text) {
  QWidget* widget = m_pImpl->widget;
  if (!widget) return;
  const QString value = QString::fromUtf8(text ? text : "");
  // Controls show their text; windows show it as their title.
  const int index = widget->metaObject()->indexOfProperty("text");
  // A property index of -1 means the widget has no text of its own. GetWindowText makes the same
  // choice, and the two must stay alike or text set here would be read from elsewhere.
  if (!widget->isWindow() && index >= 0 && !qobject_cast<QMdiSubWindow*>(widget)) {
    widget->setProperty("text", value);
  } else {
    widget->setWindowTitle(value);
  }
}

std::string CWnd::GetWindowText() const {
  QWidget* widget = m_pImpl->widget;
  if (!widget) return std::string();
  const int index = widget->metaObject()->indexOfProperty("text");
  if (!widget->isWindow() && index >= 0 && !qobject_cast<QMdiSubWindow*>(widget)) {
    return widget->property("text").toString().toStdString();
  }
  return widget->windowTitle().toStdString();
}

// Returns the state before the call: TRUE when the window was disabled. Qt also counts a widget as
// disabled when its parent is.
BOOL CWnd::EnableWindow(BOOL enable) {
  QWidget* widget = m_pImpl->widget;
  if (!widget) return FALSE;
  const BOOL wasDisabled = widget->isEnabled() ? FALSE : TRUE;
  widget->setEnabled(enable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
  QWidget* widget = m_pImpl->widget;
  return widget && widget->isEnabled() ? TRUE : FALSE;
}

CWnd* CWnd::SetFocus() {
  // Looked up before setFocus, which would otherwise make this window its own predecessor. Null
  // when the focus was in no CWnd.
  CWnd* previous = WindowOfWidget(QApplication::focusWidget());
  if (QWidget* client = m_pImpl->client) client->setFocus();
  return previous;
}

// The search starts at the parent, so a frame asking for its parent frame does not get itself.
CFrameWnd* CWnd::GetParentFrame() const {
  for (CWnd* up = GetParent(); up; up = up->GetParent()) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(up)) return frame;
  }
  return nullptr;
}

// ---- On handles -------------------------------------------------------------------

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  CWnd* window = CWnd::FromHandle(hwnd);
  if (!window) return FALSE;
  // The result reports only that the handle was found; a window without a client still gives TRUE
  // with a zero rectangle.
  window->GetClientRect(rect);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  CWnd* window = CWnd::FromHandle(hwnd);
  if (!window) return FALSE;
  window->GetWindowRect(rect);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  CWnd* window = CWnd::FromHandle(hwnd);
  if (!window) return FALSE;
  window->MoveWindow(x, y, width, height, repaint);
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
  CWnd* window = CWnd::FromHandle(hwnd);
  // FALSE means either an unknown handle or a window that was hidden before.
  return window ? window->ShowWindow(cmdShow) : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  CWnd* window = CWnd::FromHandle(hwnd);
  return window ? window->IsIconic() : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  CWnd* window = CWnd::FromHandle(hwnd);
  return window ? window->IsZoomed() : FALSE;
}

BOOL BringWindowToTop(HWND hwnd) {
  CWnd* window = CWnd::FromHandle(hwnd);
  if (!window) return FALSE;
  window->BringWindowToTop();
  return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  CWnd* window = CWnd::FromHandle(hwnd);
  return window ? window->GetWindowPlacement(placement) : FALSE;
}

LONG GetWindowLongA(HWND hwnd, int index) {
  CWnd* window = CWnd::FromHandle(hwnd);
  // Only GWL_STYLE is answered; other indexes give 0, just like an unknown handle.
  if (!window || index != GWL_STYLE) return 0;
  return static_cast<LONG>(window->GetStyle());
}

HWND GetActiveWindow() {
  QWidget* active = QApplication::activeWindow();
  // Null also when the active Qt window belongs to no CWnd.
  CWnd* window = active ? WindowOfWidget(active) : nullptr;
  return window ? window->m_hWnd : nullptr;
}

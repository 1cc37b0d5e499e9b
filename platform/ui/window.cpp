// CWnd: life, message dispatch, and the Qt events that become messages.
#include "platform/ui/window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <unordered_map>

#include "platform/ui/drop.h"
#include "platform/ui/window_impl.h"

namespace {

// Holds two keys per window when the client is a separate widget: the outer widget and the client
// both lead to the same CWnd. AttachWidget adds the entries; the destroyed handler, DestroyWindow
// and the destructor take them out, so that a later widget at the same address does not find an
// old window.
std::unordered_map<const QWidget*, CWnd*>& WidgetMap() {
  static std::unordered_map<const QWidget*, CWnd*> map;  // UI thread only
  return map;
}

// Filled by the constructor and emptied by the destructor, so an object is listed even while it
// has no handle or widget.
std::vector<CWnd*>& LiveWindows() {
  static std::vector<CWnd*> windows;  // UI thread only, creation order
  return windows;
}

// The flags describe the buttons still held after the event. Qt leaves the released button out of
// buttons(), so WM_LBUTTONUP arrives without MK_LBUTTON.
UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  UINT flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  return flags;
}

UINT SizeType(const QWidget* widget) {
  // Tested first because a Qt window can carry the minimized and maximized states together; such a
  // window counts as minimized.
  if (widget->isMinimized()) return SIZE_MINIMIZED;
  if (widget->isMaximized()) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

// The reference platform's virtual-key code of a Qt key, for WM_KEYDOWN.
UINT VirtualKey(int key) {
  // Both key ranges are contiguous, so the offset carries over: Key_F5 is 4 past Key_F1 and gives
  // 0x74.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + static_cast<UINT>(key - Qt::Key_F1);
  // Qt numbers digits and letters by their ASCII capitals, which are also the virtual-key codes:
  // Key_A is 0x41 in both.
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return static_cast<UINT>(key);
  switch (key) {
    case Qt::Key_Escape:
      return 0x1B;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 0x0D;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Tab:
      return 0x09;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_End:
      return 0x23;
    default:
      // Zero means no code: DeliverKey then sends no WM_KEYDOWN, but still sends the key's text as
      // WM_CHAR.
      return 0;
  }
}

// Home and End are left out, so the event filter consumes them after delivery instead of passing
// them on to a scroll area.
bool IsScrollKey(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace ui_internal {

// Answers for the outer widget and for the client alike. A caller that walks a widget tree must
// compare GetWidget() with the widget it asked about, or it meets the same window twice.
CWnd* WindowOfWidget(const QWidget* widget) {
  auto& map = WidgetMap();
  auto it = map.find(widget);
  return it == map.end() ? nullptr : it->second;
}

// Returns a copy of the list, so windows may be created or destroyed while a caller loops over it;
// the pointers themselves are not kept alive.
std::vector<CWnd*> AllWindows() { return LiveWindows(); }

// Rounds outward so that the device rectangle covers the whole logical one. At ratio 1.5, left 1
// and width 3 give left floor(1.5) = 1 and right ceil(6.0) = 6, so width 5. The far edge is
// computed as left + width because QRect::right() is one less than that.
QRect ToDevice(const QRect& logical, double ratio) {
  if (ratio == 1.0) return logical;
  const int left = static_cast<int>(std::floor(logical.left() * ratio));
  const int top = static_cast<int>(std::floor(logical.top() * ratio));
  const int right = static_cast<int>(std::ceil((logical.left() + logical.width()) * ratio));
  const int bottom = static_cast<int>(std::ceil((logical.top() + logical.height()) * ratio));
  return QRect(left, top, right - left, bottom - top);
}

// Also rounds outward, so a round trip can grow: device left 1 and width 5 at ratio 1.5 give left
// 0 and right 4, which is width 4 where ToDevice began with 3.
QRect ToLogical(const QRect& device, double ratio) {
  if (ratio == 1.0) return device;
  const int left = static_cast<int>(std::floor(device.left() / ratio));
  const int top = static_cast<int>(std::floor(device.top() / ratio));
  const int right = static_cast<int>(std::ceil((device.left() + device.width()) / ratio));
  const int bottom = static_cast<int>(std::ceil((device.top() + device.height()) / ratio));
  return QRect(left, top, right - left, bottom - top);
}

// RECT's right and bottom lie one past the last pixel, while QRect::right() and bottom() name the
// last pixel itself. Both conversions therefore go through width and height.
RECT ToRECT(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// A window holding the capture takes the message in place of the target, and the position is then
// worked out in that window's client area. It can lie outside the client and be negative.
void DeliverMouse(CWnd* target, UINT message, UINT flags, const QPointF& global) {
  if (CWnd* capture = CWnd::FromHandle(GetCapture())) target = capture;
  if (!target || !target->GetClientWidget()) return;
  QWidget* client = target->GetClientWidget();
  const QPointF local = client->mapFromGlobal(global);
  const double ratio = target->GetImpl()->Ratio();
  // Floor instead of a plain cast, which rounds toward zero: -0.5 must become -1, outside the
  // client, and not 0, inside it.
  const int x = static_cast<int>(std::floor(local.x() * ratio));
  const int y = static_cast<int>(std::floor(local.y() * ratio));
  SendMessage(target->m_hWnd, message, flags, MAKELPARAM(x, y));
}

// Returns whether the window used the turn. A zero delta, as a purely horizontal scroll gives, is
// refused at once and so stays with Qt. The position is in client coordinates, like that of the
// other mouse messages here.
bool DeliverWheel(CWnd* target, int delta, UINT flags, const QPointF& global) {
  if (CWnd* capture = CWnd::FromHandle(GetCapture())) target = capture;
  if (!target || !target->GetClientWidget() || delta == 0) return false;
  const QPointF local = target->GetClientWidget()->mapFromGlobal(global);
  const double ratio = target->GetImpl()->Ratio();
  const int x = static_cast<int>(std::floor(local.x() * ratio));
  const int y = static_cast<int>(std::floor(local.y() * ratio));
  // The turn travels as a signed 16-bit value in the high word, so it is clamped first to keep a
  // large one from wrapping into the opposite direction. A delta of -120 becomes 0xFF88, which
  // WindowProc casts back to short.
  const auto turn = static_cast<WORD>(static_cast<short>(std::clamp(delta, -32768, 32767)));
  const WPARAM wParam = (static_cast<WPARAM>(turn) << 16) | (flags & 0xFFFF);
  return SendMessage(target->m_hWnd, WM_MOUSEWHEEL, wParam, MAKELPARAM(x, y)) != 0;
}

// Sends WM_KEYDOWN for the key, then one WM_CHAR for each character of its text. The handle is
// copied first because a handler may destroy the window, after which the target pointer must not
// be touched.
void DeliverKey(CWnd* target, int qtKey, const QString& text, bool autoRepeat) {
  if (!target) return;
  const HWND hwnd = target->m_hWnd;
  // The low word is the repeat count, here 1 for each event. The high word's 0x4000 is bit 30 of
  // lParam, which marks a key that was already down.
  const LPARAM repeat = MAKELPARAM(1, autoRepeat ? 0x4000 : 0);
  if (UINT vk = VirtualKey(qtKey)) SendMessage(hwnd, WM_KEYDOWN, vk, repeat);
  // The key may have closed the window.
  if (!IsWindow(hwnd)) return;
  for (QChar c : text) {
    const ushort code = c.unicode();
    // Characters above 0xFF and null characters are dropped, so WM_CHAR carries codes from 1 to
    // 255.
    if (code == 0 || code > 0xFF) continue;
    SendMessage(hwnd, WM_CHAR, code, repeat);
    if (!IsWindow(hwnd)) return;
  }
}

}  // namespace ui_internal

using namespace ui_internal;

// Returning true ends Qt's own handling of the event; returning false lets the widget go on with
// it. Most state events are reported and passed on, while input on a client that paints through
// CWnd is consumed. Without an owner or a handle, everything passes through to Qt.
bool WindowEventFilter::eventFilter(QObject* watched, QEvent* event) {
  CWnd* owner = m_owner;
  if (!owner || !owner->m_hWnd) return false;
  CWnd::Impl* impl = owner->GetImpl();
  QWidget* widget = impl->widget;
  QWidget* client = impl->client;
  const bool onWidget = watched == widget;
  const bool onClient = watched == client;
  switch (event->type()) {
    case QEvent::Paint:
      // A client with paints unset is drawn by Qt itself; its mouse, wheel and key events are left
      // alone below for the same condition.
      if (onClient && impl->paints) {
        impl->Paint(static_cast<QPaintEvent*>(event)->rect());
        return true;
      }
      return false;
    case QEvent::Resize:
      if (onClient) {
        if (impl->paints) owner->Invalidate(TRUE);
        RECT rc;
        owner->GetClientRect(&rc);
        // normalRect keeps the last ordinary frame of a top-level window. Minimized and maximized
        // sizes are kept out, and so is any size seen while a requested frame is still waiting to
        // be applied.
        if (widget && !widget->isMinimized() && !widget->isMaximized() && widget->isWindow() && !impl->pendingFrame) {
          RECT wr;
          owner->GetWindowRect(&wr);
          impl->normalRect = ToQRect(wr);
        }
        SendMessage(owner->m_hWnd, WM_SIZE, widget ? SizeType(widget) : SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
      }
      return false;
    case QEvent::Show:
      // Shown: the window rectangle asked for before applies, again once the
      // window manager has decorated the window.
      if (onWidget && impl->pendingFrame && !widget->isMinimized() && !widget->isMaximized()) {
        impl->PlaceFrameOnceDecorated();
      }
      return false;
    case QEvent::WindowStateChange:
      // A frame requested while the window was minimized or maximized is applied once it is back
      // to normal. A window not yet visible is left to the Show case.
      if (onWidget && impl->pendingFrame && !widget->isMinimized() && !widget->isMaximized() && widget->isVisible()) {
        impl->PlaceFrameOnceDecorated();
      }
      if (onWidget) {
        RECT rc;
        owner->GetClientRect(&rc);
        // Sent from here as well because a state change need not bring a resize of the client.
        // When it does bring one, the window gets WM_SIZE from both cases.
        SendMessage(owner->m_hWnd, WM_SIZE, SizeType(widget), MAKELPARAM(rc.right, rc.bottom));
      }
      return false;
    case QEvent::Move:
      if (onWidget) {
        RECT wr;
        owner->GetWindowRect(&wr);
        if (widget->isWindow() && !widget->isMinimized() && !widget->isMaximized() && !impl->pendingFrame) {
          impl->normalRect = ToQRect(wr);
        }
        QPoint pos = widget->pos();
        SendMessage(owner->m_hWnd, WM_MOVE, 0, MAKELPARAM(pos.x(), pos.y()));
      }
      return false;
    case QEvent::Close:
      // While DestroyWindow runs the event goes through to Qt, so the teardown is not turned into
      // another WM_CLOSE.
      if (onWidget && !impl->destroying) {
        // The window decides whether it goes (OnClose); Qt must not close it.
        event->ignore();
        // Posted, not sent, so that OnClose, which may destroy the window, runs after Qt has
        // finished with this event.
        PostMessage(owner->m_hWnd, WM_CLOSE, 0, 0);
        return true;
      }
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      if (!onClient || !impl->paints) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The default serves MouseMove. A button with no matching message sets it to 0; the event is
      // then consumed without anything being sent.
      UINT message = WM_MOUSEMOVE;
      const bool left = mouse->button() == Qt::LeftButton, right = mouse->button() == Qt::RightButton;
      const bool middle = mouse->button() == Qt::MiddleButton;
      if (event->type() == QEvent::MouseButtonPress) {
        message = left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : middle ? WM_MBUTTONDOWN : 0;
      } else if (event->type() == QEvent::MouseButtonRelease) {
        message = left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : middle ? WM_MBUTTONUP : 0;
      } else if (event->type() == QEvent::MouseButtonDblClick) {
        message = left ? WM_LBUTTONDBLCLK : right ? WM_RBUTTONDBLCLK : 0;
      }
      if (message) {
        DeliverMouse(owner, message, MouseFlags(mouse->buttons(), mouse->modifiers()), mouse->globalPosition());
      }
      return true;
    }
    case QEvent::Wheel: {
      if (!onClient || !impl->paints) return false;
      auto* wheel = static_cast<QWheelEvent*>(event);
      // When OnMouseWheel returns FALSE the event is not consumed, so a scroll area underneath can
      // still scroll.
      return DeliverWheel(owner, wheel->angleDelta().y(), MouseFlags(wheel->buttons(), wheel->modifiers()),
                          wheel->globalPosition());
    }
    case QEvent::KeyPress: {
      if (!onClient || !impl->paints) return false;
      auto* key = static_cast<QKeyEvent*>(event);
      // Keys bound to commands (accelerators) are not the window's.
      if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
      // Copied before delivery because a key handler may close the window; IsWindow on the copy is
      // then tested before the widget is looked at.
      const HWND hwnd = owner->m_hWnd;
      DeliverKey(owner, key->key(), key->text(), key->isAutoRepeat());
      // A scroll view's arrow and page keys go on to its scroll area, which
      // scrolls by a line or a page (as its wheel does).
      return !(IsWindow(hwnd) && IsScrollKey(key->key()) && qobject_cast<QAbstractScrollArea*>(widget));
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
      if (onWidget && impl->acceptFiles) {
        // Qt's drag-enter and drag-move events both derive from QDropEvent, so one cast serves
        // both cases.
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasFormat("text/uri-list")) {
          drag->acceptProposedAction();
          return true;
        }
      }
      return false;
    case QEvent::Drop:
      if (onWidget && impl->acceptFiles) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QByteArray list = drop->mimeData()->data("text/uri-list");
        std::vector<std::string> paths = LocalPathsFromUriList(list.toStdString());
        drop->acceptProposedAction();
        if (!paths.empty()) {
          // The handle passes to whoever handles WM_DROPFILES, and that handler must end with
          // DragFinish, as the base OnDropFiles does. If the post fails nobody receives it, so it
          // is released here.
          HDROP handle = CreateDrop(std::move(paths));
          // Posted, as the reference platform does, so the drag source is
          // released before files are opened.
          if (!PostMessage(owner->m_hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0)) DragFinish(handle);
        }
        return true;
      }
      return false;
    case QEvent::WindowActivate:
      // Qt also sends activation events to the child widgets of a window; the test keeps
      // WM_ACTIVATE to top-level windows.
      if (onWidget && widget->isWindow()) {
        SendMessage(owner->m_hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
        if (owner->m_hWnd) SendMessage(owner->m_hWnd, WM_QUERYNEWPALETTE, 0, 0);
      }
      return false;
    case QEvent::WindowDeactivate:
      if (onWidget && widget->isWindow()) SendMessage(owner->m_hWnd, WM_ACTIVATE, WA_INACTIVE, 0);
      return false;
    default:
      return false;
  }
}

// The object starts without a handle or a widget; AttachWidget supplies both, and until then no
// events arrive.
CWnd::CWnd() : m_pImpl(std::make_unique<Impl>()) {
  m_pImpl->owner = this;
  LiveWindows().push_back(this);
}

// No WM_DESTROY is sent, since a virtual call from here would no longer reach the derived class.
// The usual route is DestroyWindow, which leaves the handle and widget pointers cleared and little
// to do here.
CWnd::~CWnd() {
  if (m_hWnd) {
    // A window object going before its window: the window goes too, without
    // calling back into the half-destroyed object.
    UnregisterWindowHandle(m_hWnd);
    // Also keeps the destroyed handler set in AttachWidget from calling DestroyWindow when the
    // widget is deleted below.
    m_hWnd = nullptr;
  }
  // Unregistering the handle does not end a capture held under it, so a capture whose handle is no
  // longer a window is released.
  if (GetCapture() && !IsWindow(GetCapture())) ReleaseCapture();
  // Done before the widget is deleted, because the events that deletion causes must not reach this
  // object.
  if (m_pImpl->filter) m_pImpl->filter->Detach();
  auto& map = WidgetMap();
  // Searches by owner, not by widget, so it works even when the stored widget pointers have been
  // cleared.
  for (auto it = map.begin(); it != map.end();) {
    it = it->second == this ? map.erase(it) : std::next(it);
  }
  m_pImpl->timers.clear();
  for (HDC dc : m_pImpl->dcHandles) DeleteDC(dc);
  if (QWidget* widget = m_pImpl->widget) {
    widget->removeEventFilter(m_pImpl->filter.get());
    if (m_pImpl->client) m_pImpl->client->removeEventFilter(m_pImpl->filter.get());
    // Only a top-level widget is ours to delete; children go with their parent.
    if (widget->isWindow() && !widget->parentWidget()) delete widget;
  }
  auto& live = LiveWindows();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  // A handle can belong to a command target that is not a window; the cast then yields null.
  if (!hwnd) return nullptr;
  return dynamic_cast<CWnd*>(TargetFromHandle(hwnd));
}

QWidget* CWnd::GetWidget() const { return m_pImpl->widget; }
QWidget* CWnd::GetClientWidget() const { return m_pImpl->client; }

// Ties a Qt widget to this window. Without a separate client the widget serves as both, and the
// filter is installed once. The widget's events and its later destruction reach the window through
// the filter made here.
void CWnd::AttachWidget(QWidget* widget, QWidget* client) {
  Impl& impl = *m_pImpl;
  impl.widget = widget;
  impl.client = client ? client : widget;
  impl.filter = std::make_unique<WindowEventFilter>(this);
  WidgetMap()[widget] = this;
  WidgetMap()[impl.client.data()] = this;
  widget->installEventFilter(impl.filter.get());
  if (impl.client != widget) impl.client->installEventFilter(impl.filter.get());
  // The filter is the connection's context object, so the handler is dropped with the filter and
  // cannot run on a CWnd that is already gone. The widget pointer serves only as a map key here,
  // as the widget is already being destroyed.
  QObject::connect(widget, &QObject::destroyed, impl.filter.get(), [this, widget] {
    WidgetMap().erase(widget);
    // Qt took the widget away (its parent went): the window goes with it.
    if (m_hWnd && !m_pImpl->destroying) DestroyWindow();
  });
  // Registered last, so the filter ignores events until the widget is fully attached. A window
  // that already has a handle keeps it when another widget is attached.
  if (!m_hWnd) m_hWnd = RegisterWindowHandle(this);
}

// One handler per message: a second one for the same message replaces the first. WindowProc tries
// it before the built-in cases, so it replaces the matching On... method entirely.
void CWnd::AddMessageHandler(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
  m_messageHandlers[message] = std::move(handler);
}

// Dispatch goes from an added handler to the On... method of the message, and last to
// DefWindowProc. Cases that return a method's result give the sender an answer it may act on, such
// as whether a wheel turn was used.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto it = m_messageHandlers.find(message); it != m_messageHandlers.end()) {
    auto handler = it->second;  // the handler may destroy this window
    return handler(wParam, lParam);
  }
  // Decodes the two words as signed values, so 0xFFFF is read as -1. Positions left of or above
  // the client, common during a capture, depend on this.
  const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  const UINT flags = static_cast<UINT>(wParam);
  switch (message) {
    case WM_CREATE:
      return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_SIZE:
      // Sizes are taken as unsigned words, unlike positions, because a width or height is not
      // negative.
      OnSize(flags, LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
      return 0;
    case WM_MOVE:
      OnMove(point.x, point.y);
      return 0;
    case WM_TIMER:
      OnTimer(wParam);
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND: {
      CDC dc(reinterpret_cast<HDC>(wParam));
      return OnEraseBkgnd(&dc);
    }
    case WM_LBUTTONDOWN:
      OnLButtonDown(flags, point);
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(flags, point);
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(flags, point);
      return 0;
    case WM_RBUTTONDOWN:
      OnRButtonDown(flags, point);
      return 0;
    case WM_RBUTTONUP:
      OnRButtonUp(flags, point);
      return 0;
    case WM_MBUTTONDOWN:
      OnMButtonDown(flags, point);
      return 0;
    case WM_MBUTTONUP:
      OnMButtonUp(flags, point);
      return 0;
    case WM_MOUSEWHEEL:
      return OnMouseWheel(LOWORD(static_cast<DWORD>(wParam)), static_cast<short>(HIWORD(static_cast<DWORD>(wParam))),
                          point);
    case WM_MOUSEMOVE:
      OnMouseMove(flags, point);
      return 0;
    case WM_CHAR:
      // For WM_CHAR and WM_KEYDOWN, flags is the character or key code. The repeat count and the
      // key flags come from the two words of lParam, as DeliverKey packed them.
      OnChar(flags, LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(flags, LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
      return 0;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_QUERYNEWPALETTE:
      return OnQueryNewPalette();
    case WM_PALETTECHANGED:
      OnPaletteChanged(FromHandle(reinterpret_cast<HWND>(wParam)));
      return 0;
    case WM_ACTIVATE:
      OnActivate(LOWORD(static_cast<DWORD>(wParam)), FromHandle(reinterpret_cast<HWND>(lParam)),
                 HIWORD(static_cast<DWORD>(wParam)));
      return 0;
    case WM_COMMAND:
      return OnCommand(wParam, lParam);
    default:
      return DefWindowProc(message, wParam, lParam);
  }
}

// There is no default processing: an unhandled message returns 0. Default behaviour lives in the
// base On... methods instead.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  (void)message, (void)wParam, (void)lParam;
  return 0;
}

int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }
void CWnd::OnDestroy() {}
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnMove(int, int) {}
void CWnd::OnTimer(UINT_PTR) {}
// The Close event from Qt ends here as a posted WM_CLOSE. An override keeps the window open by
// returning without calling this base.
void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnPaint() {}
// Fills just the clip box, the part being redrawn, with white. WHITENESS takes no source pixels,
// hence the null source context.
BOOL CWnd::OnEraseBkgnd(CDC* pDC) {
  RECT clip;
  if (pDC && GetClipBox(pDC->m_hDC, &clip) != RGN_ERROR) {
    BitBlt(pDC->m_hDC, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, nullptr, 0, 0, WHITENESS);
  }
  return TRUE;
}
void CWnd::OnLButtonDown(UINT, CPoint) {}
void CWnd::OnLButtonUp(UINT, CPoint) {}
void CWnd::OnLButtonDblClk(UINT, CPoint) {}
void CWnd::OnRButtonDown(UINT, CPoint) {}
void CWnd::OnRButtonUp(UINT, CPoint) {}
void CWnd::OnMButtonDown(UINT, CPoint) {}
void CWnd::OnMButtonUp(UINT, CPoint) {}
// FALSE means the turn was not used, which the event filter passes back to Qt.
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return FALSE; }

void CWnd::ShowGrabbingHand(BOOL grabbing) {
  QWidget* client = m_pImpl->client;
  if (!client) return;
  if (grabbing) {
    client->setCursor(Qt::ClosedHandCursor);
  } else {
    // Drops the client's own cursor, so it shows the one inherited from its parent widget again.
    client->unsetCursor();
  }
}
void CWnd::OnMouseMove(UINT, CPoint) {}
void CWnd::OnChar(UINT, UINT, UINT) {}
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
// The handler owns the drop handle, so an override must call DragFinish itself or end in this
// base.
void CWnd::OnDropFiles(HDROP drop) { DragFinish(drop); }
BOOL CWnd::OnQueryNewPalette() { return FALSE; }
void CWnd::OnPaletteChanged(CWnd*) {}
void CWnd::OnActivate(UINT, CWnd*, BOOL) {}

// The low word of wParam is the command id. The null CCmdUI asks for the command to be carried
// out, not for its user-interface state to be updated.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  const UINT id = LOWORD(static_cast<DWORD>(wParam));
  return OnCmdMsg(id, nullptr);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// Searches the Qt widget tree, so a window is found even when plain Qt widgets lie between it and
// this one. With deep FALSE just the windows whose nearest CWnd ancestor is this one are taken:
// for a frame holding a view that holds a control, the view alone.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL onlyPerm) {
  (void)onlyPerm;
  QWidget* widget = m_pImpl->widget;
  if (!widget) return;
  // Handles first: a window that a message destroys is then skipped.
  std::vector<HWND> targets;
  const auto children = widget->findChildren<QWidget*>(Qt::FindChildrenRecursively);
  for (QWidget* child : children) {
    CWnd* window = WindowOfWidget(child);
    // A window's client widget leads to the same CWnd, so a child counts only when it is that
    // window's outer widget.
    if (!window || window == this || window->GetWidget() != child) continue;
    if (!deep && window->GetParent() != this) continue;
    if (std::find(targets.begin(), targets.end(), window->m_hWnd) == targets.end()) targets.push_back(window->m_hWnd);
  }
  for (HWND hwnd : targets) ::SendMessage(hwnd, message, wParam, lParam);
}

// Ends the window in a fixed order: WM_DESTROY, the children, the handle, the filter, then the
// widget. Returns FALSE when there is no handle or when destruction is already under way.
BOOL CWnd::DestroyWindow() {
  if (!m_hWnd || m_pImpl->destroying) return FALSE;
  Impl& impl = *m_pImpl;
  // Set before WM_DESTROY goes out, so that a handler calling DestroyWindow again, or the widget's
  // destroyed signal, does not start a second teardown.
  impl.destroying = true;
  const HWND hwnd = m_hWnd;
  // Called while the handle, the widgets and the children still exist, so OnDestroy can still use
  // them.
  WindowProc(WM_DESTROY, 0, 0);
  // Child windows go after their parent has heard of its end.
  std::vector<HWND> children;
  if (QWidget* widget = impl.widget) {
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindChildrenRecursively)) {
      CWnd* window = WindowOfWidget(child);
      if (window && window != this && window->GetWidget() == child && window->GetParent() == this) {
        children.push_back(window->m_hWnd);
      }
    }
  }
  // Handles are collected first and looked up again one by one, because destroying one child may
  // take another with it.
  for (HWND child : children) {
    if (CWnd* window = FromHandle(child)) window->DestroyWindow();
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  DropFullScreen(hwnd);
  // From here IsWindow fails for the handle, which is how DeliverKey and the event filter learn
  // that a handler closed the window.
  UnregisterWindowHandle(hwnd);
  m_hWnd = nullptr;
  impl.timers.clear();
  // Must come before hide() below, or the events caused by hiding would still be turned into
  // messages.
  if (impl.filter) impl.filter->Detach();
  if (QWidget* widget = impl.widget) {
    // Erased now and not at deletion, because the widget lives on until the event loop deletes it
    // and must no longer lead to this window.
    WidgetMap().erase(widget);
    if (impl.client) WidgetMap().erase(impl.client.data());
    widget->hide();
    // Later: the widget may be in the middle of delivering the event that
    // led here.
    widget->deleteLater();
  }
  // With the pointers cleared, the destructor does not delete the widget a second time;
  // deleteLater already has charge of it.
  impl.widget = nullptr;
  impl.client = nullptr;
  // Must stay the last use of the object; the return below touches no member.
  PostNcDestroy();  // may delete this
  return TRUE;
}

// Both settings are needed: Qt offers drags just to widgets that accept drops, and the event
// filter checks acceptFiles before it takes one.
void CWnd::DragAcceptFiles(BOOL accept) {
  m_pImpl->acceptFiles = accept != FALSE;
  if (QWidget* widget = m_pImpl->widget) widget->setAcceptDrops(accept != FALSE);
}

// Climbs from the outer widget's parent, so the window's own widgets are not considered. Plain Qt
// widgets on the way are skipped, and a parent's client widget leads to that parent. Null when no
// CWnd lies above.
CWnd* CWnd::GetParent() const {
  QWidget* widget = m_pImpl->widget;
  for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
    if (CWnd* window = WindowOfWidget(up)) return window;
  }
  return nullptr;
}

// A window without a parent returns itself, so the result is not null.
CWnd* CWnd::GetTopLevelParent() const {
  const CWnd* top = this;
  while (CWnd* up = top->GetParent()) top = up;
  return const_cast<CWnd*>(top);
}

CWnd* CWnd::GetDlgItem(int id) const {
  (void)id;
  return nullptr;  // dialogs override the look-up of their controls
}

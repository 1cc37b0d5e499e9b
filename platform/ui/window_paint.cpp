// CWnd: the update region, painting into the backing image, client DCs,
// update locking and the full-screen surface.
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "platform/gdi/surface_dc.h"
#include "platform/ui/frame_wnd.h"
#include "platform/ui/view.h"
#include "platform/ui/window_impl.h"

using namespace ui_internal;

namespace {

// Paints windows through a backing image in device pixels. InvalidateRect collects a region and
// asks Qt for an update; Impl::Paint then sends WM_ERASEBKGND and WM_PAINT to draw into the image,
// and Present copies it to the widget. DCs from GetDC draw into the same image outside a paint,
// and releasing them schedules the copy. The lock handle holds back those messages for a window
// and its descendants, while the image as it stands is still presented; unlocking hides the
// full-screen surface and updates what was deferred.
HWND g_lockedWindow = nullptr;  // UI thread only

// Full screen on the reference platform draws over the main window itself,
// so that it ends when that window loses activation. Here the surface is a
// window of its own: when it, or the application, loses activation, the view
// in full screen (the one holding the capture, else the active view) is told
// it is deactivated, as it would be there.
void DeactivateFullScreenView(HWND owner) {
  auto* view = dynamic_cast<CView*>(CWnd::FromHandle(GetCapture()));
  if (!view) {
    auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(owner));
    CFrameWnd* active = frame ? frame->GetActiveFrame() : nullptr;
    view = active ? active->GetActiveView() : nullptr;
  }
  if (view) view->OnActivateView(FALSE, view, view);
}

// The frameless black window that covers a top-level window in full screen.
// Its clicks and keys go to the window holding the capture (or its owner).
class FullScreenSurface : public QWidget {
 public:
  explicit FullScreenSurface(HWND owner)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_owner(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state != Qt::ApplicationActive) LoseActivation();
    });
  }
  QImage backing;
  HWND m_owner;
  bool m_wasActive = false;  // since shown: the window manager may give it the focus late

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    if (backing.isNull()) {
      painter.fillRect(event->rect(), Qt::black);
      return;
    }
    const double ratio = devicePixelRatioF();
    DrawBacking(painter, QRectF(QPointF(0, 0), QSizeF(backing.size()) / ratio), backing, QRectF(backing.rect()), ratio);
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) {
      m_wasActive = true;
    } else if (m_wasActive) {
      LoseActivation();
    }
  }
  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    m_wasActive = false;
  }
  void mousePressEvent(QMouseEvent* event) override { Forward(event, true); }
  void mouseReleaseEvent(QMouseEvent* event) override { Forward(event, false); }
  void wheelEvent(QWheelEvent* event) override {
    CWnd* target = CWnd::FromHandle(GetCapture());
    if (!target) target = CWnd::FromHandle(m_owner);
    UINT flags = (event->modifiers() & Qt::ControlModifier) ? MK_CONTROL : 0;
    if (event->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
    DeliverWheel(target, event->angleDelta().y(), flags, event->globalPosition());
  }
  void keyPressEvent(QKeyEvent* event) override {
    CWnd* target = CWnd::FromHandle(GetCapture());
    if (!target) target = CWnd::FromHandle(m_owner);
    DeliverKey(target, event->key(), event->text(), event->isAutoRepeat());
  }

 private:
  // Queued: the view ends full screen, which hides this very window.
  void LoseActivation() {
    if (!isVisible()) return;
    m_wasActive = false;
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) DeactivateFullScreenView(m_owner);
    });
  }
  void Forward(QMouseEvent* event, bool down) {
    const bool left = event->button() == Qt::LeftButton;
    if (!left && event->button() != Qt::RightButton) return;
    const UINT message = down ? (left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN) : (left ? WM_LBUTTONUP : WM_RBUTTONUP);
    UINT flags = 0;
    if (event->buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
    if (event->buttons() & Qt::RightButton) flags |= MK_RBUTTON;
    CWnd* target = CWnd::FromHandle(GetCapture());
    if (!target) target = CWnd::FromHandle(m_owner);
    DeliverMouse(target, message, flags, event->globalPosition());
  }
};

// One surface serves all windows. The QPointer turns null when it is deleted, and
// FullScreenBacking then makes a new one.
QPointer<FullScreenSurface>& TheSurface() {
  static QPointer<FullScreenSurface> surface;
  return surface;
}

// A window counts as under itself, so a lock on a window covers that window too.
bool IsUnder(const CWnd* window, HWND ancestor) {
  for (const CWnd* up = window; up; up = up->GetParent()) {
    if (up->m_hWnd == ancestor) return true;
  }
  return false;
}

// A DC over `image`, remembered by the window until ReleaseDC.
CDC* HandOut(CWnd::Impl& impl, HDC dc) {
  if (!dc) return nullptr;
  // dcs and dcHandles run in parallel: entry i of one belongs to entry i of the other. Each CDC is
  // allocated on its own, so the pointer handed out survives growth of the vector.
  impl.dcs.push_back(std::make_unique<CDC>(dc));
  impl.dcHandles.push_back(dc);
  return impl.dcs.back().get();
}

}  // namespace

namespace ui_internal {

// The pointer returned is to a member of the surface, so it is valid only until DropFullScreen
// deletes that surface.
QImage* FullScreenBacking(CWnd* topLevel) {
  QWidget* widget = topLevel ? topLevel->GetWidget() : nullptr;
  if (!widget) return nullptr;
  auto& surface = TheSurface();
  if (!surface) surface = new FullScreenSurface(topLevel->m_hWnd);
  surface->m_owner = topLevel->m_hWnd;
  // A maximized window covers the screen's available area; its own frame
  // geometry may not have caught up with the maximizing yet.
  QRect area = widget->frameGeometry();
  if (widget->isMaximized() && widget->screen()) area = widget->screen()->availableGeometry();
  if (surface->geometry() != area) surface->setGeometry(area);
  const double ratio = surface->devicePixelRatioF();
  const QSize device(static_cast<int>(std::lround(area.width() * ratio)),
                     static_cast<int>(std::lround(area.height() * ratio)));
  // Replaced only when the size changes, so successive DCs draw on top of the same picture.
  if (surface->backing.size() != device) surface->backing = CreateBackingImage(device.width(), device.height());
  // Shown and focused only when hidden; each later DC request would otherwise grab the focus
  // again.
  if (!surface->isVisible()) {
    surface->show();
    surface->raise();
    surface->activateWindow();
    surface->setFocus();
  }
  return &surface->backing;
}

void PresentFullScreen() {
  if (auto& surface = TheSurface()) surface->update();
}

void HideFullScreen() {
  if (auto& surface = TheSurface()) {
    surface->hide();
    // Frees the pixels but keeps the widget for the next use.
    surface->backing = QImage();
  }
}

void DropFullScreen(HWND owner) {
  auto& surface = TheSurface();
  if (surface && surface->m_owner == owner) delete surface.data();
}

}  // namespace ui_internal

void ReleaseFullScreenSurface() {
  auto& surface = TheSurface();
  if (!surface || surface->isVisible()) return;
  // Later, as this may run inside one of the window system's handlers.
  surface->deleteLater();
  surface = nullptr;
}

void CWnd::Impl::EnsureBacking() {
  if (!client) return;
  const QSize device = ToDevice(client->rect(), Ratio()).size();
  // An image of the right size keeps its picture. After a resize the new one holds nothing drawn
  // yet, so the whole of it is marked for erasing and painting.
  if (backing.size() == device) return;
  backing = CreateBackingImage(device.width(), device.height());
  invalid = QRegion(QRect(QPoint(0, 0), device));
  erasePending = true;
}

bool CWnd::Impl::UpdatesLocked() const { return g_lockedWindow && IsUnder(owner, g_lockedWindow); }

void CWnd::Impl::Paint(const QRect& exposedLogical) {
  EnsureBacking();
  if (backing.isNull()) return;
  // While locked, the region and the erase flag stay as they are for the unlock, and the old
  // picture is presented.
  if (!UpdatesLocked() && !invalid.isEmpty()) {
    // The clip is one rectangle around the whole region: dirty squares of 10 at 0,0 and at 90,90
    // give a clip of 100 x 100.
    const RECT clip = ToRECT(invalid.boundingRect());
    const bool erase = erasePending;
    // Cleared before the messages go out, so that anything a handler invalidates is kept for the
    // next paint instead of being wiped afterwards.
    invalid = QRegion();
    erasePending = false;
    const HWND hwnd = owner->m_hWnd;
    if (erase) {
      HDC eraseDC = CreateSurfaceDC(&backing, clip);
      ::SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(eraseDC), 0);
      DeleteDC(eraseDC);
    }
    // A handler may destroy the window and this Impl with it. From here only locals such as `hwnd`
    // and `dc` may be used until the handle is known to be alive.
    if (!IsWindow(hwnd)) return;
    HDC dc = paintDC = CreateSurfaceDC(&backing, clip);
    ::SendMessage(hwnd, WM_PAINT, 0, 0);
    DeleteDC(dc);
    if (!IsWindow(hwnd)) return;  // the paint closed the window; its image went with it
    paintDC = nullptr;
  }
  Present(client, exposedLogical);
}

void CWnd::Impl::Present(QWidget* target, const QRect& logical) {
  if (!target || backing.isNull()) return;
  QPainter painter(target);
  const double ratio = Ratio();
  const QRect device = ToDevice(logical, ratio).intersected(backing.rect());
  DrawBacking(painter, QRectF(logical), backing, QRectF(device), ratio);
}

// Copies part of the image to the screen again without adding to the invalid region, so it asks
// for no WM_PAINT of its own.
void CWnd::PresentRect(const RECT& rect) {
  if (QWidget* client = m_pImpl->client) client->update(ToLogical(ToQRect(rect), m_pImpl->Ratio()));
}

void CWnd::Invalidate(BOOL erase) {
  RECT all;
  GetClientRect(&all);
  InvalidateRect(&all, erase);
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) {
  Impl& impl = *m_pImpl;
  QWidget* client = impl.client;
  if (!client) return;
  RECT all;
  GetClientRect(&all);
  QRect area = rect ? ToQRect(*rect).intersected(ToQRect(all)) : ToQRect(all);
  if (!rect) area = ToQRect(all);
  if (impl.paints) {
    if (area.isEmpty()) return;
    impl.invalid += area;
    // Once requested, erasing stays pending until a paint; a later call with FALSE does not cancel
    // it.
    if (erase) impl.erasePending = true;
    client->update(ToLogical(area, impl.Ratio()));
  } else {
    // Qt paints this client, so no region is kept and the whole of it is updated whatever `rect`
    // says.
    client->update();
  }
}

// Takes area out of the next paint but leaves erasePending as it was. A null rectangle clears the
// whole region.
void CWnd::ValidateRect(LPCRECT rect) {
  Impl& impl = *m_pImpl;
  if (!rect) {
    impl.invalid = QRegion();
  } else {
    impl.invalid -= ToQRect(*rect);
  }
}

void CWnd::UpdateWindow() {
  Impl& impl = *m_pImpl;
  // repaint() runs the paint event at once, so WM_PAINT has been handled when this returns, unless
  // updates are locked.
  if (impl.client && impl.paints && !impl.invalid.isEmpty() && impl.client->isVisible()) impl.client->repaint();
  // A frame's bars, menu and children are Qt's to paint: what waits to be
  // painted, now, so that it is on the screen before a caller blocks the
  // loop. Qt keeps it as deferred updates of the widgets (a window just
  // shown, say) that become one update request of the top-level window;
  // what was painted already (at the window's first exposure) is not again.
  if (!impl.paints && impl.widget && impl.widget->isWindow() && impl.widget->isVisible()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QCoreApplication::sendPostedEvents(impl.widget, QEvent::UpdateRequest);
  }
}

BOOL CWnd::RedrawWindow(LPCRECT rect, HRGN region, UINT flags) {
  (void)region;
  if (!m_hWnd) return FALSE;
  if (flags & RDW_INVALIDATE) InvalidateRect(rect, (flags & RDW_ERASE) ? TRUE : FALSE);
  if (flags & RDW_FRAME) {
    if (QWidget* widget = m_pImpl->widget) widget->update();
  }
  if (flags & RDW_ALLCHILDREN) {
    // Descendants are handled before the window itself. `rect` is in this window's coordinates, so
    // they are invalidated whole.
    for (CWnd* window : AllWindows()) {
      if (window != this && window->m_hWnd && IsUnder(window, m_hWnd)) {
        if (flags & RDW_INVALIDATE) window->InvalidateRect(nullptr, (flags & RDW_ERASE) ? TRUE : FALSE);
        if (flags & RDW_UPDATENOW) window->UpdateWindow();
      }
    }
  }
  if (flags & RDW_UPDATENOW) UpdateWindow();
  return TRUE;
}

CDC* CWnd::GetDC() {
  Impl& impl = *m_pImpl;
  if (!m_hWnd || !impl.client) return nullptr;
  // Makes the image before the first paint or after a resize, so drawing has somewhere to go.
  if (impl.paints) impl.EnsureBacking();
  if (impl.backing.isNull()) {
    // A window the platform does not paint has no image: the DC draws on nothing.
    return HandOut(impl, CreateDisplayDC());
  }
  return HandOut(impl, CreateSurfaceDC(&impl.backing));
}

CDC* CWnd::GetDCEx(HRGN clip, DWORD flags) {
  (void)clip;
  Impl& impl = *m_pImpl;
  if (!m_hWnd) return nullptr;
  // A window DC on a top-level window means the full-screen surface here. Other requests get the
  // ordinary client DC.
  if ((flags & DCX_WINDOW) && impl.widget && impl.widget->isWindow()) {
    QImage* surface = FullScreenBacking(this);
    return surface ? HandOut(impl, CreateSurfaceDC(surface)) : nullptr;
  }
  return GetDC();
}

int CWnd::ReleaseDC(CDC* pDC) {
  Impl& impl = *m_pImpl;
  for (size_t i = 0; i < impl.dcs.size(); ++i) {
    if (impl.dcs[i].get() != pDC) continue;
    // Copied out first, since erasing the entries destroys the CDC and loses the handle that
    // DeleteDC needs.
    HDC dc = impl.dcHandles[i];
    impl.dcs.erase(impl.dcs.begin() + static_cast<std::ptrdiff_t>(i));
    impl.dcHandles.erase(impl.dcHandles.begin() + static_cast<std::ptrdiff_t>(i));
    DeleteDC(dc);
    // What the DC drew shows now (the full-screen surface, or the client).
    if (auto& surface = TheSurface(); surface && surface->isVisible() && surface->m_owner == m_hWnd) {
      PresentFullScreen();
    } else if (impl.client) {
      impl.client->update();
    }
    return 1;
  }
  return 0;
}

BOOL CWnd::LockWindowUpdate() { return ::LockWindowUpdate(m_hWnd); }
void CWnd::UnlockWindowUpdate() { ::LockWindowUpdate(nullptr); }

// Keeps the handle rather than the pointer, so the destructor can tell whether the window still
// exists before releasing.
CClientDC::CClientDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr) {
  m_hDC = m_hWnd ? ::GetDC(m_hWnd) : nullptr;
}

CClientDC::~CClientDC() {
  if (m_hDC && IsWindow(m_hWnd)) ::ReleaseDC(m_hWnd, m_hDC);
}

// Borrows the DC that Impl::Paint creates and deletes, so it has one only while WM_PAINT is being
// handled.
CPaintDC::CPaintDC(CWnd* window) : CDC(window ? window->GetImpl()->paintDC : nullptr) {}

// ---- On handles ---------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  CWnd* window = CWnd::FromHandle(hwnd);
  if (!window) return FALSE;
  window->InvalidateRect(rect, erase);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  CWnd* window = CWnd::FromHandle(hwnd);
  if (!window) return FALSE;
  window->UpdateWindow();
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  CWnd* window = CWnd::FromHandle(hwnd);
  return window ? window->RedrawWindow(rect, region, flags) : FALSE;
}

HDC GetDC(HWND hwnd) {
  CWnd* window = CWnd::FromHandle(hwnd);
  CDC* dc = window ? window->GetDC() : nullptr;
  return dc ? dc->m_hDC : nullptr;
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  CWnd* window = CWnd::FromHandle(hwnd);
  CDC* dc = window ? window->GetDCEx(clip, flags) : nullptr;
  return dc ? dc->m_hDC : nullptr;
}

int ReleaseDC(HWND hwnd, HDC dc) {
  CWnd* window = CWnd::FromHandle(hwnd);
  if (!window) return 0;
  auto& impl = *window->GetImpl();
  for (size_t i = 0; i < impl.dcHandles.size(); ++i) {
    // Translates the handle to its CDC by position, so the member function removes both entries
    // together.
    if (impl.dcHandles[i] == dc) return window->ReleaseDC(impl.dcs[i].get());
  }
  return 0;
}

BOOL LockWindowUpdate(HWND hwnd) {
  // One window holds the lock at a time. Another is refused while the holder lives; a destroyed
  // holder is replaced, and the holder may lock again.
  if (hwnd && g_lockedWindow && g_lockedWindow != hwnd && IsWindow(g_lockedWindow)) return FALSE;
  const HWND previous = g_lockedWindow;
  g_lockedWindow = hwnd;
  if (!hwnd) {
    HideFullScreen();
    // What was deferred paints now.
    for (CWnd* window : AllWindows()) {
      // Only windows under the former holder that still have an invalid region are updated;
      // unlocking with nothing locked updates none.
      if (previous && window->m_hWnd && IsUnder(window, previous) && !window->GetImpl()->invalid.isEmpty()) {
        if (QWidget* client = window->GetClientWidget()) client->update();
      }
    }
  }
  return TRUE;
}

// CWnd: timers and mouse capture.
#include "platform/ui/window_impl.h"

namespace {
// Gives windows their timers, one QTimer per window and id, with ticks sent as WM_TIMER, and keeps
// one mouse capture handle shared by all windows.
HWND g_capture = nullptr;  // UI thread only
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void* timerProc) {
  (void)timerProc;
  if (!m_hWnd) return 0;
  auto& timer = m_pImpl->timers[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    // Animation frames are due to the millisecond; a coarse timer may fire
    // 5% of its interval late.
    timer->setTimerType(Qt::PreciseTimer);
    const HWND hwnd = m_hWnd;
    QObject::connect(timer.get(), &QTimer::timeout, [hwnd, id] { ::SendMessage(hwnd, WM_TIMER, id, 0); });
  }
  timer->start(static_cast<int>(std::min<UINT>(elapseMs, 0x7FFFFFFF)));
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  const auto found = m_pImpl->timers.find(id);
  if (found == m_pImpl->timers.end() || !found->second->isActive()) return FALSE;
  // Stopped, not deleted: a handler may kill the timer whose timeout it
  // runs in. The window's end deletes it.
  found->second->stop();
  return TRUE;
}

CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, void* timerProc) {
  CWnd* window = CWnd::FromHandle(hwnd);
  return window ? window->SetTimer(id, elapseMs, timerProc) : 0;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  CWnd* window = CWnd::FromHandle(hwnd);
  return window ? window->KillTimer(id) : FALSE;
}

HWND SetCapture(HWND hwnd) {
  const HWND previous = g_capture;
  g_capture = IsWindow(hwnd) ? hwnd : nullptr;
  return previous;
}

BOOL ReleaseCapture() {
  g_capture = nullptr;
  return TRUE;
}

HWND GetCapture() {
  // A window may be destroyed while holding the capture, so a dead handle is dropped on reading.
  if (g_capture && !IsWindow(g_capture)) g_capture = nullptr;
  return g_capture;
}

// The life of a load context: made with its events and lock, its thread
// started, then ended in order.
#include "document/load_context.h"

#include "app/app_options.h"
#include "document/load_thread.h"
#include "document/loaded_image.h"
#include "platform/ui/messages.h"

// The options are copied as plain values before any thread exists, so the load thread can read
// them without a lock.
LoadContext* CreateLoadContext(const AppOptions& options) {
  auto* context = new LoadContext;
  context->m_nDctMethod = options.m_nDctMethod;
  context->m_nUpsampling = options.m_nUpsampling;
  context->m_bDither = options.m_bDither;
  context->m_bTwoPassQuantize = options.m_bTwoPassQuantize;
  context->m_bAutoOrient = options.m_bAutoOrient;
  context->m_hRequestEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  context->m_hQuitEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  context->m_hDoneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Manual reset keeps the signal up, so a WaitForPictureSize that starts after the size is known
  // returns at once.
  context->m_hSizeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  InitializeCriticalSection(&context->m_bitmapLock);
  InitializeCriticalSection(&context->m_notifyLock);
  context->m_bAbort = FALSE;
  return context;
}

BOOL WaitForPictureSize(const LoadContext* context, const LoadedImage* picture, DWORD milliseconds) {
  // Either way the event ends the wait: once the load is over no size comes.
  WaitForSingleObject(context->m_hSizeEvent, milliseconds);
  // The wait's own result is ignored: after a timeout or a load that ended without a size, a zero
  // width or height gives FALSE.
  return picture->m_nWidth != 0 && picture->m_nHeight != 0;
}

void SetNotifyWindow(LoadContext* context, HWND window) {
  // Naming the window and taking the held result share one hold of the lock, so a result arriving
  // meanwhile is either posted by PostLoadResult or found here, not lost between the two.
  EnterCriticalSection(&context->m_notifyLock);
  context->m_hwndNotify = window;
  const UINT held = context->m_nHeldResult;
  context->m_nHeldResult = 0;
  if (held != 0) PostMessage(window, held, 0, 0);
  LeaveCriticalSection(&context->m_notifyLock);
}

void PostLoadResult(LoadContext* context, UINT message) {
  EnterCriticalSection(&context->m_notifyLock);
  if (context->m_hwndNotify) {
    PostMessage(context->m_hwndNotify, message, 0, 0);
  } else {
    // There is one slot, so a later result replaces an earlier one; 0 can mean none because the
    // result messages start at WM_USER + 1.
    context->m_nHeldResult = message;
  }
  LeaveCriticalSection(&context->m_notifyLock);
}

BOOL StartLoadThread(LoadContext* context) {
  return AfxBeginThread(LoadThreadProc, context, THREAD_PRIORITY_BELOW_NORMAL, 0, 0, nullptr) ? TRUE : FALSE;
}

void EndLoadContext(LoadContext* context, BOOL threadStarted) {
  if (!context) return;
  context->m_bAbort.store(TRUE, std::memory_order_relaxed);  // the events below order the stop
  SetEvent(context->m_hQuitEvent);
  SetEvent(context->m_hRequestEvent);
  // Without a thread nothing would signal this event and the wait would not end, hence FALSE after
  // a failed StartLoadThread.
  if (threadStarted) WaitForSingleObject(context->m_hDoneEvent, INFINITE);
  CloseHandle(context->m_hRequestEvent);
  CloseHandle(context->m_hQuitEvent);
  CloseHandle(context->m_hDoneEvent);
  CloseHandle(context->m_hSizeEvent);
  DeleteCriticalSection(&context->m_bitmapLock);
  DeleteCriticalSection(&context->m_notifyLock);
  delete context;
}

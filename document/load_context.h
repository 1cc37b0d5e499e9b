// The record through which the UI thread and a document's load thread talk.
#pragma once

#include <atomic>
#include <string>

#include "platform/kernel/kernel.h"

class LoadedImage;
struct AppOptions;

struct LoadContext {
  // Copies of the decoding options, made with the context (the rows of
  // app/option_table.h that name these fields).
  LONG m_nDctMethod = 0;
  LONG m_nUpsampling = 0;
  BOOL m_bDither = FALSE;
  BOOL m_bTwoPassQuantize = FALSE;
  BOOL m_bAutoOrient = TRUE;  // the camera's orientation applied
  // Receives WM_IMAGE_LOADED / WM_IMAGE_FAILED. Named before the first
  // request, or with SetNotifyWindow while a load runs (one started before
  // its view existed); read under m_notifyLock.
  HWND m_hwndNotify = nullptr;
  UINT m_nHeldResult = 0;  // a result that came while no window was named; under m_notifyLock
  CRITICAL_SECTION m_notifyLock;
  HANDLE m_hRequestEvent = nullptr;  // manual reset
  HANDLE m_hQuitEvent = nullptr;     // auto reset
  HANDLE m_hDoneEvent = nullptr;     // auto reset
  // Manual reset: set by the load thread once the picture's size is known
  // or its load has ended, cleared as it takes the next request. Only the
  // first request's is awaited, so no earlier picture's signal is seen.
  HANDLE m_hSizeEvent = nullptr;
  CRITICAL_SECTION m_bitmapLock;
  // How far the current picture's rows have been delivered, top first (-1
  // before the first). The UI thread sets it to -1 in RequestPicture, while the
  // load thread is idle; during a decode only the load thread writes it.
  // Stored with release after the rows are in place, so the UI thread,
  // reading it (acquire or stronger), finds the rows it counts.
  std::atomic<LONG> m_nRowsDone{0};
  // How the counted rows stand on the shown picture: 1, shown rows top first;
  // any other orientation, the file's rows turned by it (a turned JPEG's).
  // Written by the load thread before it counts a row.
  std::atomic<int> m_nRowsOrientation{1};
  // Set by the UI thread to stop a decode; the load thread polls it before
  // every row. Relaxed both ways: it publishes no data (the stop is then
  // ordered by the events StopLoadThread signals and waits on).
  std::atomic<BOOL> m_bAbort{FALSE};
  std::string m_strError;
  std::string m_strWarning;         // the load message buffer after a load that succeeded
  LoadedImage* m_pImage = nullptr;  // not owned
};

constexpr UINT WM_IMAGE_LOADED = WM_USER + 1;
constexpr UINT WM_IMAGE_FAILED = WM_USER + 2;
constexpr UINT WM_REALIZE_IMAGE_PALETTE = WM_USER + 3;

// A context for one document: its events and lock made, the decoding
// options copied from `options` (later changes do not reach it), no
// picture yet. The viewer's documents and the decode tool both start here.
LoadContext* CreateLoadContext(const AppOptions& options);
// Waits until `picture`, the one being decoded, has its size, its load has
// ended, or `milliseconds` have passed; TRUE when width and height are known.
BOOL WaitForPictureSize(const LoadContext* context, const LoadedImage* picture, DWORD milliseconds);
// Names the window that receives the load's results; a result that came
// before it was named is posted to it now.
void SetNotifyWindow(LoadContext* context, HWND window);
// Posts a result to the named window, or keeps it for the one named later.
void PostLoadResult(LoadContext* context, UINT message);
// Asks the load thread to decode `picture` (not owned) next: it becomes the
// context's current picture, none of its rows delivered yet, and the thread
// wakes. The one way every load is asked for; only while the thread is idle
// (nothing asked yet, or the last picture's result has come).
void RequestPicture(LoadContext* context, LoadedImage* picture);
// Starts the context's load thread (below normal priority); FALSE, with the
// thread's last error set, when it cannot be made.
BOOL StartLoadThread(LoadContext* context);
// Aborts a decode, ends the thread (waiting for it when `threadStarted`),
// then closes the events, deletes the lock and frees the context. Null is
// nothing to do.
void EndLoadContext(LoadContext* context, BOOL threadStarted);

// Whether the UI thread asked the decode to stop (see m_bAbort).
inline bool AbortRequested(const LoadContext* context) {
  return context->m_bAbort.load(std::memory_order_relaxed) != FALSE;
}

// Counts `rows` rows of the current picture as delivered (see m_nRowsDone).
inline void PublishRowsDone(LoadContext* context, LONG rows) {
  context->m_nRowsDone.store(rows, std::memory_order_release);
}
// One more row delivered (during a decode the load thread is the counter's
// only writer).
inline void CountRowDone(LoadContext* context) {
  PublishRowsDone(context, context->m_nRowsDone.load(std::memory_order_relaxed) + 1);
}

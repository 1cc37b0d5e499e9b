// Window handles and the messages sent and posted to them. Any object that
// takes messages (a window of ours, or a test's receiver) registers for a
// handle; posting works from any thread, delivery is on the UI thread.
#pragma once

#include "platform/kernel/wintypes.h"

class CMessageTarget {
 public:
  virtual ~CMessageTarget() = default;
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Handles are never reused, so a stale handle never reaches a newer window.
HWND RegisterWindowHandle(CMessageTarget* target);
// From now on messages to the handle are dropped (also those already queued).
void UnregisterWindowHandle(HWND hwnd);
CMessageTarget* TargetFromHandle(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// Any thread: queues the message for the UI thread. FALSE (and nothing
// queued) when the window does not exist; the existence check and the
// queueing happen under one lock.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// UI thread: calls the window at once; 0 for a window that does not exist.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The message box drawn as a real Qt box with the application's title.
// Callable from any thread: on the UI thread it shows the box at once; off
// it, the UI thread shows the box (without a nested loop of its own) and the
// caller waits until it is dismissed. A UI thread that is itself blocked
// (waiting in StopLoadThread for the very thread that asks) cannot run the
// box; when it gives no sign of running its loop for kPickUpGraceMs, the
// caller goes on with the box's default answer and the box is still shown to
// the user, so nothing deadlocks and no message is lost.
#pragma once

#include <functional>

#include "platform/kernel/kernel.h"

constexpr unsigned kPickUpGraceMs = 1500;

// Installs the Qt box as the kernel's message box handler (AfxWinMain does),
// and lets held boxes go to it.
void InstallQtMessageBoxHandler();
// Installs a handler under which a box waits until ReleaseHeldMessageBoxes
// (which InstallQtMessageBoxHandler calls) and is then shown as the Qt box:
// for work begun before Qt has reached the window system.
void HoldMessageBoxesUntilQt();
void ReleaseHeldMessageBoxes();
// What actually shows a box on the UI thread: the QMessageBox by default;
// tests replace it (an empty function restores the QMessageBox).
using MessageBoxPresenter = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxPresenter(MessageBoxPresenter presenter);
// The handler itself (what InstallQtMessageBoxHandler installs).
int ShowQtMessageBox(const MessageBoxRequest& request);
// The default answer of a box nobody could answer (the first button).
int DefaultMessageBoxAnswer(UINT type);

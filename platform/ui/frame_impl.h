// The Qt side of frame windows, shared by the class library's translation
// units only.
#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <memory>
#include <vector>

#include "platform/ui/frame_wnd.h"
#include "platform/ui/window_impl.h"

class CStatusBar;

struct CFrameWnd::FrameImpl {
  QPointer<QMainWindow> main;      // top-level frames
  QPointer<QMdiArea> mdiArea;      // the MDI frame's client area
  QPointer<QMdiSubWindow> sub;     // child frames
  std::vector<CControlBar*> bars;  // not owned (members of the frame class)
  std::vector<std::unique_ptr<QShortcut>> shortcuts;
  UINT menuId = 0;  // the menu the bar shows now
  CMDIChildWnd* activeChild = nullptr;
  std::vector<CMDIChildWnd*> children;  // MDI frames: creation order
  bool createFailed = false;

  CStatusBar* StatusBar() const;
};

namespace ui_internal {
// Fills the frame's menu bar from menu resource `id` (no-op when it shows it).
void BuildMenuBar(CFrameWnd* frame, UINT id);
// The accelerators of resource `id` on the frame's window.
void InstallAccelerators(CFrameWnd* frame, UINT id);
// Runs a command from a menu, button or accelerator after the current event.
void PostFrameCommand(CFrameWnd* frame, UINT id);
// A new top-level window's first place: most of the screen, a little in
// from its top left corner (the program moves it to a stored rectangle).
void PlaceNewTopLevel(QWidget* window);
// The idle text: string 57345, or "Ready".
std::string IdleText();
}  // namespace ui_internal

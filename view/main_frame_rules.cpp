// The main frame's drop rule and show-state bookkeeping.
#include "view/main_frame_rules.h"

#include "app/app_options.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

bool DropBecomesSlideShow(int dropAction, BOOL addToList, int openAction, UINT fileCount, std::size_t slideListLength) {
  const std::size_t total = addToList ? fileCount + slideListLength : 0;
  if (dropAction == kDropSlideShow && total > 1) return true;
  // This test ignores the slide list: two dropped files are enough, while a single one falls
  // through to the frame's ordinary drop handling.
  if (openAction == kOpenReplaceCurrent && fileCount > 1) return true;
  return false;
}

int ShowStateFromSize(UINT sizeType) {
  // OnSize stops on this value before writing the options, so the state from before minimizing
  // survives for OnDropFiles to restore an iconic frame with.
  if (sizeType == SIZE_MINIMIZED || sizeType == SIZE_MAXHIDE) return kShowStateUnchanged;
  return sizeType == SIZE_MAXIMIZED ? kShowMaximized : kShowNormal;
}

int ShowStateFromPlacement(UINT showCmd) {
  // Unlike a size event, closing does record the minimized state.
  if (showCmd == static_cast<UINT>(SW_SHOWMINIMIZED) || showCmd == static_cast<UINT>(SW_MINIMIZE))
    return kShowMinimized;
  if (showCmd == static_cast<UINT>(SW_SHOWMAXIMIZED)) return kShowMaximized;
  return kShowNormal;
}

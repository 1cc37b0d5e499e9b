// The main frame's drop rule and show-state bookkeeping.
#include "view/main_frame_rules.h"

#include "platform/ui/messages.h"
#include "platform/ui/window.h"

bool DropBecomesSlideShow(int dropAction, BOOL addToList, int openAction, UINT fileCount, std::size_t slideListLength) {
  const std::size_t total = addToList ? fileCount + slideListLength : 0;
  if (dropAction == 1 && total > 1) return true;
  if (openAction == 1 && fileCount > 1) return true;
  return false;
}

int ShowStateFromSize(UINT sizeType) {
  if (sizeType == SIZE_MINIMIZED || sizeType == SIZE_MAXHIDE) return -1;
  return sizeType == SIZE_MAXIMIZED ? 2 : 1;
}

int ShowStateFromPlacement(UINT showCmd) {
  if (showCmd == static_cast<UINT>(SW_SHOWMINIMIZED) || showCmd == static_cast<UINT>(SW_MINIMIZE)) return 0;
  if (showCmd == static_cast<UINT>(SW_SHOWMAXIMIZED)) return 2;
  return 1;
}

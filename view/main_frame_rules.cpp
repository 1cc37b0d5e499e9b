// The main frame's drop rule and show-state bookkeeping.
#include "view/main_frame_rules.h"

namespace {
constexpr UINT kSizeMinimized = 1;  // SIZE_MINIMIZED
constexpr UINT kSizeMaximized = 2;  // SIZE_MAXIMIZED
constexpr UINT kSizeMaxHide = 4;    // SIZE_MAXHIDE
constexpr UINT kShowMinimized = 2;  // SW_SHOWMINIMIZED
constexpr UINT kShowMaximized = 3;  // SW_SHOWMAXIMIZED
constexpr UINT kMinimize = 6;       // SW_MINIMIZE
}  // namespace

bool DropBecomesSlideShow(int dropAction, BOOL addToList, int openAction, UINT fileCount, std::size_t slideListLength) {
  const std::size_t total = addToList ? fileCount + slideListLength : 0;
  if (dropAction == 1 && total > 1) return true;
  if (openAction == 1 && fileCount > 1) return true;
  return false;
}

int ShowStateFromSize(UINT sizeType) {
  if (sizeType == kSizeMinimized || sizeType == kSizeMaxHide) return -1;
  return sizeType == kSizeMaximized ? 2 : 1;
}

int ShowStateFromPlacement(UINT showCmd) {
  if (showCmd == kShowMinimized || showCmd == kMinimize) return 0;
  if (showCmd == kShowMaximized) return 2;
  return 1;
}

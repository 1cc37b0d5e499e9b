// The main frame's decisions that need no window: what a drop becomes, and
// the show state kept in the options from a size event or the placement.
#pragma once

#include <cstddef>

#include "platform/kernel/wintypes.h"

// A drop of `fileCount` files becomes a slide show when "Create a slide show
// from files" is chosen and, counting the slide list only while "Add to
// existing list" is set, more than one picture would be in it; or when
// "Replace Current Window" is chosen and more than one file is dropped.
bool DropBecomesSlideShow(int dropAction, BOOL addToList, int openAction, UINT fileCount, std::size_t slideListLength);

// What ShowStateFromSize returns when the event leaves the stored state alone.
constexpr int kShowStateUnchanged = -1;

// The show state that a size event records (kShowMaximized, kShowNormal
// otherwise), or kShowStateUnchanged when the event leaves the stored state
// alone (minimized, or hidden behind a maximized window).
int ShowStateFromSize(UINT sizeType);

// The show state (a ShowStateValue) stored on close from the placement's
// show command: minimized, maximized, or normal otherwise.
int ShowStateFromPlacement(UINT showCmd);

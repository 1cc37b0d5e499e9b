// Turning a decoded picture where it is stored, for the user's turn
// commands: its 8-bit rows or its device bitmap are made anew in the turned
// shape and the old ones freed.
#pragma once

#include "platform/kernel/wintypes.h"

class LoadedImage;

// Turns `image` (loaded, not being decoded, no animation playing; UI thread) by `orientation`
// (readers/orientation.h). FALSE, leaving it as it was, when the new
// storage cannot be had.
BOOL TurnPicture(LoadedImage* image, int orientation);

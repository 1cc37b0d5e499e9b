// The decisions of start-up and of opening a file that need no window: the
// show command at start, the slide-show pseudo-name and the "Replace Current
// Window" test. The cleaning of a path to open is the kernel's
// (CleanOpenPath, PathToOpen), shared with a second start's hand-over.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/wintypes.h"

// The show command of the main window at start. Without a command line the
// stored state is restored (0 minimized, 1 normal, 2 maximized; any other
// value is shown normally); with one, a minimized last state is shown
// normally so that the picture can be seen.
int ChooseShowCommand(bool commandLineEmpty, int showState);

// The slide-show pseudo-path "A List" (and any path that, lower-cased, ends
// in "a list") never enters the recent-file list.
bool IsSlideShowName(const std::string& path);

// True when opening `requested` (as received) shows another file than the
// picture `shown`: then the active window is replaced. The request is taken
// as an open takes it and both are made absolute first, so that a relative
// or quoted name of the picture on screen counts as the same file.
bool IsDifferentPicture(const std::string& requested, const std::string& shown);

// The extensions of a template's filter-extension field
// (".jpg;*.gif;*.pcd;*.bmp" gives .jpg .gif .pcd .bmp).
std::vector<std::string> SplitFilterExtensions(const std::string& field);

// "miravel: PATH: REASON" on standard error, for what a start named on the
// command line (or handed over) that could not be opened.
void ReportToStandardError(const std::string& path, const std::string& reason);

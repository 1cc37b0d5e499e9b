// The desktop entry's fixed fields. Registration fills in the program's
// title, the type name, the command and the picture types.
#pragma once

#include "platform/ui/shell_registration.h"

// The one desktop-entry id: the installed entry's name and the start's own.
inline constexpr const char* kMiravelDesktopId = "org.tarnwick.Miravel.desktop";
// The name a start of an earlier version gave its own entry.
inline constexpr const char* kEarlierDesktopId = "miravel.desktop";

DesktopEntry MiravelDesktopEntry();

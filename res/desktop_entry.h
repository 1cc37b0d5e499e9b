// The desktop entry's fixed fields. Registration fills in the program's
// title, the type name, the command and the picture types.
#pragma once

#include "platform/ui/shell_registration.h"

DesktopEntry MiravelDesktopEntry();

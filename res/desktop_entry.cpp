// The desktop entry template (see desktop_entry.h).
#include "res/desktop_entry.h"

DesktopEntry MiravelDesktopEntry() {
  DesktopEntry entry;
  entry.fileName = kMiravelDesktopId;
  entry.comment = "Graphics image viewing";
  entry.icon = "miravel";
  return entry;
}

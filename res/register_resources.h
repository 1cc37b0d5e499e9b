// Hands the program's resources (strings, menus, accelerators, the toolbar
// strip, icons and dialog templates) to the platform, which finds them by
// number. Called once by main before the application starts, and by tests.
#pragma once

void RegisterResources();

// Registering the program with the desktop: its desktop entry in
// $XDG_DATA_HOME/applications (default ~/.local/share/applications) and, for
// picture types that have no default application yet, a default in
// $XDG_CONFIG_HOME/mimeapps.list (default ~/.config). Types that already
// have a default keep it. Every write replaces its file atomically.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/wintypes.h"

struct DesktopEntry {
  std::string fileName = "miravel.desktop";
  std::string name;  // "Miravel"
  std::string genericName;
  std::string comment;
  std::string exec;  // the Exec line as written (QuoteExecArgument for the program path)
  std::string icon;  // a path or an icon name; may be empty
  std::vector<std::string> mimeTypes;
};

// The full path of the running program (its executable).
std::string GetExecutablePath();
// A desktop entry Exec argument: quoted, with ", `, $ and \ escaped.
std::string QuoteExecArgument(const std::string& argument);
// The media type of an extension (".jpg" -> "image/jpeg", ".gif", ".bmp",
// ".pcd" -> "image/x-photo-cd"); empty for an unknown one. Case ignored.
std::string MimeTypeForExtension(const std::string& extension);

std::string DesktopEntryPath(const std::string& fileName);
std::string MimeAppsListPath();
// Writes the entry; FALSE when the file could not be written.
BOOL WriteDesktopEntry(const DesktopEntry& entry);
// The default application of a type in mimeapps.list ("" when none or empty).
std::string GetDefaultApplication(const std::string& mimeType);
// Makes desktopFile the default of mimeType unless the type already has a
// non-empty default. TRUE when the type now has a default (set or kept).
BOOL SetDefaultApplicationIfUnset(const std::string& mimeType, const std::string& desktopFile);

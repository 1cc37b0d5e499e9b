// Registering the program with the desktop: its desktop entry in
// $XDG_DATA_HOME/applications (default ~/.local/share/applications) unless
// an installed one runs the same program and, for picture types that have
// no default application anywhere in the XDG lookup yet, a default in
// $XDG_CONFIG_HOME/mimeapps.list (default ~/.config). Types that already
// have a default keep it. Every write replaces its file atomically.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/wintypes.h"

struct DesktopEntry {
  std::string fileName = "org.tarnwick.Miravel.desktop";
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

std::string DesktopEntryPath(const std::string& fileName);
std::string MimeAppsListPath();
// Writes the entry (marked as the start's own); FALSE when the file could
// not be written, or an entry there cannot be read (past 1 MiB).
BOOL WriteDesktopEntry(const DesktopEntry& entry);
// The installed entry of that name (applications/ under XDG_DATA_DIRS)
// whose Exec runs `executable` (a bare name found along PATH); "" if none.
std::string FindInstalledDesktopEntry(const std::string& fileName, const std::string& executable);
// Removes the user's entry of that name when a start of this program wrote
// it; any other file stays. TRUE when removed.
BOOL RemoveOwnDesktopEntry(const std::string& fileName);
// The mimeapps files of the XDG lookup, first to last: the user's config,
// XDG_CONFIG_DIRS, the user's data, XDG_DATA_DIRS (each with the current
// desktops' lists first), then the older defaults.list files.
std::vector<std::string> MimeAppsLookupFiles();
// The default application of a type: the first non-empty one the lookup
// finds ("" when none).
std::string GetDefaultApplication(const std::string& mimeType);
// Makes desktopFile the default of mimeType unless the type already has a
// non-empty default. TRUE when the type now has a default (set or kept).
BOOL SetDefaultApplicationIfUnset(const std::string& mimeType, const std::string& desktopFile);
// In the user's mimeapps.list, a default naming the id `from` names `to`
// instead (an entry that was renamed). TRUE unless the list could not be
// read or written.
BOOL RenameDefaultApplication(const std::string& from, const std::string& to);

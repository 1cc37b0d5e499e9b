// The desktop entry and the default applications of mimeapps.list.
#include "platform/ui/shell_registration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/kernel/profile_file_io.h"

namespace {

// Registers the program with the desktop through text files: it writes and removes the user's
// desktop entry, and reads and edits the defaults in mimeapps.list. Folders come from the XDG
// environment variables, with fallbacks under the home folder or the system's usual places.
// Lookups walk the files in order of precedence and stop at the first answer. Changes go to the
// user's own files: the old text is read, edited as lines and replaced as a whole by
// WriteFileAtomically. No state is kept between calls, so each call sees the environment and files
// as they are then.
std::string Home() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
  const char* value = std::getenv(variable);
  // Relative values are invalid by the base-directory rules and are ignored.
  if (value && value[0] == '/') return value;
  return Home() + "/" + fallbackUnderHome;
}

// The non-empty parts of a colon-separated list.
std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < text.size()) {
    // The min turns npos into the text's size, so the last part ends the loop. "a::b" gives "a"
    // and "b": the second pass has start and end both at 2 and adds nothing.
    const size_t end = std::min(text.find(':', start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A colon-separated list of folders; relative entries are ignored.
std::vector<std::string> XdgList(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  std::vector<std::string> folders;
  // An empty variable counts as unset. One that holds nothing but relative entries does not bring
  // the fallback back; the list is then empty.
  for (const std::string& folder : SplitColons(value && value[0] ? value : fallback)) {
    if (folder[0] == '/') folders.push_back(folder);
  }
  return folders;
}

// Writes beside the target, then renames, so a crash never leaves half a file:
// the profile files' replace, whose temporary is made afresh and never
// through a link put at its name. A link at the target (a managed dotfile,
// say) stays a link: the file it names is replaced.
bool WriteFileAtomically(const std::string& linkOrPath, const std::string& contents) {
  std::error_code ec;
  std::string path = linkOrPath;
  if (std::filesystem::is_symlink(linkOrPath, ec)) {
    const auto target = std::filesystem::weakly_canonical(linkOrPath, ec);
    if (ec) return false;
    path = target.string();
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  struct stat old {};
  const bool existed = ::stat(path.c_str(), &old) == 0;
  return kernel_internal::ReplaceProfileFile(path, contents, existed ? &old : nullptr);
}

// A value of the desktop entry's string type: backslash and line breaks escaped.
std::string EscapeValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      // The backslash must be doubled as well, or a literal backslash followed by n would be read
      // back as a line break.
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// False when the file is there but cannot be read, or is past the profile
// files' bound of 1 MiB (nothing may then be written over it); a missing
// file reads as empty.
bool ReadFile(const std::string& path, std::string& text) {
  using kernel_internal::ProfileRead;
  const ProfileRead read =
      kernel_internal::ReadProfileFile(path, kernel_internal::ProfileLinks::kFollow, text, nullptr);
  return read == ProfileRead::kOk || read == ProfileRead::kMissing;
}

// An unreadable file looks empty here, which suits lookups. Code that writes the file back needs
// the two-argument form, which tells the two cases apart.
std::string ReadFile(const std::string& path) {
  std::string text;
  ReadFile(path, text);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Files with CRLF line ends lose the CR here, so a list that is read, edited and written back
    // ends up with plain line feeds.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

constexpr const char* kDefaultsSection = "[Default Applications]";
// Marks an entry the program's start wrote, which a later start may remove.
constexpr const char* kStartEntryMarker = "X-Miravel-Start-Entry";

// A key's value in the [Desktop Entry] group, its string escapes undone;
// "" when missing.
std::string DesktopEntryValue(const std::string& text, const std::string& key) {
  bool inGroup = false;
  for (const auto& raw : Lines(text)) {
    const std::string line = Trim(raw);
    if (!line.empty() && line[0] == '[') {
      // Another header ends the group, so a key of the same name in an action's group is not
      // taken.
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    const auto equals = line.find('=');
    // The whole key is compared, so "Name[de]" does not match "Name". The first match decides.
    if (!inGroup || equals == std::string::npos || Trim(line.substr(0, equals)) != key) continue;
    const std::string value = Trim(line.substr(equals + 1));
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
      // A lone backslash at the end of the value has nothing to escape and is kept.
      if (value[i] != '\\' || i + 1 >= value.size()) {
        out += value[i];
        continue;
      }
      // Taking both characters at once keeps an escaped backslash from joining the next letter:
      // two backslashes and an n give one backslash and an n. Before other characters the
      // backslash is dropped.
      const char next = value[++i];
      out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return out;
  }
  return "";
}

// The program an Exec value runs: its first argument, unquoted.
std::string ExecProgram(const std::string& exec) {
  std::string program;
  size_t i = exec.find_first_not_of(' ');
  if (i == std::string::npos) return "";
  // When no space follows, npos - i is still larger than what is left and substr stops at the end.
  // "viewer %f" gives "viewer".
  if (exec[i] != '"') return exec.substr(i, exec.find(' ', i) - i);
  for (++i; i < exec.size() && exec[i] != '"'; ++i) {
    // Undoes the backslashes of QuoteExecArgument; an escaped quote therefore does not end the
    // argument.
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
    program += exec[i];
  }
  return program;
}

// A bare program name is looked up along PATH, as the desktop runs it.
std::string ResolveProgram(const std::string& program) {
  std::error_code ec;
  if (program.empty()) return "";
  // Links are resolved so that the result can be compared with the canonical path of the running
  // program.
  if (program.find('/') != std::string::npos) return std::filesystem::weakly_canonical(program, ec).string();
  for (const std::string& folder : XdgList("PATH", "/usr/local/bin:/usr/bin:/bin")) {
    const std::string candidate = folder + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return std::filesystem::weakly_canonical(candidate, ec).string();
  }
  return "";
}

}  // namespace

std::string GetExecutablePath() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return "";
  // A program rebuilt or upgraded while it runs reads as "PATH (deleted)":
  // PATH is where the program is now.
  constexpr std::string_view kDeleted = " (deleted)";
  // The size must be larger than the suffix, so cutting it off leaves at least one character of
  // path.
  if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
    path.resize(path.size() - kDeleted.size());
  return path;
}

std::string QuoteExecArgument(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    // These four characters keep a special meaning inside double quotes. An argument /a$b comes
    // out as "/a\$b" with its quotes.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string DesktopEntryPath(const std::string& fileName) {
  return XdgFolder("XDG_DATA_HOME", ".local/share") + "/applications/" + fileName;
}

std::string MimeAppsListPath() { return XdgFolder("XDG_CONFIG_HOME", ".config") + "/mimeapps.list"; }

BOOL WriteDesktopEntry(const DesktopEntry& entry) {
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + EscapeValue(entry.name) + "\n";
  if (!entry.genericName.empty()) text += "GenericName=" + EscapeValue(entry.genericName) + "\n";
  if (!entry.comment.empty()) text += "Comment=" + EscapeValue(entry.comment) + "\n";
  text += "Exec=" + EscapeValue(entry.exec) + "\n";
  if (!entry.icon.empty()) text += "Icon=" + EscapeValue(entry.icon) + "\n";
  text += "Terminal=false\nCategories=Graphics;Viewer;\n";
  text += std::string(kStartEntryMarker) + "=true\n";
  if (!entry.mimeTypes.empty()) {
    text += "MimeType=";
    for (const auto& type : entry.mimeTypes) text += EscapeValue(type) + ";";
    text += "\n";
  }
  // An entry there that cannot be read (one past 1 MiB) is not replaced.
  const std::string path = DesktopEntryPath(entry.fileName);
  std::string existing;
  if (!ReadFile(path, existing)) return FALSE;
  return WriteFileAtomically(path, text) ? TRUE : FALSE;
}

std::vector<std::string> MimeAppsLookupFiles() {
  // The desktops named by XDG_CURRENT_DESKTOP have lists of their own,
  // read before the common one of each folder.
  std::vector<std::string> desktops;
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  for (std::string name : SplitColons(current ? current : "")) {
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The name becomes part of a file name, and a slash would lead into another folder.
    if (name.find('/') == std::string::npos) desktops.push_back(name);
  }
  std::vector<std::string> files;
  auto addFolder = [&](const std::string& folder) {
    for (const std::string& desktop : desktops) files.push_back(folder + "/" + desktop + "-mimeapps.list");
    files.push_back(folder + "/mimeapps.list");
  };
  // The order of the calls is the precedence, since GetDefaultApplication stops at the first file
  // with an answer: user configuration, system configuration, then the user's and the system's
  // data folders.
  addFolder(XdgFolder("XDG_CONFIG_HOME", ".config"));
  for (const std::string& folder : XdgList("XDG_CONFIG_DIRS", "/etc/xdg")) addFolder(folder);
  const std::string dataHome = XdgFolder("XDG_DATA_HOME", ".local/share");
  const std::vector<std::string> dataDirs = XdgList("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  addFolder(dataHome + "/applications");
  for (const std::string& folder : dataDirs) addFolder(folder + "/applications");
  // The older name of the system's list of defaults.
  files.push_back(dataHome + "/applications/defaults.list");
  for (const std::string& folder : dataDirs) files.push_back(folder + "/applications/defaults.list");
  return files;
}

namespace {
std::string DefaultInFile(const std::string& file, const std::string& mimeType) {
  bool inDefaults = false;
  for (const auto& raw : Lines(ReadFile(file))) {
    const std::string line = Trim(raw);
    if (!line.empty() && line[0] == '[') {
      inDefaults = line == kDefaultsSection;
      continue;
    }
    if (!inDefaults) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos || Trim(line.substr(0, equals)) != mimeType) continue;
    // Dropping the closing semicolons makes a value of ";" count as empty, so the search goes on
    // to the next file. A list "a.desktop;b.desktop;" comes back as "a.desktop;b.desktop".
    std::string value = Trim(line.substr(equals + 1));
    while (!value.empty() && value.back() == ';') value.pop_back();
    return value;
  }
  return "";
}
}  // namespace

std::string FindInstalledDesktopEntry(const std::string& fileName, const std::string& executable) {
  std::error_code ec;
  const std::string running = std::filesystem::weakly_canonical(executable, ec).string();
  // Stopping here matters because ResolveProgram returns "" for a program it cannot find, and the
  // two empty strings would compare as equal.
  if (running.empty()) return "";
  for (const std::string& folder : XdgList("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) {
    const std::string path = folder + "/applications/" + fileName;
    std::string text;
    if (!ReadFile(path, text) || text.empty()) continue;
    // Having the same file name is not enough: the entry must start the program that is running
    // now, wherever links lead. The user's own data folder is not searched.
    if (ResolveProgram(ExecProgram(DesktopEntryValue(text, "Exec"))) == running) return path;
  }
  return "";
}

BOOL RemoveOwnDesktopEntry(const std::string& fileName) {
  const std::string path = DesktopEntryPath(fileName);
  std::string text;
  if (!ReadFile(path, text) || text.empty()) return FALSE;
  // Marked, or written by a start before there was a mark: its fixed fields.
  const bool own =
      DesktopEntryValue(text, kStartEntryMarker) == "true" ||
      (DesktopEntryValue(text, "Name") == "Miravel" && DesktopEntryValue(text, "Comment") == "Graphics image viewing" &&
       DesktopEntryValue(text, "Icon") == "miravel");
  std::error_code ec;
  // The file is removed only when it was recognised as the program's own. FALSE also covers a
  // removal that failed.
  return own && std::filesystem::remove(path, ec) ? TRUE : FALSE;
}

std::string GetDefaultApplication(const std::string& mimeType) {
  for (const std::string& file : MimeAppsLookupFiles()) {
    std::string value = DefaultInFile(file, mimeType);
    if (!value.empty()) return value;
  }
  return "";
}

BOOL SetDefaultApplicationIfUnset(const std::string& mimeType, const std::string& desktopFile) {
  // A default found in one of the lookup files is left alone, even when it names another
  // application, and counts as success.
  if (!GetDefaultApplication(mimeType).empty()) return TRUE;
  std::string existing;
  // Going on with a list that could not be read would replace the user's entries with a single
  // line.
  if (!ReadFile(MimeAppsListPath(), existing)) return FALSE;
  std::vector<std::string> lines = Lines(existing);
  const std::string entry = mimeType + "=" + desktopFile + ";";
  // An empty value of the type is replaced; otherwise the entry goes at the
  // end of the section, which is added when missing.
  bool inDefaults = false, placed = false;
  // Stays npos until the section's header is seen; after that it is the index just past the
  // section's last line that is not blank.
  size_t sectionEnd = std::string::npos;
  for (size_t i = 0; i < lines.size() && !placed; ++i) {
    const std::string line = Trim(lines[i]);
    if (!line.empty() && line[0] == '[') {
      if (inDefaults) break;
      inDefaults = line == kDefaultsSection;
      if (inDefaults) sectionEnd = i + 1;
      continue;
    }
    if (!inDefaults) continue;
    // With the header at 0, an entry at 1, a blank line at 2 and another header at 3, this ends as
    // 2, and the new entry goes in before the blank line.
    if (!line.empty()) sectionEnd = i + 1;
    const auto equals = line.find('=');
    if (equals != std::string::npos && Trim(line.substr(0, equals)) == mimeType) {
      lines[i] = entry;
      placed = true;
    }
  }
  if (!placed) {
    if (sectionEnd == std::string::npos) {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
      lines.push_back(kDefaultsSection);
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    }
  }
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return WriteFileAtomically(MimeAppsListPath(), text) ? TRUE : FALSE;
}

BOOL RenameDefaultApplication(const std::string& from, const std::string& to) {
  std::string existing;
  if (!ReadFile(MimeAppsListPath(), existing)) return FALSE;
  std::vector<std::string> lines = Lines(existing);
  bool inDefaults = false, changed = false;
  for (std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (!line.empty() && line[0] == '[') {
      inDefaults = line == kDefaultsSection;
      continue;
    }
    const auto equals = line.find('=');
    // Other sections, such as added associations, keep the old id.
    if (!inDefaults || equals == std::string::npos) continue;
    // The value is a list of ids, each ended by ";".
    std::string value = Trim(line.substr(equals + 1)), renamed;
    bool hit = false;
    size_t start = 0;
    while (start < value.size()) {
      const size_t end = std::min(value.find(';', start), value.size());
      const std::string id = value.substr(start, end - start);
      hit = hit || id == from;
      // Renaming b.desktop to c.desktop turns "a.desktop;b.desktop" into "a.desktop;c.desktop;".
      // The order stays, since the first id is the preferred one, and empty parts vanish.
      if (!id.empty()) renamed += (id == from ? to : id) + ";";
      start = end + 1;
    }
    // Lines without the old id are written back as they were read, with their spacing.
    if (!hit) continue;
    raw = Trim(line.substr(0, equals)) + "=" + renamed;
    changed = true;
  }
  // Nothing to rename is a success, and the file is not rewritten.
  if (!changed) return TRUE;
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return WriteFileAtomically(MimeAppsListPath(), text) ? TRUE : FALSE;
}

// The desktop entry and the default applications of mimeapps.list.
#include "platform/ui/shell_registration.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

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

// Writes beside the target, then renames, so a crash never leaves half a file.
// A link (a managed dotfile, say) stays a link: the file it names is replaced.
bool WriteFileAtomically(const std::string& linkOrPath, const std::string& contents) {
  std::error_code ec;
  std::string path = linkOrPath;
  if (std::filesystem::is_symlink(linkOrPath, ec)) {
    const auto target = std::filesystem::weakly_canonical(linkOrPath, ec);
    if (ec) return false;
    path = target.string();
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << contents;
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

// A value of the desktop entry's string type: backslash and line breaks escaped.
std::string EscapeValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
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

// False when the file is there but cannot be read (nothing may then be
// written over it); a missing file reads as empty.
bool ReadFile(const std::string& path, std::string& text) {
  text.clear();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return !ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return false;
  text = out.str();
  return true;
}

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
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

constexpr const char* kDefaultsSection = "[Default Applications]";

}  // namespace

std::string GetExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::string QuoteExecArgument(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string MimeTypeForExtension(const std::string& extension) {
  std::string ext;
  for (char c : extension) ext += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".bmp") return "image/bmp";
  if (ext == ".pcd") return "image/x-photo-cd";
  return "";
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
  if (!entry.mimeTypes.empty()) {
    text += "MimeType=";
    for (const auto& type : entry.mimeTypes) text += EscapeValue(type) + ";";
    text += "\n";
  }
  return WriteFileAtomically(DesktopEntryPath(entry.fileName), text) ? TRUE : FALSE;
}

std::string GetDefaultApplication(const std::string& mimeType) {
  bool inDefaults = false;
  for (const auto& raw : Lines(ReadFile(MimeAppsListPath()))) {
    const std::string line = Trim(raw);
    if (!line.empty() && line[0] == '[') {
      inDefaults = line == kDefaultsSection;
      continue;
    }
    if (!inDefaults) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos || Trim(line.substr(0, equals)) != mimeType) continue;
    std::string value = Trim(line.substr(equals + 1));
    while (!value.empty() && value.back() == ';') value.pop_back();
    return value;
  }
  return "";
}

BOOL SetDefaultApplicationIfUnset(const std::string& mimeType, const std::string& desktopFile) {
  if (!GetDefaultApplication(mimeType).empty()) return TRUE;
  std::string existing;
  if (!ReadFile(MimeAppsListPath(), existing)) return FALSE;
  std::vector<std::string> lines = Lines(existing);
  const std::string entry = mimeType + "=" + desktopFile + ";";
  // An empty value of the type is replaced; otherwise the entry goes at the
  // end of the section, which is added when missing.
  bool inDefaults = false, placed = false;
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

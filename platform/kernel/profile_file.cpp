// Profile (INI) files: section and key names match without regard to case,
// lines the program does not touch are written back as they were, and every
// write replaces the file atomically through a temporary file beside it.
#include "platform/kernel/profile_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/profile_file_io.h"
#include "platform/kernel/profile_write_batch.h"

namespace kernel_internal {

namespace {

std::mutex g_writeMutex;  // one read-modify-write at a time in this process

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One file as its lines, each without its '\n' (a '\r' before it stays, so
// untouched lines are written back byte for byte).
struct IniText {
  std::vector<std::string> lines;
  bool crlf = false;  // new lines follow the file's own line ends
};

IniText Split(const std::string& bytes) {
  IniText text;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    text.lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  text.crlf = !text.lines.empty() && !text.lines.front().empty() && text.lines.front().back() == '\r';
  return text;
}

std::string Join(const IniText& text) {
  std::string bytes;
  for (const auto& line : text.lines) {
    bytes += line;
    bytes += '\n';
  }
  return bytes;
}

// A line without its surrounding blanks and without the byte-order mark
// that some editors put at the start of a file.
std::string Content(const std::string& line) {
  std::string trimmed = Trim(line);
  if (trimmed.rfind("\xEF\xBB\xBF", 0) == 0) trimmed = Trim(trimmed.substr(3));
  return trimmed;
}

// The name of a section header line, or none.
std::optional<std::string> SectionOf(const std::string& line) {
  const std::string trimmed = Content(line);
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  const std::size_t close = trimmed.find(']');
  return Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// The key and raw value of a "key=value" line; comments and other lines give none.
bool KeyValueOf(const std::string& line, std::string& key, std::string& value) {
  const std::string trimmed = Content(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return false;
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string::npos) return false;
  key = Trim(trimmed.substr(0, equals));
  value = Trim(trimmed.substr(equals + 1));
  return true;
}

std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Values that trimming or unquoting would change are written in quotes.
std::string QuoteIfNeeded(const std::string& value) {
  if (value.empty()) return value;
  const bool padded = IsBlank(value.front()) || IsBlank(value.back());
  if (padded || Unquote(value) != value) return '"' + value + '"';
  return value;
}

// Lines [first, last) of every section with this name, in file order.
struct Range {
  std::size_t header;
  std::size_t end;
};
std::vector<Range> SectionsNamed(const IniText& text, const std::string& section) {
  std::vector<Range> ranges;
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    const auto name = SectionOf(text.lines[i]);
    if (!name) continue;
    if (!ranges.empty() && ranges.back().end == std::string::npos) ranges.back().end = i;
    if (SameName(*name, section)) ranges.push_back({i, std::string::npos});
  }
  if (!ranges.empty() && ranges.back().end == std::string::npos) ranges.back().end = text.lines.size();
  return ranges;
}

std::optional<std::size_t> FindKey(const IniText& text, const std::vector<Range>& sections, const std::string& key) {
  std::string name;
  std::string value;
  for (const auto& range : sections)
    for (std::size_t i = range.header + 1; i < range.end; ++i)
      if (KeyValueOf(text.lines[i], name, value) && SameName(name, key)) return i;
  return std::nullopt;
}

bool OneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

// Applies one change to the lines; false when nothing changes.
bool Apply(IniText& text, const std::string& section, const std::string* key, const std::optional<std::string>& value) {
  const std::string eol = text.crlf ? "\r" : "";
  auto sections = SectionsNamed(text, section);
  if (!key) {  // delete every section of that name, from the last so indices hold
    for (auto it = sections.rbegin(); it != sections.rend(); ++it)
      text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(it->header),
                       text.lines.begin() + static_cast<std::ptrdiff_t>(it->end));
    return !sections.empty();
  }
  const auto found = FindKey(text, sections, *key);
  if (!value) {
    if (!found) return false;
    text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(*found));
    return true;
  }
  if (found) {
    std::string name;
    std::string old;
    KeyValueOf(text.lines[*found], name, old);
    text.lines[*found] = name + "=" + QuoteIfNeeded(*value) + eol;
    return true;
  }
  const std::string line = *key + "=" + QuoteIfNeeded(*value) + eol;
  if (sections.empty()) {
    text.lines.push_back("[" + section + "]" + eol);
    text.lines.push_back(line);
    return true;
  }
  // After the section's last non-blank line, so blank separators stay below it.
  std::size_t at = sections.front().end;
  while (at > sections.front().header + 1 && Trim(text.lines[at - 1]).empty()) --at;
  text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  return true;
}

bool ValidChange(const std::string& section, const std::string* key, const std::optional<std::string>& value) {
  if (!OneLine(section) || section.find(']') != std::string::npos) return false;
  if (key && (!OneLine(*key) || key->find('=') != std::string::npos || Trim(*key).empty() ||
              Trim(*key).front() == '[' || Trim(*key).front() == ';'))
    return false;
  return !value || OneLine(*value);
}

bool ModifyFile(const std::string& fileName, ProfileLinks links, const std::string& section, const std::string* key,
                const std::optional<std::string>& value) {
  if (fileName.empty() || !ValidChange(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::lock_guard<std::mutex> inProcess(g_writeMutex);
  const std::string target = ProfileWriteTarget(fileName, links);
  std::optional<ProfileWriteLock> own;
  const ProfileWriteLock* lock = BatchWriteLock(target);
  if (lock == nullptr) lock = &own.emplace(target, std::chrono::steady_clock::now() + kLockPatience);
  if (!lock->Held() && !lock->TimedOut()) {
    SetLastErrorFromErrno();
    return false;
  }
  if (lock->Exclusive()) RemoveStaleTemporaries(target);
  std::string bytes;
  struct stat old {};
  const ProfileRead read = ReadProfileFile(target, links, bytes, &old);
  if (read == ProfileRead::kNotRegular) {  // left alone: never written through or replaced
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (read == ProfileRead::kFailed) {  // never replace what could not be read
    SetLastError(ERROR_FILE_INVALID);
    return false;
  }
  IniText text = Split(bytes);
  const std::string trimmedKey = key ? Trim(*key) : std::string();
  if (!Apply(text, Trim(section), key ? &trimmedKey : nullptr, value)) return true;
  const std::string newBytes = Join(text);
  // A file past the bound would read as defaults from then on.
  if (newBytes.size() > kMaxProfileFileBytes) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  const bool existed = read == ProfileRead::kOk;
  // Renaming would replace even a read-only file; such a file is not written.
  if (existed && ::access(target.c_str(), W_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Without the lock, a writer that holds it may tidy our temporary away as
  // stale before we rename it: then we make another.
  const int attempts = lock->Exclusive() ? 1 : 3;
  for (int attempt = 1;; ++attempt) {
    if (ReplaceProfileFile(target, newBytes, existed ? &old : nullptr)) return true;
    if (errno != ENOENT || attempt == attempts) break;
  }
  SetLastErrorFromErrno();
  return false;
}

// Names of the sections, or of the keys of one section, in file order.
std::vector<std::string> ListNames(const IniText& text, const std::string* section) {
  std::vector<std::string> names;
  if (!section) {
    for (const auto& line : text.lines)
      if (auto name = SectionOf(line)) names.push_back(*name);
    return names;
  }
  std::string key;
  std::string value;
  for (const auto& range : SectionsNamed(text, *section))
    for (std::size_t i = range.header + 1; i < range.end; ++i)
      if (KeyValueOf(text.lines[i], key, value)) names.push_back(key);
  return names;
}

// A file that cannot be read, or is not there, has no lines.
IniText Load(const std::string& fileName, ProfileLinks links) {
  std::string bytes;
  if (ReadProfileFile(fileName, links, bytes, nullptr) != ProfileRead::kOk) return {};
  return Split(bytes);
}

}  // namespace

std::optional<std::string> ReadProfileValue(const std::string& fileName, ProfileLinks links, const std::string& section,
                                            const std::string& key) {
  const IniText text = Load(fileName, links);
  const auto found = FindKey(text, SectionsNamed(text, Trim(section)), Trim(key));
  if (!found) return std::nullopt;
  std::string name;
  std::string value;
  KeyValueOf(text.lines[*found], name, value);
  return Unquote(value);
}

bool WriteProfileValue(const std::string& fileName, ProfileLinks links, const std::string& section,
                       const std::string& key, const std::optional<std::string>& value) {
  return ModifyFile(fileName, links, section, &key, value);
}

std::optional<int> ParseStoredInt(const std::string& text) {
  const std::string trimmed = Trim(text);
  std::size_t i = 0;
  const bool negative = i < trimmed.size() && trimmed[i] == '-';
  if (i < trimmed.size() && (trimmed[i] == '-' || trimmed[i] == '+')) ++i;
  if (i == trimmed.size()) return std::nullopt;
  long long magnitude = 0;
  for (; i < trimmed.size(); ++i) {
    if (trimmed[i] < '0' || trimmed[i] > '9') return std::nullopt;
    magnitude = magnitude * 10 + (trimmed[i] - '0');
    if (magnitude > 0xFFFFFFFFLL) return std::nullopt;
  }
  const long long value = negative ? -magnitude : magnitude;
  if (value < INT_MIN) return std::nullopt;
  // Unsigned values above INT_MAX come back as the int with the same bits.
  return static_cast<int>(static_cast<std::uint32_t>(value));
}

}  // namespace kernel_internal

// The profile-file calls serve the settings files beside the pictures:
// only a regular file at the name is read or written.
namespace {
constexpr auto kSettingsLinks = kernel_internal::ProfileLinks::kRegularFileOnly;
}  // namespace

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName) {
  if (!section || !key || !fileName) return static_cast<UINT>(defaultValue);
  const auto value = kernel_internal::ReadProfileValue(fileName, kSettingsLinks, section, key);
  if (!value || value->empty()) return static_cast<UINT>(defaultValue);
  // Leading decimal digits with an optional sign; the first other character
  // ends the number, and text without digits is 0.
  std::size_t i = 0;
  bool negative = false;
  if ((*value)[i] == '-' || (*value)[i] == '+') negative = (*value)[i++] == '-';
  std::uint32_t result = 0;
  for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i)
    result = result * 10u + static_cast<std::uint32_t>((*value)[i] - '0');
  return negative ? 0u - result : result;
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
  if (!buffer || size == 0 || !fileName) return 0;
  if (!section || !key) {
    // A list of names, each ending in a zero, with one more zero at the end.
    const std::string sectionName = section ? kernel_internal::Trim(section) : std::string();
    const auto names =
        kernel_internal::ListNames(kernel_internal::Load(fileName, kSettingsLinks), section ? &sectionName : nullptr);
    DWORD used = 0;
    for (const auto& name : names) {
      if (used + name.size() + 2 > size) {
        if (size >= 2) {
          const DWORD room = size - 2 > used ? size - 2 - used : 0;
          std::memcpy(buffer + used, name.data(), room);
          buffer[size - 2] = '\0';
          buffer[size - 1] = '\0';
          return size - 2;
        }
        buffer[0] = '\0';
        return 0;
      }
      std::memcpy(buffer + used, name.c_str(), name.size() + 1);
      used += static_cast<DWORD>(name.size() + 1);
    }
    buffer[used] = '\0';
    return used;
  }
  const auto value = kernel_internal::ReadProfileValue(fileName, kSettingsLinks, section, key);
  const std::string text = value ? *value : std::string(defaultValue ? defaultValue : "");
  const std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return static_cast<DWORD>(copied);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!section) return (!key && !value) ? TRUE : FALSE;  // nothing is cached, so the flush request is done
  const std::string sectionName = section;
  const std::string keyName = key ? key : "";
  const std::optional<std::string> newValue = value ? std::optional<std::string>(value) : std::nullopt;
  return kernel_internal::ModifyFile(fileName, kSettingsLinks, sectionName, key ? &keyName : nullptr, newValue) ? TRUE
                                                                                                                : FALSE;
}

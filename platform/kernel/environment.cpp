// Letter case, the current directory, absolute paths and the version the
// program sees.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {
// Only ASCII letters change: the bytes of a UTF-8 name stay as they are.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

LPSTR CharLowerA(LPSTR text) {
  // Null is skipped here and handed back unchanged; otherwise the caller's own buffer is rewritten
  // up to its terminator.
  if (text)
    for (char* p = text; *p; ++p) *p = LowerAscii(*p);
  return text;
}

void CharLower(std::string& text) {
  for (char& c : text) c = LowerAscii(c);
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  std::vector<char> path(4096);
  // ERANGE means only that the path did not fit, so the buffer doubles (4096, then 8192) and the
  // call repeats; any other errno ends the loop with 0.
  while (!::getcwd(path.data(), path.size())) {
    if (errno != ERANGE) {
      SetLastErrorFromErrno();
      return 0;
    }
    path.resize(path.size() * 2);
  }
  const auto length = static_cast<DWORD>(std::strlen(path.data()));
  // Too small a buffer is left alone; the result is the size it would need.
  if (!buffer || bufferLength <= length) return length + 1;
  // The extra byte is the terminator, which the returned length leaves out: "/tmp" needs a buffer
  // of 5 and returns 4, while a buffer of 4 returns 5.
  std::memcpy(buffer, path.data(), length + 1);
  return length;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (!path || ::chdir(path) != 0) {
    // chdir never ran for a null path, so errno would still hold some earlier call's value.
    if (!path) errno = EINVAL;
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const auto full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

std::string CleanOpenPath(const std::string& path) {
  // The cast matters because isspace is undefined for negative values, which UTF-8 bytes become
  // where char is signed.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::string cleaned = path;
  std::replace(cleaned.begin(), cleaned.end(), '"', ' ');
  const auto first = std::find_if_not(cleaned.begin(), cleaned.end(), blank);
  // base() turns the reverse hit into one past the last non-blank; with nothing but blanks, first
  // is end() and last is begin(), giving an empty string.
  const auto last = std::find_if_not(cleaned.rbegin(), cleaned.rend(), blank).base();
  return first < last ? std::string(first, last) : std::string();
}

std::string PathToOpen(const std::string& received) {
  return PathFileExistsA(received.c_str()) ? received : CleanOpenPath(received);
}

BOOL PathFileExistsA(LPCSTR path) {
  struct stat info {};
  return path && path[0] != '\0' && ::stat(path, &info) == 0 ? TRUE : FALSE;
}

namespace {
std::atomic<DWORD> g_reportedVersion{0};  // 0: the platform's own 4.0
}  // namespace

DWORD GetVersion() {
  const DWORD reported = g_reportedVersion.load();
  return reported != 0 ? reported : (4 | (0 << 8));
}

void SetReportedVersion(DWORD version) { g_reportedVersion.store(version); }

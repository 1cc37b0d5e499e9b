// Letter case, the current directory and the version the program sees.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {
// Only ASCII letters change: the bytes of a UTF-8 name stay as they are.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

LPSTR CharLowerA(LPSTR text) {
  if (text)
    for (char* p = text; *p; ++p) *p = LowerAscii(*p);
  return text;
}

void CharLower(std::string& text) {
  for (char& c : text) c = LowerAscii(c);
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  std::vector<char> path(4096);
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
  std::memcpy(buffer, path.data(), length + 1);
  return length;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (!path || ::chdir(path) != 0) {
    if (!path) errno = EINVAL;
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

namespace {
std::atomic<DWORD> g_reportedVersion{0};  // 0: the platform's own 4.0
}  // namespace

DWORD GetVersion() {
  const DWORD reported = g_reportedVersion.load();
  return reported != 0 ? reported : (4 | (0 << 8));
}

void SetReportedVersion(DWORD version) { g_reportedVersion.store(version); }

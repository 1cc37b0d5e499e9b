// The per-thread last error and the system's texts for it. Codes come from
// errno: the common ones take their reference values, the rest are the errno
// value offset by kErrnoBase so that both can be told apart.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;
constexpr DWORD kErrnoBase = 0x20000000;

struct ErrnoCode {
  int errnoValue;
  DWORD code;
};
// The first entry for a code gives its text.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOSPC, ERROR_DISK_FULL},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
};

// The text of a code, or false when the code names nothing.
bool SystemText(DWORD code, std::string& text) {
  if (code == ERROR_SUCCESS) {
    text = "The operation completed successfully.";
    return true;
  }
  if (code == ERROR_FILE_INVALID) {
    text = "The file cannot be used for this operation (it may be empty).";
    return true;
  }
  if (code == ERROR_INSUFFICIENT_BUFFER) {
    text = "The data area passed to a system call is too small.";
    return true;
  }
  int errnoValue = 0;
  for (const auto& entry : kErrnoCodes) {
    if (entry.code == code) {
      errnoValue = entry.errnoValue;
      break;
    }
  }
  if (errnoValue == 0 && code > kErrnoBase && code < kErrnoBase + 4096)
    errnoValue = static_cast<int>(code - kErrnoBase);
  if (errnoValue == 0) return false;
  text = std::strerror(errnoValue);
  text += '.';
  return true;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

void SetLastErrorFromErrno() {
  const int value = errno;
  for (const auto& entry : kErrnoCodes) {
    if (entry.errnoValue == value) {
      t_lastError = entry.code;
      return;
    }
  }
  t_lastError = value == 0 ? ERROR_SUCCESS : kErrnoBase + static_cast<DWORD>(value);
}

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text;
  if (!SystemText(messageId, text)) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const auto length = static_cast<DWORD>(text.size());
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *reinterpret_cast<char**>(buffer) = copy;
    return length;
  }
  if (size <= length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return length;
}

LPVOID LocalFree(LPVOID memory) {
  std::free(memory);
  return nullptr;
}

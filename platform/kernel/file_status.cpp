// File status by name (see file_status.h): stat, and glob for patterns.
#include "platform/kernel/file_status.h"

#include <glob.h>
#include <sys/stat.h>

#include "platform/kernel/kernel.h"

bool IsPattern(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

namespace {

// The one file a pattern matches, or "" for none or several.
std::string SingleMatch(const std::string& pattern) {
  glob_t found{};
  std::string match;
  if (::glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc == 1) match = found.gl_pathv[0];
  ::globfree(&found);
  return match;
}

}  // namespace

BOOL CFile::GetStatus(LPCSTR fileName, CFileStatus& status) {
  if (!fileName || !*fileName) return FALSE;
  std::string path = AbsolutePath(fileName);
  if (path.front() != '/') return FALSE;  // the current directory is gone
  if (IsPattern(path)) {
    path = SingleMatch(path);
    if (path.empty()) return FALSE;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return FALSE;
  status.m_strFullName = path;
  status.m_size = static_cast<unsigned long long>(info.st_size);
  return TRUE;
}

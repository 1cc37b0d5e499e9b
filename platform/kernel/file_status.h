// The class library's file status query: whether a name denotes an existing
// file, and its full path.
#pragma once

#include <string>

#include "platform/kernel/wintypes.h"

// Whether a name is a pattern ("*" or "?") rather than a file's name.
bool IsPattern(const std::string& name);

struct CFileStatus {
  std::string m_strFullName;      // absolute and normalised, in its own letter case
  unsigned long long m_size = 0;  // bytes
};

class CFile {
 public:
  // TRUE when `fileName`, made absolute against the current directory, is an
  // existing file (folders and other kinds are not); its full path goes to
  // status. A name with "*" or "?" counts only when it matches exactly one
  // file, whose path is then the full name.
  static BOOL GetStatus(LPCSTR fileName, CFileStatus& status);
};

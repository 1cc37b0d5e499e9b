// The recent-file list: the most recent path first, at most m_nSize entries,
// kept in the profile store as section "Recent File List", values "File1"
// to "File<n>", and shown in the File menu where the first recent-file id
// stands.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/wintypes.h"

class CWinApp;

class CRecentFileList {
 public:
  // firstId: the command of entry 1 (57616); entry i has firstId + i - 1.
  CRecentFileList(UINT firstId, const char* section, const char* entryFormat, int size);

  // Puts the path first; an entry with the same path (compared exactly, after
  // making both absolute) moves up instead of appearing twice. A path the
  // store cannot keep (one with a line break) changes nothing.
  void Add(const std::string& path);
  void Remove(int index);
  int GetSize() const { return m_nSize; }
  int GetCount() const { return static_cast<int>(m_entries.size()); }
  const std::string& operator[](int index) const { return m_entries.at(static_cast<size_t>(index)); }
  const std::vector<std::string>& Entries() const { return m_entries; }
  UINT GetFirstId() const { return m_nFirstId; }

  // The store: empty or missing values end the list.
  void ReadList(CWinApp* app);
  // Writes every entry and deletes the values past the last one.
  void WriteList(CWinApp* app) const;

  // What the menu shows for entry index: "&<n> <path>", long paths shortened
  // in the middle, "&" doubled so that it shows.
  std::string GetDisplayName(int index, size_t maxLength = 60) const;

 private:
  UINT m_nFirstId;
  std::string m_strSection;
  std::string m_strEntryFormat;
  int m_nSize;
  std::vector<std::string> m_entries;
};

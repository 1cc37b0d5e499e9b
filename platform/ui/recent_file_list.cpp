// The recent-file list and its place in the profile store.
#include "platform/ui/recent_file_list.h"

#include <algorithm>
#include <cstdio>

#include "platform/kernel/kernel.h"
#include "platform/ui/winapp.h"

namespace {

std::string EntryName(const std::string& format, int number) {
  char name[64];
  std::snprintf(name, sizeof name, format.c_str(), number);
  return name;
}

}  // namespace

CRecentFileList::CRecentFileList(UINT firstId, const char* section, const char* entryFormat, int size)
    : m_nFirstId(firstId), m_strSection(section), m_strEntryFormat(entryFormat), m_nSize(std::max(size, 0)) {}

void CRecentFileList::Add(const std::string& path) {
  if (m_nSize == 0 || path.empty()) return;
  // The store keeps each value on one line and refuses a path with a line
  // break; listed, it would push the others down while its stored place kept
  // an old entry, which then showed twice.
  if (path.find_first_of("\r\n") != std::string::npos) return;
  const std::string full = AbsolutePath(path);
  m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), full), m_entries.end());
  m_entries.insert(m_entries.begin(), full);
  if (static_cast<int>(m_entries.size()) > m_nSize) m_entries.resize(static_cast<size_t>(m_nSize));
}

void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < GetCount()) m_entries.erase(m_entries.begin() + index);
}

void CRecentFileList::ReadList(CWinApp* app) {
  m_entries.clear();
  if (!app) return;
  for (int i = 1; i <= m_nSize; ++i) {
    std::string path = app->GetProfileString(m_strSection.c_str(), EntryName(m_strEntryFormat, i).c_str(), "");
    if (!path.empty() && std::find(m_entries.begin(), m_entries.end(), path) == m_entries.end()) {
      m_entries.push_back(path);
    }
  }
}

void CRecentFileList::WriteList(CWinApp* app) const {
  if (!app) return;
  for (int i = 1; i <= m_nSize; ++i) {
    const std::string name = EntryName(m_strEntryFormat, i);
    if (i <= GetCount()) {
      app->WriteProfileString(m_strSection.c_str(), name.c_str(), m_entries[static_cast<size_t>(i - 1)].c_str());
    } else {
      app->DeleteProfileValue(m_strSection.c_str(), name.c_str());
    }
  }
}

std::string CRecentFileList::GetDisplayName(int index, size_t maxLength) const {
  if (index < 0 || index >= GetCount()) return std::string();
  std::string path = m_entries[static_cast<size_t>(index)];
  if (path.size() > maxLength) {
    // Keep the file name whole and as much of the folder as fits before it.
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash);
    const size_t room = maxLength > name.size() + 3 ? maxLength - name.size() - 3 : 0;
    path = path.substr(0, std::min(room, slash == std::string::npos ? size_t{0} : slash)) + "..." + name;
  }
  std::string shown;
  for (char c : path) {
    if (c == '&') shown += '&';
    shown += c;
  }
  // Built in order: "&" + a temporary reads to GCC 12 as an overlapping copy.
  std::string entry = "&";
  return entry.append(std::to_string(index + 1)).append(1, ' ').append(shown);
}

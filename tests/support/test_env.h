// Shared test helpers: a temporary home for the XDG folders, a recorder of
// message boxes, and a clock that tests move by hand.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

namespace testing_support {

// A fresh temporary folder; XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR
// and the system-wide XDG_CONFIG_DIRS and XDG_DATA_DIRS (one folder each)
// point into it while the object lives, XDG_CURRENT_DESKTOP is empty.
// Removed at the end.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& Root() const { return m_root; }
  std::filesystem::path ConfigHome() const { return m_root / "config"; }
  std::filesystem::path DataHome() const { return m_root / "data"; }
  std::filesystem::path RuntimeDir() const { return m_root / "runtime"; }
  std::filesystem::path ConfigDirs() const { return m_root / "system-config"; }
  std::filesystem::path DataDirs() const { return m_root / "system-data"; }
  // A path inside the folder (parents are not made).
  std::filesystem::path Path(const std::string& name) const { return m_root / name; }
  // Writes bytes to a file inside the folder; returns its path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path m_root;
  std::vector<std::pair<std::string, std::string>> m_saved;  // name, old value ("\x01" = unset)
};

// Records every message box and answers it; installed while it lives.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(int answer = IDOK);
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  std::vector<MessageBoxRequest> Boxes() const;
  std::vector<std::string> Texts() const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<MessageBoxRequest> m_boxes;
  int m_answer;
  MessageBoxHandler m_previous;
};

// Replaces GetTickCount while it lives.
class ManualClock {
 public:
  explicit ManualClock(DWORD start = 0);
  ~ManualClock();
  void Set(DWORD now) { m_now = now; }
  void Advance(DWORD ms) { m_now += ms; }
  DWORD Now() const { return m_now; }

 private:
  DWORD m_now;
};

}  // namespace testing_support

// The file side of profile files: bounded reads, the lock that writers of
// one file share across processes, and the atomic replacement of the file.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace kernel_internal {

// How a profile file's name is taken. The user's options file is written
// through a symbolic link (dotfile managers keep the real file elsewhere);
// a settings file beside a picture comes from a folder the user may not
// control, so only a regular file at that very name is read or written.
enum class ProfileLinks { kFollow, kRegularFileOnly };

// A larger profile file is unreadable: its values are the defaults and it
// is never rewritten, so nothing of it is lost.
constexpr std::size_t kMaxProfileFileBytes = std::size_t{1} << 20;

enum class ProfileRead {
  kOk,
  kMissing,     // no file at the name
  kNotRegular,  // a link, folder, pipe or device where only a regular file counts: read as absent, never written
  kFailed,      // cannot be read, or too large
};

// The whole file into bytes, and its status into info when it is kOk.
ProfileRead ReadProfileFile(const std::string& fileName, ProfileLinks links, std::string& bytes, struct stat* info);

// The name a write replaces: the file a link points to when links are
// followed, the name itself otherwise.
std::string ProfileWriteTarget(const std::string& fileName, ProfileLinks links);

// How long a lone write waits for another writer's lock, and how long all
// the writes of one close or exit (a ProfileWriteBatch) wait together,
// before they write anyway: the atomic replace keeps the file whole, and a
// rare lost update beats losing the user's change to a lock someone else
// never lets go.
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr auto kBatchLockPatience = std::chrono::seconds(1);

// The advisory lock beside a profile file (".NAME.lock"), held while the
// object lives, so that the read-modify-writes of several processes follow
// one another. The lock file goes when the lock is released.
class ProfileWriteLock {
 public:
  // Waits for the lock until `deadline` at most.
  ProfileWriteLock(const std::string& target, std::chrono::steady_clock::time_point deadline);
  ~ProfileWriteLock();
  ProfileWriteLock(const ProfileWriteLock&) = delete;
  ProfileWriteLock& operator=(const ProfileWriteLock&) = delete;

  // False when the lock file cannot be made or the lock not had in time
  // (errno says why); the write must not go on then.
  bool Held() const { return m_bHeld; }
  // True when no other writer of ours can be at work on the file now (the
  // file system may lack locks, and then a writer might be).
  bool Exclusive() const { return m_fd >= 0; }
  // True when another writer held the lock until the deadline: the write
  // goes on without it.
  bool TimedOut() const { return m_bTimedOut; }

 private:
  std::string m_strPath;
  int m_fd = -1;
  bool m_bHeld = false;
  bool m_bTimedOut = false;
};

// Removes the temporaries of writes to this file whose writer is gone (a
// crash or a kill between writing and renaming). Call only with the lock
// exclusive: every writer of ours holds it while its temporary exists.
void RemoveStaleTemporaries(const std::string& target);

// Writes the bytes to a temporary beside the target and renames it over
// the target, so that a reader or a crash sees the old file whole or the
// new one. The temporary keeps the old file's permissions when there is one.
bool ReplaceProfileFile(const std::string& target, const std::string& bytes, const struct stat* old);

}  // namespace kernel_internal

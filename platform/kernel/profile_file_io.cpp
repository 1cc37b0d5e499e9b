// Reading and replacing profile files safely: a bounded read that opens
// only what may be opened, one writer at a time across processes, and a
// replacement that is all or nothing and leaves no temporary behind for good.
#include "platform/kernel/profile_file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "platform/kernel/kernel_testing.h"

namespace kernel_internal {

namespace {

std::mutex g_hookMutex;
std::function<bool(const std::string&)> g_interruptHook;  // guarded by g_hookMutex

constexpr auto kLockRetry = std::chrono::milliseconds(2);

// The folder of a file name (with its slash, "./" for a bare name) and the
// name within it.
struct NameParts {
  std::string folder;
  std::string base;
};

NameParts SplitName(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return {"./", fileName};
  return {fileName.substr(0, slash + 1), fileName.substr(slash + 1)};
}

std::string TemporaryPrefix(const NameParts& parts) { return "." + parts.base + ".tmp"; }

// ".NAME.tmp" followed by the digits of one write: the temporaries of ours.
bool IsTemporaryOf(const std::string& entry, const std::string& prefix) {
  if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < entry.size(); ++i)
    if (entry[i] < '0' || entry[i] > '9') return false;
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// True when the hook (if any) lets the write go on.
bool PassInterruptHook(const std::string& tempPath) {
  std::function<bool(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_interruptHook;
  }
  return !hook || hook(tempPath);
}

bool LocksUnsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

}  // namespace

ProfileRead ReadProfileFile(const std::string& fileName, ProfileLinks links, std::string& bytes, struct stat* info) {
  const bool regularOnly = links == ProfileLinks::kRegularFileOnly;
  // Looked at before it is opened: opening a pipe waits for a writer, and
  // opening a device may act on it.
  struct stat named {};
  const int looked = regularOnly ? ::lstat(fileName.c_str(), &named) : ::stat(fileName.c_str(), &named);
  if (looked != 0) return errno == ENOENT ? ProfileRead::kMissing : ProfileRead::kFailed;
  const ProfileRead notRegular = regularOnly ? ProfileRead::kNotRegular : ProfileRead::kFailed;
  if (!S_ISREG(named.st_mode)) return notRegular;
  if (static_cast<std::size_t>(named.st_size) > kMaxProfileFileBytes) return ProfileRead::kFailed;

  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (regularOnly ? O_NOFOLLOW : 0));
  if (fd < 0) {
    if (errno == ENOENT) return ProfileRead::kMissing;
    return regularOnly && errno == ELOOP ? ProfileRead::kNotRegular : ProfileRead::kFailed;
  }
  // The name may have been replaced since it was looked at.
  struct stat opened {};
  ProfileRead result = ProfileRead::kOk;
  if (::fstat(fd, &opened) != 0)
    result = ProfileRead::kFailed;
  else if (!S_ISREG(opened.st_mode))
    result = notRegular;
  bytes.clear();
  char chunk[8192];
  while (result == ProfileRead::kOk) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno != EINTR) result = ProfileRead::kFailed;
      continue;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > kMaxProfileFileBytes) result = ProfileRead::kFailed;  // it grew while read
  }
  ::close(fd);
  if (result == ProfileRead::kOk && info) *info = opened;
  if (result != ProfileRead::kOk) bytes.clear();
  return result;
}

std::string ProfileWriteTarget(const std::string& fileName, ProfileLinks links) {
  if (links == ProfileLinks::kRegularFileOnly) return fileName;
  struct stat info {};
  if (::lstat(fileName.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return fileName;
  char* real = ::realpath(fileName.c_str(), nullptr);
  if (!real) return fileName;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

ProfileWriteLock::ProfileWriteLock(const std::string& target, std::chrono::steady_clock::time_point deadline) {
  const NameParts parts = SplitName(target);
  m_strPath = parts.folder + "." + parts.base + ".lock";
  for (;;) {
    const int fd = ::open(m_strPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      errno = EACCES;
      return;
    }
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(kLockRetry);
    }
    if (locked != 0) {
      const int error = errno;
      ::close(fd);
      if (LocksUnsupported(error)) {
        // A file system without locks: the write goes on as it did without them.
        ::unlink(m_strPath.c_str());
        m_bHeld = true;
        return;
      }
      errno = (error == EINTR) ? EWOULDBLOCK : error;
      m_bTimedOut = errno == EWOULDBLOCK;
      return;
    }
    // The writer before may have removed the lock file between our open and
    // our lock; a lock on a file that no longer has the name holds nothing.
    struct stat named {};
    if (::lstat(m_strPath.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      m_fd = fd;
      m_bHeld = true;
      return;
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = EWOULDBLOCK;
      m_bTimedOut = true;
      return;
    }
  }
}

ProfileWriteLock::~ProfileWriteLock() {
  if (m_fd < 0) return;
  // Removed while still locked, so that the next writer either waits on
  // this file or, finding the name gone, makes a new one.
  ::unlink(m_strPath.c_str());
  ::close(m_fd);
}

void RemoveStaleTemporaries(const std::string& target) {
  const NameParts parts = SplitName(target);
  const std::string prefix = TemporaryPrefix(parts);
  DIR* folder = ::opendir(parts.folder.c_str());
  if (!folder) return;
  const int folderFd = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    if (!IsTemporaryOf(entry->d_name, prefix)) continue;
    struct stat info {};
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      ::unlinkat(folderFd, entry->d_name, 0);
  }
  ::closedir(folder);
}

bool ReplaceProfileFile(const std::string& target, const std::string& bytes, const struct stat* old) {
  const NameParts parts = SplitName(target);
  std::random_device seed;
  std::string tempPath;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tempPath = parts.folder + TemporaryPrefix(parts) + std::to_string(seed() % 1000000);
    fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (ok && old) ::fchmod(fd, old->st_mode & 07777);
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && !PassInterruptHook(tempPath)) return false;  // stopped as by a crash: the temporary stays
  // rename replaces the name itself: a link put there meanwhile is replaced,
  // never written through.
  if (!ok || ::rename(tempPath.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(tempPath.c_str());
    errno = error;
    return false;
  }
  const int folderFd = ::open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

}  // namespace kernel_internal

namespace kernel_testing {
void SetProfileWriteInterrupt(std::function<bool(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(kernel_internal::g_hookMutex);
  kernel_internal::g_interruptHook = std::move(hook);
}
}  // namespace kernel_testing

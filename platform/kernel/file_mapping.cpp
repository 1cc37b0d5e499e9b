// Read-only files and their mappings on open/fstat/mmap, and MappedFile, the
// decoders' whole-file view. A view lives on its own: closing the file and
// mapping handles leaves it valid until unmapped.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_object.h"

namespace {

// Owns one file descriptor.
class FileObject : public KernelObject {
 public:
  explicit FileObject(int fd) : m_fd(fd) {}
  ~FileObject() override { ::close(m_fd); }
  int Fd() const { return m_fd; }

 private:
  int m_fd;
};

// A mapping keeps its own descriptor, so it outlives the file handle.
class MappingObject : public KernelObject {
 public:
  MappingObject(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
  ~MappingObject() override { ::close(m_fd); }
  int Fd() const { return m_fd; }
  std::uint64_t Size() const { return m_size; }

 private:
  int m_fd;
  std::uint64_t m_size;
};

std::mutex g_viewMutex;
std::map<const void*, std::size_t>& Views() {  // base -> length, guarded by g_viewMutex
  static auto* views = new std::map<const void*, std::size_t>;
  return *views;
}

std::uint64_t Combine(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// A file cut short by another program while we read it through a view
// would kill the process with SIGBUS on the first page past its new end.
// The views are listed where a signal handler may read them; a fault in
// one gets a page of zeros put in its place, so the read goes on and the
// reader meets bytes that make no picture (an error or a warning, never a
// crash). Faults anywhere else go on to whoever handled them before.
constexpr int kGuardedViews = 256;
struct GuardedView {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> base{0};  // 0: not a view (yet or any more)
  std::atomic<std::size_t> length{0};
};
GuardedView g_guarded[kGuardedViews];
struct sigaction g_previousBusHandler;
std::uintptr_t g_pageSize = 4096;

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (GuardedView& view : g_guarded) {
    const std::uintptr_t base = view.base.load(std::memory_order_acquire);
    if (base == 0 || address < base || address - base >= view.length.load(std::memory_order_acquire)) continue;
    const int savedErrno = errno;
    void* page = reinterpret_cast<void*>(address & ~(g_pageSize - 1));
    void* zeros = ::mmap(page, g_pageSize, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    errno = savedErrno;
    if (zeros != MAP_FAILED) return;  // the read is made again and finds zeros
    break;
  }
  if (g_previousBusHandler.sa_flags & SA_SIGINFO) {
    g_previousBusHandler.sa_sigaction(signal, info, context);
  } else if (g_previousBusHandler.sa_handler != SIG_DFL && g_previousBusHandler.sa_handler != SIG_IGN) {
    g_previousBusHandler.sa_handler(signal);
  } else {
    // The fault happens again as the instruction is retried, now fatal.
    struct sigaction fatal = {};
    fatal.sa_handler = SIG_DFL;
    sigaction(SIGBUS, &fatal, nullptr);
  }
}

void GuardView(void* base, std::size_t length) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    g_pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previousBusHandler);
  });
  for (GuardedView& view : g_guarded) {
    bool expected = false;
    if (!view.taken.compare_exchange_strong(expected, true)) continue;
    view.length.store(length, std::memory_order_release);
    view.base.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_release);
    return;
  }
  // More views at once than listed: this one goes unguarded.
}

void UnguardView(const void* base) {
  for (GuardedView& view : g_guarded) {
    if (view.base.load(std::memory_order_acquire) != reinterpret_cast<std::uintptr_t>(base)) continue;
    view.base.store(0, std::memory_order_release);
    view.length.store(0, std::memory_order_release);
    view.taken.store(false, std::memory_order_release);
    return;
  }
}

}  // namespace

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPVOID, DWORD disposition, DWORD, HANDLE) {
  if (!path || disposition != OPEN_EXISTING || (access & (GENERIC_READ | GENERIC_WRITE)) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC | O_NONBLOCK;  // non-blocking so a FIFO cannot hang the open
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
    flags |= O_RDWR;
  else if (access & GENERIC_WRITE)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  const int fd = ::open(path, flags);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // Folders, devices and pipes are not files a picture can be read from.
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return kernel_internal::RegisterObject(std::make_shared<FileObject>(fd));
}

DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh) {
  auto object = kernel_internal::LookUpAs<FileObject>(file);
  struct stat info {};
  if (!object || ::fstat(object->Fd(), &info) != 0) {
    if (object) SetLastErrorFromErrno();
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

HANDLE CreateFileMappingA(HANDLE file, LPVOID, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR) {
  auto object = kernel_internal::LookUpAs<FileObject>(file);
  if (!object) return nullptr;
  if (protect != PAGE_READONLY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(object->Fd(), &info) != 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  const auto fileSize = static_cast<std::uint64_t>(info.st_size);
  std::uint64_t size = Combine(maximumSizeHigh, maximumSizeLow);
  if (size == 0) size = fileSize;
  if (size == 0) {
    SetLastError(ERROR_FILE_INVALID);  // an empty file has nothing to map
    return nullptr;
  }
  if (size > fileSize) {
    SetLastError(ERROR_ACCESS_DENIED);  // a read-only mapping cannot grow the file
    return nullptr;
  }
  const int fd = ::fcntl(object->Fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  return kernel_internal::RegisterObject(std::make_shared<MappingObject>(fd, size));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes) {
  auto object = kernel_internal::LookUpAs<MappingObject>(mapping);
  if (!object) return nullptr;
  const std::uint64_t offset = Combine(offsetHigh, offsetLow);
  const auto pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  if (desiredAccess != FILE_MAP_READ || offset % pageSize != 0 || offset >= object->Size() ||
      bytes > object->Size() - offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::size_t length = bytes != 0 ? bytes : static_cast<std::size_t>(object->Size() - offset);
  void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, object->Fd(), static_cast<off_t>(offset));
  if (base == MAP_FAILED) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_viewMutex);
  Views()[base] = length;
  GuardView(base, length);
  return base;
}

BOOL UnmapViewOfFile(LPCVOID base) {
  std::size_t length = 0;
  {
    std::lock_guard<std::mutex> lock(g_viewMutex);
    auto it = Views().find(base);
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    length = it->second;
    Views().erase(it);
    UnguardView(base);
  }
  ::munmap(const_cast<void*>(base), length);
  return TRUE;
}

MappedFile::Status MappedFile::Open(const char* path) {
  Close();
  // Non-blocking, so that a FIFO cannot hang the open before fstat refuses it.
  const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    return m_status = Status::kCannotOpen;
  }
  // The one moment the size is taken: it becomes the mapping's length.
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size == 0 || size > 0xFFFFFFFFu) {
    ::close(fd);
    return m_status = size == 0 ? Status::kEmpty : Status::kTooLarge;
  }
  void* base = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);  // the mapping keeps the file
  if (base == MAP_FAILED) return m_status = Status::kCannotMap;
  GuardView(base, static_cast<std::size_t>(size));
  m_pData = static_cast<const BYTE*>(base);
  m_nSize = static_cast<ULONG>(size);
  return m_status = Status::kMapped;
}

void MappedFile::ReleasePages(ULONG bytes) const {
  const std::size_t pages = std::min<std::size_t>(bytes, m_nSize) & ~std::size_t{g_pageSize - 1};
  if (m_pData != nullptr && pages > 0) ::madvise(const_cast<BYTE*>(m_pData), pages, MADV_DONTNEED);
}

void MappedFile::Close() {
  if (m_pData != nullptr) {
    UnguardView(m_pData);
    ::munmap(const_cast<BYTE*>(m_pData), m_nSize);
  }
  m_pData = nullptr;
  m_nSize = 0;
  m_status = Status::kCannotOpen;
}

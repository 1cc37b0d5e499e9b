// Read-only files and their mappings on open/fstat/mmap. A view lives on its
// own: closing the file and mapping handles leaves it valid until unmapped.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
  }
  ::munmap(const_cast<void*>(base), length);
  return TRUE;
}

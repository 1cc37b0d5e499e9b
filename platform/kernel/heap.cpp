// The process heap on malloc. Each block carries its size in a small header
// so that a reallocation can zero exactly the bytes it adds.
#include <malloc.h>
#include <sys/sysinfo.h>

#include <cstdlib>
#include <cstring>

#include "platform/kernel/kernel.h"

namespace {

struct alignas(16) BlockHeader {
  std::size_t bytes;
};

// Above this no block is attempted: a request larger than the machine's
// memory and swap can only come from a corrupt size, and refusing it keeps
// an allocator that aborts on exhaustion (the sanitizers' one) from doing so.
std::size_t LargestBlock() {
  static const std::size_t largest = [] {
    std::size_t limit = std::size_t{1} << 40;
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
      const auto total = (static_cast<unsigned long long>(info.totalram) + info.totalswap) * info.mem_unit;
      if (total > 0 && total < limit) limit = static_cast<std::size_t>(total);
    }
    return limit;
  }();
  return largest;
}

// A stand-in object: the heap has no state of its own.
KernelObject* const kProcessHeap = reinterpret_cast<KernelObject*>(static_cast<std::uintptr_t>(0x1000));

BlockHeader* HeaderOf(LPVOID memory) { return static_cast<BlockHeader*>(memory) - 1; }

}  // namespace

HANDLE GetProcessHeap() { return kProcessHeap; }

LPVOID HeapAlloc(HANDLE, DWORD flags, std::size_t bytes) {
  if (bytes > LargestBlock()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const std::size_t total = sizeof(BlockHeader) + bytes;
  void* raw = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, total) : std::malloc(total);
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* header = static_cast<BlockHeader*>(raw);
  header->bytes = bytes;
  return header + 1;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID memory, std::size_t bytes) {
  if (!memory) return HeapAlloc(heap, flags, bytes);
  if (bytes > LargestBlock()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const std::size_t oldBytes = HeaderOf(memory)->bytes;
  void* raw = std::realloc(HeaderOf(memory), sizeof(BlockHeader) + bytes);
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;  // the old block is untouched
  }
  auto* header = static_cast<BlockHeader*>(raw);
  header->bytes = bytes;
  if ((flags & HEAP_ZERO_MEMORY) && bytes > oldBytes)
    std::memset(reinterpret_cast<char*>(header + 1) + oldBytes, 0, bytes - oldBytes);
  return header + 1;
}

std::size_t HeapSize(HANDLE, DWORD, LPCVOID memory) {
  return memory ? static_cast<const BlockHeader*>(memory)[-1].bytes : static_cast<std::size_t>(-1);
}

BOOL HeapFree(HANDLE, DWORD, LPVOID memory) {
  if (memory) std::free(HeaderOf(memory));
  return TRUE;
}

std::size_t HeapCompact(HANDLE, DWORD) {
  ::malloc_trim(0);
  return 0;
}

// The process heap on malloc. Each block carries its size in a small header
// so that a reallocation can zero exactly the bytes it adds.
#include <cstdlib>
#include <cstring>

#include "platform/kernel/kernel.h"

namespace {

struct alignas(16) BlockHeader {
  std::size_t bytes;
};

// Above this no block is attempted: such a request can only come from a
// corrupt size, and refusing it keeps the allocator from aborting.
constexpr std::size_t kLargestBlock = std::size_t{1} << 40;

// A stand-in object: the heap has no state of its own.
KernelObject* const kProcessHeap = reinterpret_cast<KernelObject*>(static_cast<std::uintptr_t>(0x1000));

BlockHeader* HeaderOf(LPVOID memory) { return static_cast<BlockHeader*>(memory) - 1; }

}  // namespace

HANDLE GetProcessHeap() { return kProcessHeap; }

LPVOID HeapAlloc(HANDLE, DWORD flags, std::size_t bytes) {
  if (bytes > kLargestBlock) {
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
  if (bytes > kLargestBlock) {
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

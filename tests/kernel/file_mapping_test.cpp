// Mapping a whole file read-only the way every reader does, and the heap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"
#include "tests/support/test_env.h"

namespace {

// The readers' sequence: open, map all, take the size, close both handles.
struct MappedFile {
  LPVOID view = nullptr;
  DWORD size = 0;
  DWORD mappingError = ERROR_SUCCESS;
};

MappedFile MapWholeFile(const std::string& path) {
  MappedFile result;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_READONLY, nullptr);
  if (file == INVALID_HANDLE_VALUE) return result;
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) result.mappingError = GetLastError();
  result.view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  result.size = GetFileSize(file, nullptr);
  if (mapping) CloseHandle(mapping);
  CloseHandle(file);
  return result;
}

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return bytes;
}

TEST(FileMapping, ViewOutlivesHandlesIncludingPageMultipleSizes) {
  testing_support::TempHome home;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (const std::size_t size : {std::size_t{1}, page - 1, page, 3 * page, 3 * page + 5}) {
    SCOPED_TRACE(size);
    const std::string bytes = Pattern(size);
    const auto mapped = MapWholeFile(home.WriteFile("f" + std::to_string(size) + ".bin", bytes));
    ASSERT_NE(mapped.view, nullptr);
    EXPECT_EQ(mapped.size, size);
    EXPECT_EQ(std::memcmp(mapped.view, bytes.data(), size), 0);  // every byte, up to the last one
    EXPECT_TRUE(UnmapViewOfFile(mapped.view));
  }
}

// Another program cuts the file short while it is mapped: the pages past
// its new end read as zeros instead of killing the process, and a fault in
// memory that is not a view still ends it.
TEST(FileMapping, AFileCutShortWhileMappedReadsAsZeros) {
  testing_support::TempHome home;
  const long page = sysconf(_SC_PAGESIZE);
  const std::string path = home.WriteFile("cut.bin", std::string(static_cast<std::size_t>(3 * page), '\xAB'));
  MappedFile mapped = MapWholeFile(path);
  ASSERT_NE(mapped.view, nullptr);
  ASSERT_EQ(truncate(path.c_str(), page), 0);
  const auto* bytes = static_cast<const volatile unsigned char*>(mapped.view);
  EXPECT_EQ(bytes[0], 0xAB);
  EXPECT_EQ(bytes[2 * page + 5], 0);
  EXPECT_EQ(bytes[page + 1], 0);
  EXPECT_TRUE(UnmapViewOfFile(mapped.view));

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        const std::string other = home.WriteFile("other.bin", std::string(static_cast<std::size_t>(2 * page), 'x'));
        const int fd = open(other.c_str(), O_RDONLY);
        void* raw = mmap(nullptr, static_cast<std::size_t>(2 * page), PROT_READ, MAP_SHARED, fd, 0);
        if (truncate(other.c_str(), 0) != 0) std::abort();
        std::printf("%d\n", static_cast<const volatile char*>(raw)[page]);
      },
      "");
}

TEST(FileMapping, EmptyFileCannotBeMapped) {
  testing_support::TempHome home;
  const auto mapped = MapWholeFile(home.WriteFile("empty.jpg", ""));
  EXPECT_EQ(mapped.view, nullptr);
  EXPECT_EQ(mapped.size, 0u);
  EXPECT_EQ(mapped.mappingError, ERROR_FILE_INVALID);
}

TEST(FileMapping, OpenFailuresGiveTheirErrors) {
  testing_support::TempHome home;
  const struct {
    std::string path;
    DWORD error;
  } cases[] = {
      {home.Path("missing.gif").string(), ERROR_FILE_NOT_FOUND},
      {home.Root().string(), ERROR_ACCESS_DENIED},  // a folder is no picture file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CreateFileA(c.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_READONLY, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(UnmapViewOfFile(&home));  // not a view
}

TEST(Heap, BlocksAreZeroedGrownAndRefusedWhenAbsurd) {
  HANDLE heap = GetProcessHeap();
  auto* block = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 16));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[15], 0);
  std::memset(block, 0xAB, 16);
  block = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 64));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, block), 64u);
  EXPECT_EQ(block[15], 0xAB);
  EXPECT_EQ(block[16], 0);
  EXPECT_EQ(block[63], 0);
  EXPECT_TRUE(HeapFree(heap, 0, block));
  // A size from a corrupt header, computed in 64 bits, is refused, not truncated.
  EXPECT_EQ(HeapAlloc(heap, 0, std::size_t{0xFFFFFFFF} * 0xFFFF), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace

// Mapping a whole file read-only the way every reader does, and the heap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/kernel/kernel.h"
#include "tests/support/test_env.h"

namespace {

// The Win32-shaped sequence: open, map all, take the size, close both handles.
struct MappedView {
  LPVOID view = nullptr;
  DWORD size = 0;
  DWORD mappingError = ERROR_SUCCESS;
};

MappedView MapWholeFile(const std::string& path) {
  MappedView result;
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
    const std::string path = home.WriteFile("f" + std::to_string(size) + ".bin", bytes);
    const auto mapped = MapWholeFile(path);
    ASSERT_NE(mapped.view, nullptr);
    EXPECT_EQ(mapped.size, size);
    EXPECT_EQ(std::memcmp(mapped.view, bytes.data(), size), 0);  // every byte, up to the last one
    EXPECT_TRUE(UnmapViewOfFile(mapped.view));

    const MappedFile file(path.c_str());
    ASSERT_EQ(file.GetStatus(), MappedFile::Status::kMapped);
    ASSERT_EQ(file.Size(), size);
    EXPECT_EQ(std::memcmp(file.Data(), bytes.data(), size), 0);
  }
}

TEST(MappedFile, RefusesWhatIsNoRegularFileAtOnceAndSaysWhy) {
  testing_support::TempHome home;
  const std::string fifo = home.Path("pipe.gif").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sparse = home.Path("huge.pcd").string();
  {
    const int fd = open(sparse.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{1} << 32), 0);  // 4 GiB, no blocks written
    close(fd);
  }
  const struct {
    std::string path;
    MappedFile::Status status;
  } cases[] = {
      {fifo, MappedFile::Status::kCannotOpen},  // without a writer, an open that blocks would hang here
      {home.Root().string(), MappedFile::Status::kCannotOpen},
      {home.Path("missing.jpg").string(), MappedFile::Status::kCannotOpen},
      {home.WriteFile("empty.bmp", ""), MappedFile::Status::kEmpty},
      {sparse, MappedFile::Status::kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    MappedFile file;
    EXPECT_EQ(file.Open(c.path.c_str()), c.status);
    EXPECT_EQ(file.Data(), nullptr);
    EXPECT_EQ(file.Size(), 0u);
  }
}

// A reader gives back the pages it has read: they read as the file again,
// and a count past the end gives back only the mapping's whole pages.
TEST(MappedFile, PagesGivenBackReadAsTheFileAgain) {
  testing_support::TempHome home;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::string bytes = Pattern(3 * page + 100);
  MappedFile file;
  ASSERT_EQ(file.Open(home.WriteFile("big.jpg", bytes).c_str()), MappedFile::Status::kMapped);
  const auto contents = [&file] { return std::string(reinterpret_cast<const char*>(file.Data()), file.Size()); };
  ASSERT_EQ(contents(), bytes);
  for (const ULONG count : {ULONG{0}, static_cast<ULONG>(2 * page + 10), file.Size() + 5}) {
    file.ReleasePages(count);
    EXPECT_EQ(contents(), bytes) << count;
  }
}

// A download or copy in progress: another thread rewrites the file, longer
// and shorter, while it is mapped again and again. Every byte up to the
// mapping's length can be read, whatever the file's size is by then.
TEST(MappedFile, AFileRewrittenInALoopIsReadWithinTheMappingOnly) {
  testing_support::TempHome home;
  const std::string path = home.WriteFile("moving.gif", "GIF89a");
  const std::string longer = Pattern(3 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + 17);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int round = 0; !stop.load(); ++round) {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(longer.data(), static_cast<std::streamsize>(round % 2 == 0 ? longer.size() : 100));
    }
  });
  std::uint64_t sum = 0;
  for (int i = 0; i < 300; ++i) {
    const MappedFile file(path.c_str());
    const volatile BYTE* bytes = file.Data();
    for (ULONG j = 0; j < file.Size(); ++j) sum += bytes[j];
  }
  stop = true;
  writer.join();
  SUCCEED() << sum;
}

// Another program cuts the file short while it is mapped: the pages past
// its new end read as zeros instead of killing the process, and a fault in
// memory that is not a view still ends it.
TEST(FileMapping, AFileCutShortWhileMappedReadsAsZeros) {
  testing_support::TempHome home;
  const long page = sysconf(_SC_PAGESIZE);
  const std::string path = home.WriteFile("cut.bin", std::string(static_cast<std::size_t>(3 * page), '\xAB'));
  MappedView mapped = MapWholeFile(path);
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

// A picture's bytes written once to a temporary file for a benchmark's
// loader, removed when the benchmark binary ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace bench_support {

struct PictureFile {
  explicit PictureFile(std::string pictureBytes) : bytes(std::move(pictureBytes)) {
    std::string name = (std::filesystem::temp_directory_path() / "miravel-bench-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) std::abort();
    close(fd);
    path = name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~PictureFile() { std::filesystem::remove(path); }
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  std::string bytes;
  std::string path;
};

}  // namespace bench_support

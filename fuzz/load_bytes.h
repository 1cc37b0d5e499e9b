// The body shared by the reader fuzz targets: the byte string becomes a
// picture file that the real loader reads on a simulated 32-bit display and
// on an 8-bit palette display.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace fuzzing {

using PictureLoader = BOOL (*)(const char*, LoadContext*, HDC);

// One file per fuzzing process, in the temporary folder.
inline const std::string& InputPath(const char* extension) {
  static const std::string path = [extension] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/miravel-fuzz-" + std::to_string(getpid()) + extension;
  }();
  return path;
}

inline void LoadBytes(PictureLoader loader, const char* extension, const std::uint8_t* data, std::size_t size) {
  // Small pictures only: a header may claim gigabytes, which the loader would
  // honour up to the storage limit; keep each run fast.
  SetPictureStorageLimit(std::int64_t{1} << 20);
  const std::string& path = InputPath(extension);
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
    SetDisplayModel(model);
    LoadContext context;
    InitializeCriticalSection(&context.m_bitmapLock);
    LoadedImage image(path);
    context.m_pImage = &image;
    HDC dc = CreateDisplayDC();
    loader(path.c_str(), &context, dc);
    image.Release();
    DeleteDC(dc);
    DeleteCriticalSection(&context.m_bitmapLock);
  }
}

}  // namespace fuzzing

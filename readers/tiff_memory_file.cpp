// libtiff's client procedures over a span of bytes.
#include "readers/tiff_memory_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

TiffMemoryFile& FileOf(thandle_t handle) { return *static_cast<TiffMemoryFile*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  TiffMemoryFile& file = FileOf(handle);
  if (size <= 0 || file.position >= file.bytes.size()) return 0;
  const std::uint64_t count =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file.bytes.size() - file.position);
  std::memcpy(buffer, file.bytes.data() + file.position, count);
  file.position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  TiffMemoryFile& file = FileOf(handle);
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<std::int64_t>(file.position);
  if (whence == SEEK_END) base = static_cast<std::int64_t>(file.bytes.size());
  const std::int64_t signedOffset = static_cast<std::int64_t>(offset);
  // Offsets past the bytes are allowed (reads there give nothing); before
  // them, and sums that would wrap, are not.
  if ((signedOffset < 0 && base + signedOffset < 0) || (signedOffset > 0 && signedOffset > INT64_MAX - base))
    return static_cast<toff_t>(-1);
  file.position = static_cast<std::uint64_t>(base + signedOffset);
  return file.position;
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) { return FileOf(handle).bytes.size(); }

// libtiff reads strips straight from the mapping; opened for reading only,
// it never writes to it.
int MapProc(thandle_t handle, void** base, toff_t* size) {
  TiffMemoryFile& file = FileOf(handle);
  *base = const_cast<std::uint8_t*>(file.bytes.data());
  *size = file.bytes.size();
  return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

int KeepFirstError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  auto& file = *static_cast<TiffMemoryFile*>(user);
  if (file.error.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    file.error = text;
  }
  return 1;  // handled: nothing reaches standard error
}

// Warnings name tags libtiff does not know and faults it mends: the picture
// still decodes, and a fault that matters comes as an error.
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The most libtiff may allocate at once for one file (a strip or a tile, a
// tag's array): more than any picture within the storage limit needs for
// one strip, less than a damaged count could ask for.
constexpr tmsize_t kLargestAllocation = tmsize_t{1} << 30;

}  // namespace

TiffHandle OpenTiffInMemory(TiffMemoryFile& file) {
  // The few messages libtiff gives without a file to tell them to (before
  // one is open) go nowhere instead of to standard error.
  static const bool quiet = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)quiet;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kLargestAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepFirstError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, &file);
  TiffHandle tiff(TIFFClientOpenExt("picture", "r", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                    UnmapProc, options));
  TIFFOpenOptionsFree(options);
  return tiff;
}

bool FailTiff(PictureSink& sink, const TiffMemoryFile& file, const char* otherwise) {
  sink.Fail(file.error.empty() ? otherwise : file.error.c_str());
  return false;
}

bool TiffReadFailed(PictureSink& sink, const TiffMemoryFile& file, bool rowsSent) {
  if (!rowsSent) return FailTiff(sink, file, "The TIFF file could not be decoded");
  sink.Warn(file.error.empty() ? "The TIFF file is damaged" : file.error.c_str());
  return true;
}

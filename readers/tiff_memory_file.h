// libtiff's view of a file in memory: reads, seeks and a mapping over the
// bytes, the first error kept as the failure's text, and nothing written.
#pragma once

#include <tiffio.h>

#include <memory>
#include <string>

#include "readers/picture_sink.h"

struct TiffMemoryFile {
  PictureBytes bytes;
  std::uint64_t position = 0;
  std::string error;  // libtiff's first error for this file
};

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens the first page; null when libtiff refuses the file (file.error says
// why). `file` outlives the handle.
TiffHandle OpenTiffInMemory(TiffMemoryFile& file);

// Fails the decode with libtiff's first error, or `otherwise` when it gave none.
bool FailTiff(PictureSink& sink, const TiffMemoryFile& file, const char* otherwise);
// A read that failed after rows were sent ends the picture with what it had
// (the warning says why: true); before any, it fails the decode (false).
bool TiffReadFailed(PictureSink& sink, const TiffMemoryFile& file, bool rowsSent);

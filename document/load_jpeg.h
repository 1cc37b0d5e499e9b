// The JPEG loader and its memory-mapped data source.
#pragma once

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

struct LoadContext;

// Decodes `path` into context->m_pImage, shaped for the display DC. TRUE when
// decoded (also when stopped early by m_bAbort); FALSE with the text in the
// load message buffer.
BOOL LoadJpeg(const char* path, LoadContext* context, HDC dc);

// A data source reading the whole file through one read-only mapping; kept
// outside the library's pools so that it outlives a failure, and unmapped
// when it goes.
struct MappedSource {
  jpeg_source_mgr pub;
  MappedFile m_file;       // the whole file; its length bounds every read
  // Whether the whole file has been handed over (a count of size + 1 in 32
  // bits would wrap to 0 for a file of 4 GiB less one byte).
  bool m_bFilled = false;
};

// Maps the file and installs `record` as the decompressor's source. FALSE
// (text in the load message buffer, nothing left open) when a file that is
// not empty cannot be opened or mapped or is too large; an empty file later
// fails as "Empty input file".
BOOL AttachMappedSource(j_decompress_ptr cinfo, const char* path, MappedSource* record);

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

// A data source reading the file through one read-only mapping, handed to
// the library a window at a time so that the pages it has read can go back
// (a large file would otherwise stay resident beside the picture); kept
// outside the library's pools so that it outlives a failure, and unmapped
// when it goes.
struct MappedSource {
  jpeg_source_mgr pub;
  MappedFile m_file;  // the whole file; its length bounds every read
  // Bytes handed over or skipped so far; the file's size once all of it has
  // been (never more, so it cannot wrap for a file of 4 GiB less a byte).
  ULONG m_nHanded = 0;
};

// Maps the file and installs `record` as the decompressor's source. FALSE
// (text in the load message buffer, nothing left open) when a file that is
// not empty cannot be opened or mapped or is too large; an empty file later
// fails as "Empty input file".
BOOL AttachMappedSource(j_decompress_ptr cinfo, const char* path, MappedSource* record);

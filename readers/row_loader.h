// The loader skeleton shared by LoadGif and LoadBmp: maps the file, runs a
// RowReader and moves its rows into the picture being loaded.
#pragma once

#include "platform/gdi/gdi.h"
#include "readers/row_reader.h"

struct LoadContext;

// Makes the format's reader in the library's image pool, with its back link
// and Start set.
using RowReaderFactory = RowReader* (*)(j_compress_ptr cinfo);

BOOL LoadWithRowReader(const char* path, LoadContext* context, HDC dc, RowReaderFactory createReader);

// Failure texts of our own (the library's tables have none for these).
extern const char kNoPixelBufferText[];
extern const char kNoDeviceBitmapText[];
extern const char kEmptyPictureText[];

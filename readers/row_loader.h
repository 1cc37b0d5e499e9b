// The skeleton shared by the GIF and BMP readers: their core runs a
// RowReader over the file's bytes and hands its rows to a picture sink; their
// loader maps the file and runs the core with the display's sink.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"
#include "readers/picture_sink.h"
#include "readers/row_reader.h"

struct LoadContext;

// Makes the format's reader in the library's image pool, with its back link
// and Start set.
using RowReaderFactory = RowReader* (*)(j_compress_ptr cinfo);

// The core: header, Begin, rows until the last or the sink's stop. False
// after the sink's Fail (or a Begin that refused).
bool DecodeWithRowReader(PictureBytes bytes, PictureSink& sink, RowReaderFactory createReader);
// The loader: maps the file and runs the core with the display's sink.
BOOL LoadWithRowReader(const char* path, LoadContext* context, HDC dc, RowReaderFactory createReader);

// A picture of no pixels (the library's tables have no text for it).
extern const char kEmptyPictureText[];

// Fails the load with the picture storage text for its size.
[[noreturn]] void RaisePictureStorageFailure(j_compress_ptr cinfo, std::uint32_t width, std::uint32_t height);
// Refuses, before it is allocated, a whole-image array of `bytes` that would
// pass the picture storage limit (the text says the picture's size).
void CheckWholeImageStorage(j_compress_ptr cinfo, std::int64_t bytes, std::uint32_t width, std::uint32_t height);

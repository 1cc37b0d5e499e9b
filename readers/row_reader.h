// The reader object shared by the GIF and BMP readers: a parser over the
// read-only mapped file that hands out one picture row at a time, top first,
// in the JPEG library's style of a struct of operations. Lives in the
// library's image pool, so it vanishes with the library object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/kernel/wintypes.h"

extern "C" {
// Exported by the library but declared only in its internal header.
void jinit_memory_mgr(j_common_ptr cinfo);
}

// Format readers derive from it and are made with placement new in pool
// memory, which is released without destructors: keep them trivially
// destructible.
struct RowReader {
  // Parses the header, sets cinfo->image_width / image_height, prepares ReadRow.
  void (*Start)(RowReader* reader);
  // Delivers the next row into rowBuffer[0]; returns the rows delivered (1).
  // A reader may replace it after its first call.
  JDIMENSION (*ReadRow)(RowReader* reader);
  // Optional, for files whose rows are stored as 24-bit DIB rows (blue,
  // green, red): the next row where it lies in the mapped file, in place of
  // ReadRow when RGB rows are wanted; rowBuffer is then not filled.
  const BYTE* (*ReadDibRow)(RowReader* reader) = nullptr;

  const BYTE* data = nullptr;      // first byte of the mapped file (owned by the loader)
  ULONG position = 0;              // offset of the next unread byte
  ULONG size = 0;                  // bytes of the mapping: the only bound of every read
  JSAMPARRAY rowBuffer = nullptr;  // one row of 3 x image_width samples (pool)
  j_compress_ptr cinfo = nullptr;  // the library object errors go through
  JSAMPARRAY colorMap = nullptr;   // red, green, blue rows (pool); null until made
  int colorMapLength = 0;          // valid entries of colorMap
  bool wantRgb = false;            // set by the loader: RGB triplets, or one index byte per pixel
  // Bytes the reader's pool will hold for the whole picture (a requested
  // array, made by the loader once the picture's storage fits with it).
  std::int64_t wholeImageBytes = 0;
};

// Copies n bytes and advances, or copies nothing and reports false when fewer
// than n bytes remain. Each caller decides what a short read means.
inline bool ReadBytes(RowReader* reader, void* destination, std::size_t n) {
  if (n > reader->size - reader->position) {
    return false;
  }
  if (n != 0) {
    std::memcpy(destination, reader->data + reader->position, n);
  }
  reader->position += static_cast<ULONG>(n);
  return true;
}

// Skips n bytes like ReadBytes, without copying them.
inline bool SkipBytes(RowReader* reader, std::size_t n) {
  if (n > reader->size - reader->position) {
    return false;
  }
  reader->position += static_cast<ULONG>(n);
  return true;
}

// Never reads at or beyond size.
[[noreturn]] void RaisePrematureEnd(RowReader* reader);

inline int ReadByte(RowReader* reader) {
  if (reader->position >= reader->size) {
    RaisePrematureEnd(reader);
  }
  return reader->data[reader->position++];
}

// A 256-entry colour map as one little-endian word per entry (red, green,
// blue, 0), for converting index rows with one load and one store a pixel.
inline void PackColorMap(JSAMPARRAY colorMap, std::uint32_t* packed) {
  for (int i = 0; i < 256; i++) {
    packed[i] = static_cast<std::uint32_t>(colorMap[0][i]) | (static_cast<std::uint32_t>(colorMap[1][i]) << 8) |
                (static_cast<std::uint32_t>(colorMap[2][i]) << 16);
  }
}

// Writes red, green, blue for each of `width` indices (rgb has 3 x width
// bytes; each pixel's 4-byte store is overwritten by the next one's).
inline void ExpandIndexRow(const BYTE* indices, JDIMENSION width, const std::uint32_t* packed, BYTE* rgb) {
  if (width == 0) return;
  for (JDIMENSION i = 0; i + 1 < width; i++) {
    std::memcpy(rgb + 3 * i, &packed[indices[i]], 4);
  }
  const std::uint32_t last = packed[indices[width - 1]];
  BYTE* p = rgb + 3 * (width - 1);
  p[0] = static_cast<BYTE>(last);
  p[1] = static_cast<BYTE>(last >> 8);
  p[2] = static_cast<BYTE>(last >> 16);
}

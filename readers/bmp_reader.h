// The RowReader for Windows and OS/2 bitmap files: palette pictures of 1, 2,
// 4 and 8 bits (8- and 4-bit ones also run-length encoded), 24-bit ones, and
// 16- and 32-bit ones with their channels under bit masks. BMP stores the
// bottom row first (unless the height is negative), so the whole pixel array
// is taken in on the first row request and handed out from the top down.
#pragma once

#include "readers/bmp_pixels.h"
#include "readers/picture_sink.h"
#include "readers/row_reader.h"

// biCompression values.
enum BmpCompression : std::uint32_t {
  kBmpRgb = 0,
  kBmpRle8 = 1,
  kBmpRle4 = 2,
  kBmpBitFields = 3,
  kBmpAlphaBitFields = 6,
};

struct BmpReader : RowReader {
  const BYTE* wholeImage;       // the pixel rows as stored in the mapped file, file row 0 first
  ULONG sourceRow;              // rows still to hand out, counting down
  ULONG fileRowWidth;           // bytes per file row, padding included
  int bitCount;                 // 1, 2, 4, 8, 16, 24 or 32
  std::uint32_t* packedColors;  // palette pictures: colorMap packed for ExpandIndexRow (pool)
  bool topDown;                 // file row 0 is the picture's top (negative height)
  std::uint32_t compression;    // a BmpCompression
  bmp_pixels::Masks masks;      // 16 and 32 bits: where the channels lie
  int blackIndex;               // run-length pictures: the index of the pixels no code sets
  JSAMPARRAY expandedRows;      // run-length pictures: one index a pixel, file row 0 first (pool)
  jvirt_sarray_ptr expanded;    // the whole-image array expandedRows come from
  BYTE* pixelRow;               // 1-, 2-, 4-, 16- and 32-bit rows unpacked (pool)
};

RowReader* CreateBmpReader(j_compress_ptr cinfo);

// The core over the file's bytes.
bool DecodeBmp(PictureBytes bytes, PictureSink& sink);

// After the header is checked: requests what the rows need and sets the
// first row request to the preload.
void PrepareBmpRows(BmpReader* b);

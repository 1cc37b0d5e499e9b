// The RowReader for uncompressed 8- and 24-bit Windows and OS/2 bitmap
// files. BMP stores the bottom row first, so the whole pixel array is taken
// in on the first row request and handed out from the top down.
#pragma once

#include "readers/picture_sink.h"
#include "readers/row_reader.h"

struct BmpReader : RowReader {
  const BYTE* wholeImage;       // the pixel rows as stored in the mapped file, file row 0 (the bottom) first
  ULONG sourceRow;              // next row of wholeImage to hand out, counting down
  ULONG fileRowWidth;           // bytes per file row, padding included
  int bitCount;                 // 8 or 24
  std::uint32_t* packedColors;  // 8-bit: colorMap packed for ExpandIndexRow (pool)
};

RowReader* CreateBmpReader(j_compress_ptr cinfo);

// The core over the file's bytes.
bool DecodeBmp(PictureBytes bytes, PictureSink& sink);

// The RowReader for GIF files: the first image, with the global or its local
// colour map, LZW codes of up to 12 bits, rows handed out top first (an
// interlaced image is decoded whole first, then reordered).
#pragma once

#include <cstdint>

#include "readers/picture_sink.h"
#include "readers/row_reader.h"

struct GifReader : RowReader {
  BYTE blockBuffer[260];  // 2 bytes carried from the previous sub-block, then the current one
  int bytesInBuffer;      // valid bytes in blockBuffer, the carried 2 included
  int bitsInBuffer;       // bytesInBuffer x 8
  int nextBit;            // next unread bit of blockBuffer
  bool noMoreBlocks;      // the zero-length sub-block ending the data was read
  int minimumCodeSize;
  int clearCode;
  int endCode;
  int codeWidth;     // bits, at most 12
  int codeLimit;     // 1 << codeWidth
  int nextFreeCode;  // first code not yet defined
  bool atStart;      // no code read yet
  int previousCode;
  int previousFirstByte;
  std::uint16_t* prefixOf;  // 4096 entries (pool): the code each code extends
  BYTE* suffixOf;           // 4096 entries (pool): the last byte of each code
  BYTE* expansionStack;     // 4096 bytes (pool): expansion bytes still to hand out
  BYTE* stackTop;           // one past the next byte to hand out
  bool interlaced;
  jvirt_sarray_ptr wholeImage;  // interlaced only: width x height values, stored order
  ULONG outputRow;              // interlaced: next picture row to deliver
  ULONG pass2Start;
  ULONG pass3Start;
  ULONG pass4Start;
  // Each code's expansion kept whole, so that a string is copied out of the
  // table instead of walked byte by byte: its length, and its bytes as a
  // chain of 16-byte chunks, every one full but the code's own last one
  // (pool, 4096 entries each).
  std::uint16_t* lengthOf;
  BYTE (*chunkOf)[16];          // the code's last chunk, left-aligned
  BYTE* chunkLengthOf;          // bytes used in it, 1..16
  std::uint16_t* headOf;        // the code whose string comes before that chunk, or none (0xFFFF)
  BYTE* firstOf;                // the first byte of the code's string
  JSAMPROW indexRow;            // pixel values of the row being converted to RGB (pool)
  std::uint32_t* packedColors;  // colorMap packed for ExpandIndexRow (pool, 256 entries)
};

// Samples of room behind every row the decoder writes: a string's last chunk
// is copied 16 bytes at a time.
constexpr JDIMENSION kGifRowSlack = 16;

// The most values one LZW code can stand for (its string holds at most one
// value per table entry).
constexpr std::uint64_t kGifMaxCodeExpansion = 4096;

RowReader* CreateGifReader(j_compress_ptr cinfo);

// The core over the file's bytes.
bool DecodeGif(PictureBytes bytes, PictureSink& sink);

// Hands out the next `count` pixel values of the image, exactly as taking
// them one at a time from the expander would. `out` has kGifRowSlack bytes of
// room behind the `count` values.
void DecodeGifPixels(GifReader* reader, BYTE* out, std::size_t count);

// The expander's tables (pool) for the image's minimum code size, and its
// state at the start of the image data.
void CreateGifLzwTables(GifReader* reader);
// The two halves of it, for a reader that expands several images with one
// set of tables.
void AllocateGifLzwTables(GifReader* reader);
void ResetGifLzwTables(GifReader* reader);
// Reads past data sub-blocks up to the zero-length one.
void SkipGifSubBlocks(GifReader* reader);

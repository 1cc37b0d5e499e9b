// The Photo CD decoder's state and the steps that read through it: bounded
// reads, seeks and sector fills, the residual bit reader, the plain levels,
// in-place upsampling and the residual passes.
#pragma once

#include <cstdint>

#include "platform/kernel/wintypes.h"

constexpr DWORD kPcdSector = 2048;

// Index width of a residual lookup table: 12 bits when every code is that
// short, 16 otherwise. Entries start unfilled (length 255).
struct PhotoCdLookupEntry {
  BYTE length;
  std::int8_t value;
};

struct PhotoCdHuffmanTable {
  int indexBits = 0;                   // 0 while the table is not in use
  PhotoCdLookupEntry lookup[1 << 16];  // first 1 << indexBits entries used
};

struct PhotoCdStream {
  const BYTE* data = nullptr;  // the mapped file; not owned
  DWORD position = 0;          // read position, bytes
  DWORD size = 0;              // file size, bytes
  DWORD bufferOffset = 0;      // file offset of sector[0]
  DWORD bufferCount = 0;       // bytes placed in sector; bufferOffset + bufferCount == position
  BYTE sector[kPcdSector] = {};
  const BYTE* bitPointer = sector;  // next byte the bit reader takes
  DWORD bytesLeft = 0;              // bytes of sector not yet taken
  std::uint32_t accumulator = 0;    // first pending bit is the top bit
  int pendingBits = 0;
  char signature[8] = {};
  int orientation = 0;  // 0 as stored, 1 turn counter-clockwise, 2 turn clockwise
  int resolution = 0;   // -2 (Base/16) .. 2 (16Base)
  int width = 0;        // chosen level, stored orientation
  int height = 0;
  BYTE* planes[3] = {};  // Y, C1, C2 inside the image's pixel buffer; not owned
  PhotoCdHuffmanTable tables[3];
  char* messageBuffer = nullptr;  // the load thread's; not owned
  int lastError = 0;              // last "PCD Loader Error" number of this decode, 0 for none
};

// Records error `number` as the decode's latest and writes its text.
void RecordPcdError(PhotoCdStream& stream, int number);

// Copies n bytes at the read position and advances; false (nothing taken)
// when fewer remain.
bool TakeBytes(PhotoCdStream& stream, BYTE* destination, DWORD n);
// Moves to an absolute offset: error 1 before the read position, a plain
// failure beyond the end of the file. Empties the bit reader.
bool SeekPcd(PhotoCdStream& stream, std::uint64_t offset);
// The next whole sector into the sector buffer; false when fewer remain.
bool FillSector(PhotoCdStream& stream);

// Reads the plain level of factor f at `offset` into the planes (Y at the
// level's size, chroma at half of it). Records error 3 on failure.
bool ReadPlainLevel(PhotoCdStream& stream, DWORD offset, int factor);

// Doubles a plane in place from (w / 2) x (h / 2) to w x h, rounding half up.
void UpsamplePlane(BYTE* plane, int w, int h);

// One residual pass: `tableCount` Huffman tables at `tableSector` sectors
// after the read position, the bit stream at `dataSector`, over the level
// width / f x height / f. False when it ended with an error (recorded).
bool ResidualPass(PhotoCdStream& stream, int tableCount, int tableSector, int dataSector, int factor);

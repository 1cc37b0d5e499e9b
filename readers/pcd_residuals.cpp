// The Photo CD residual passes: Huffman-coded corrections that refine an
// upsampled level (4Base from Base, 16Base from 4Base).
#include <cstring>

#include "readers/pcd_stream.h"
#include "readers/pcd_ycc.h"

namespace {

constexpr std::uint32_t kSync = 0xFFFFFE;
constexpr BYTE kUnfilled = 255;

// A byte through the sector buffer (tables are read this way, like the bits).
bool TakeSectorByte(PhotoCdStream& stream, BYTE& out) {
  if (stream.bytesLeft == 0 && !FillSector(stream)) return false;
  out = *stream.bitPointer++;
  --stream.bytesLeft;
  return true;
}

// At least n (<= 24) bits pending, refilled a byte at a time.
bool NeedBits(PhotoCdStream& stream, int n) {
  while (stream.pendingBits < n) {
    if (stream.bytesLeft == 0 && !FillSector(stream)) return false;
    stream.accumulator |= std::uint32_t{*stream.bitPointer++} << (24 - stream.pendingBits);
    --stream.bytesLeft;
    stream.pendingBits += 8;
  }
  return true;
}

void DropBits(PhotoCdStream& stream, int n) {
  stream.accumulator <<= n;
  stream.pendingBits -= n;
}

std::uint32_t PeekBits(const PhotoCdStream& stream, int n) { return stream.accumulator >> (32 - n); }

bool Fail(PhotoCdStream& stream, int number) {
  RecordPcdError(stream, number);
  return false;
}

struct RawCode {
  int length;
  std::uint16_t code;
  std::int8_t value;
};

// Count byte (codes - 1), then per code: length - 1, two bytes of
// left-aligned code, a signed value.
bool ReadHuffmanTable(PhotoCdStream& stream, PhotoCdHuffmanTable& table) {
  BYTE countByte = 0;
  if (!TakeSectorByte(stream, countByte)) return Fail(stream, 5);
  RawCode codes[256];
  const int codeCount = countByte + 1;
  int longest = 0;
  for (int i = 0; i < codeCount; ++i) {
    BYTE field[4];
    for (BYTE& b : field) {
      if (!TakeSectorByte(stream, b)) return Fail(stream, 5);
    }
    const int length = field[0] + 1;
    if (length > 16) return Fail(stream, 4);
    codes[i] = {length, static_cast<std::uint16_t>((field[1] << 8) | field[2]), static_cast<std::int8_t>(field[3])};
    if (length > longest) longest = length;
  }
  table.indexBits = longest <= 12 ? 12 : 16;
  const std::uint32_t entries = 1u << table.indexBits;
  for (std::uint32_t i = 0; i < entries; ++i) table.lookup[i] = {kUnfilled, 0};
  for (int i = 0; i < codeCount; ++i) {
    const int spare = table.indexBits - codes[i].length;
    const std::uint32_t first = (std::uint32_t{codes[i].code} >> (16 - codes[i].length)) << spare;
    const PhotoCdLookupEntry entry = {static_cast<BYTE>(codes[i].length), codes[i].value};
    for (std::uint32_t j = 0; j < (1u << spare); ++j) table.lookup[first + j] = entry;
  }
  return true;
}

// Rows until the ending sync. Every step starts with 24 bits pending.
bool DecodeRows(PhotoCdStream& stream, int tableCount, int w, int h) {
  const BYTE* clamp = GetYccTables().clamp + 256;
  const PhotoCdHuffmanTable* table = nullptr;
  BYTE* out = nullptr;
  int column = 0;
  int step = 1;
  for (;;) {
    if (!NeedBits(stream, 24)) return Fail(stream, 11);
    if ((stream.accumulator >> 8) == kSync) {
      DropBits(stream, 24);
      if (!NeedBits(stream, 16)) return Fail(stream, 11);
      const std::uint32_t header = PeekBits(stream, 16);
      DropBits(stream, 16);
      static constexpr int kComponentOfCode[4] = {0, 3, 1, 2};
      const int component = kComponentOfCode[header >> 14];
      const int row = static_cast<int>((header >> 1) & 0x1FFF);
      if (component >= tableCount) return Fail(stream, 6);
      step = component == 0 ? 1 : 2;
      if (row * step >= h) return row * step == h ? true : Fail(stream, 7);
      table = &stream.tables[component];
      out = stream.planes[component] + static_cast<std::ptrdiff_t>(row) * (w / step);
      column = 0;
      continue;
    }
    if (column >= w) return Fail(stream, 8);
    const PhotoCdLookupEntry entry = table->lookup[PeekBits(stream, table->indexBits)];
    if (entry.length > table->indexBits) return Fail(stream, table->indexBits == 12 ? 9 : 10);
    DropBits(stream, entry.length);
    *out = clamp[*out + entry.value];
    ++out;
    column += step;
  }
}

bool RunPass(PhotoCdStream& stream, int tableCount, int tableSector, int dataSector, int w, int h) {
  const std::uint64_t sectionStart = stream.position;
  if (!SeekPcd(stream, sectionStart + std::uint64_t{kPcdSector} * tableSector)) return Fail(stream, 11);
  for (int i = 0; i < tableCount; ++i) {
    if (!ReadHuffmanTable(stream, stream.tables[i])) return false;
  }
  if (!SeekPcd(stream, sectionStart + std::uint64_t{kPcdSector} * dataSector)) return Fail(stream, 11);
  // The first sync, looked for in steps of its own width.
  for (;;) {
    if (!NeedBits(stream, 24)) return Fail(stream, 11);
    if ((stream.accumulator >> 8) == kSync) break;
    DropBits(stream, 24);
  }
  return DecodeRows(stream, tableCount, w, h);
}

}  // namespace

bool ResidualPass(PhotoCdStream& stream, int tableCount, int tableSector, int dataSector, int factor) {
  GetYccTables();
  const bool ok = RunPass(stream, tableCount, tableSector, dataSector, stream.width / factor, stream.height / factor);
  for (PhotoCdHuffmanTable& table : stream.tables) table.indexBits = 0;
  return ok;
}

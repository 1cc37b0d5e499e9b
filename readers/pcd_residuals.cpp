// The Photo CD residual passes: Huffman-coded corrections that refine an
// upsampled level (4Base from Base, 16Base from 4Base).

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

// The bit reader's state held in locals while a pass decodes: the byte
// stores into the planes would otherwise make the compiler reload it from
// the stream after every pixel. Written back before each sector fill and
// when it goes out of scope.
class BitCursor {
 public:
  explicit BitCursor(PhotoCdStream& stream)
      : m_stream(stream),
        m_accumulator(stream.accumulator),
        m_pending(stream.pendingBits),
        m_pointer(stream.bitPointer),
        m_left(stream.bytesLeft) {}
  ~BitCursor() { Save(); }
  BitCursor(const BitCursor&) = delete;
  BitCursor& operator=(const BitCursor&) = delete;

  // At least n (<= 24) bits pending, refilled a byte at a time.
  bool Need(int n) {
    while (m_pending < n) {
      if (m_left == 0) {
        Save();
        if (!FillSector(m_stream)) return false;
        m_pointer = m_stream.bitPointer;
        m_left = m_stream.bytesLeft;
      }
      m_accumulator |= std::uint32_t{*m_pointer++} << (24 - m_pending);
      --m_left;
      m_pending += 8;
    }
    return true;
  }
  void Drop(int n) {
    m_accumulator <<= n;
    m_pending -= n;
  }
  std::uint32_t Peek(int n) const { return m_accumulator >> (32 - n); }
  bool AtSync() const { return (m_accumulator >> 8) == kSync; }

 private:
  void Save() {
    m_stream.accumulator = m_accumulator;
    m_stream.pendingBits = m_pending;
    m_stream.bitPointer = m_pointer;
    m_stream.bytesLeft = m_left;
  }
  PhotoCdStream& m_stream;
  std::uint32_t m_accumulator;  // first pending bit is the top bit
  int m_pending;
  const BYTE* m_pointer;
  DWORD m_left;
};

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
  BitCursor bits(stream);
  const PhotoCdLookupEntry* lookup = nullptr;
  int indexBits = 12;
  BYTE* out = nullptr;
  int column = 0;
  int step = 1;
  for (;;) {
    if (!bits.Need(24)) return Fail(stream, 11);
    if (bits.AtSync()) {
      bits.Drop(24);
      if (!bits.Need(16)) return Fail(stream, 11);
      const std::uint32_t header = bits.Peek(16);
      bits.Drop(16);
      static constexpr int kComponentOfCode[4] = {0, 3, 1, 2};
      const int component = kComponentOfCode[header >> 14];
      const int row = static_cast<int>((header >> 1) & 0x1FFF);
      if (component >= tableCount) return Fail(stream, 6);
      step = component == 0 ? 1 : 2;
      if (row * step >= h) return row * step == h ? true : Fail(stream, 7);
      lookup = stream.tables[component].lookup;
      indexBits = stream.tables[component].indexBits;
      out = stream.planes[component] + static_cast<std::ptrdiff_t>(row) * (w / step);
      column = 0;
      continue;
    }
    if (column >= w) return Fail(stream, 8);
    const PhotoCdLookupEntry entry = lookup[bits.Peek(indexBits)];
    if (entry.length > indexBits) return Fail(stream, indexBits == 12 ? 9 : 10);
    bits.Drop(entry.length);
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
  {
    BitCursor bits(stream);
    for (;;) {
      if (!bits.Need(24)) return Fail(stream, 11);
      if (bits.AtSync()) break;
      bits.Drop(24);
    }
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

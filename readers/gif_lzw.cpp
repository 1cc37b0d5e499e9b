// The GIF reader's LZW expander: codes of up to 12 bits read across the data
// sub-blocks, the string table kept as whole strings in 16-byte chunks, and
// the pixel values handed out in any count at a time.
#include <algorithm>
#include <cstring>

#include "document/load_errors.h"
#include "readers/gif_reader.h"

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeWidth = 12;
constexpr std::uint16_t kNoHead = 0xFFFF;
constexpr int kChunk = 16;

void Warn(GifReader* g, int code) { WARNMS(g->cinfo, code); }

void ResetTable(GifReader* g) {
  g->codeWidth = g->minimumCodeSize + 1;
  g->codeLimit = g->clearCode << 1;
  g->nextFreeCode = g->clearCode + 2;
  g->stackTop = g->expansionStack;
}

void InitDecoder(GifReader* g) {
  g->bytesInBuffer = 2;
  g->bitsInBuffer = 0;
  g->nextBit = 0;
  g->noMoreBlocks = false;
  g->clearCode = 1 << g->minimumCodeSize;
  g->endCode = g->clearCode + 1;
  g->atStart = true;
  ResetTable(g);
}

// Moves the next data sub-block behind the 2 carried bytes. False when the
// data has ended (warned, and endCode is then the code read).
bool RefillBlockBuffer(GifReader* g) {
  if (g->noMoreBlocks) {
    Warn(g, kGifRanOut);
    return false;
  }
  g->blockBuffer[0] = g->blockBuffer[g->bytesInBuffer - 2];
  g->blockBuffer[1] = g->blockBuffer[g->bytesInBuffer - 1];
  const int count = ReadByte(g);
  if (count == 0) {
    g->noMoreBlocks = true;
    Warn(g, kGifRanOut);
    return false;
  }
  if (!ReadBytes(g, g->blockBuffer + 2, static_cast<std::size_t>(count))) {
    ERREXIT(g->cinfo, JERR_INPUT_EOF);
  }
  g->nextBit = g->nextBit - g->bitsInBuffer + 16;
  g->bytesInBuffer = count + 2;
  g->bitsInBuffer = g->bytesInBuffer * 8;
  return true;
}

// Codes are packed least significant bit first.
inline int ReadCode(GifReader* g) {
  while (g->nextBit + g->codeWidth > g->bitsInBuffer) {
    if (!RefillBlockBuffer(g)) {
      return g->endCode;
    }
  }
  const BYTE* bytes = g->blockBuffer + (g->nextBit >> 3);
  const unsigned word = static_cast<unsigned>(bytes[0]) | (static_cast<unsigned>(bytes[1]) << 8) |
                        (static_cast<unsigned>(bytes[2]) << 16);
  const int code = static_cast<int>((word >> (g->nextBit & 7)) & ((1u << g->codeWidth) - 1));
  g->nextBit += g->codeWidth;
  return code;
}

// A clear code (or the start of the data): the table starts over and the
// first code after it is a pixel value of its own.
int ClearAndReadFirst(GifReader* g) {
  ResetTable(g);
  int code;
  do {
    code = ReadCode(g);
  } while (code == g->clearCode);
  if (code > g->clearCode) {
    Warn(g, kGifCorrupt);
    code = 0;
  }
  g->previousCode = code;
  g->previousFirstByte = code;
  return code;
}

// The end code: nothing after the image's data is looked at.
int EndOfImage(GifReader* g) {
  if (!g->noMoreBlocks) {
    SkipGifSubBlocks(g);
    g->noMoreBlocks = true;
  }
  Warn(g, kGifImageEnded);
  return 0;
}

// The decoder's tables, copied into locals by the hot loop so that its
// stores into rows cannot make the compiler reload them.
struct LzwTables {
  std::uint16_t* prefixOf;
  BYTE* suffixOf;
  std::uint16_t* lengthOf;
  BYTE (*chunkOf)[kChunk];
  BYTE* chunkLengthOf;
  std::uint16_t* headOf;
  BYTE* firstOf;
};

inline LzwTables TablesOf(const GifReader* g) {
  return {g->prefixOf, g->suffixOf, g->lengthOf, g->chunkOf, g->chunkLengthOf, g->headOf, g->firstOf};
}

// Defines code `entry` as the string of `previous` followed by `byte`.
inline void AddTableEntry(const LzwTables& t, int entry, int previous, BYTE byte) {
  t.prefixOf[entry] = static_cast<std::uint16_t>(previous);
  t.suffixOf[entry] = byte;
  t.lengthOf[entry] = static_cast<std::uint16_t>(t.lengthOf[previous] + 1);
  t.firstOf[entry] = t.firstOf[previous];
  const int used = t.chunkLengthOf[previous];
  if (used < kChunk) {
    std::memcpy(t.chunkOf[entry], t.chunkOf[previous], kChunk);
    t.chunkOf[entry][used] = byte;
    t.chunkLengthOf[entry] = static_cast<BYTE>(used + 1);
    t.headOf[entry] = t.headOf[previous];
  } else {
    t.chunkOf[entry][0] = byte;
    t.chunkLengthOf[entry] = 1;
    t.headOf[entry] = static_cast<std::uint16_t>(previous);
  }
}

// Expands a data code into `out` (room for `room` values) when the whole
// string fits, otherwise onto the expansion stack; returns the values written
// to `out`. Adds the table entry the code defines.
std::size_t ExpandCode(GifReader* g, int code, BYTE* out, std::size_t room) {
  const std::uint16_t* prefixOf = g->prefixOf;
  const BYTE* suffixOf = g->suffixOf;
  int incoming = code;
  int tail = -1;  // the byte a not-yet-defined code appends to the previous string
  if (code >= g->nextFreeCode) {
    if (code > g->nextFreeCode) {
      Warn(g, kGifCorrupt);
      incoming = 0;
    }
    tail = g->previousFirstByte;
    code = g->previousCode;
  }
  const std::size_t chainLength = g->lengthOf[code];
  const std::size_t total = chainLength + (tail >= 0 ? 1 : 0);
  // Written back to front: the chain runs from the last byte to the first.
  BYTE* target;
  std::size_t written;
  if (total <= room) {
    target = out;
    written = total;
  } else {
    target = g->expansionStack;
    written = 0;
  }
  BYTE* last = target + total - 1;
  BYTE* p = last;
  if (tail >= 0) {
    *p-- = static_cast<BYTE>(tail);
  }
  while (code >= g->clearCode) {
    *p-- = suffixOf[code];
    code = prefixOf[code];
  }
  *p = static_cast<BYTE>(code);
  if (written == 0) {
    // The stack hands out its top first: reverse into stack order.
    std::reverse(target, target + total);
    g->stackTop = target + total;
  }
  g->previousFirstByte = code;
  if (g->nextFreeCode < kMaxCodes) {
    const int entry = g->nextFreeCode;
    AddTableEntry(TablesOf(g), entry, g->previousCode, static_cast<BYTE>(code));
    g->nextFreeCode = entry + 1;
    if (g->nextFreeCode >= g->codeLimit && g->codeWidth < kMaxCodeWidth) {
      g->codeWidth += 1;
      g->codeLimit <<= 1;
    }
  }
  g->previousCode = incoming;
  return written;
}

// One step of the expander in its general form (clear and end codes, codes
// not yet defined, the end of the data, strings longer than the room left):
// writes at least one value, or leaves the expansion on the stack.
std::size_t ExpandOneStep(GifReader* g, BYTE* out, std::size_t count) {
  int value;
  if (g->atStart) {
    g->atStart = false;
    value = ClearAndReadFirst(g);
  } else {
    if (g->noMoreBlocks && g->nextBit + g->codeWidth > g->bitsInBuffer) {
      // Past the end of the data every value is 0 and adds two warnings that
      // are only counted (the first warning's text is already kept).
      Warn(g, kGifRanOut);
      Warn(g, kGifImageEnded);
      g->cinfo->err->num_warnings += 2 * static_cast<long>(count - 1);
      std::memset(out, 0, count);
      return count;
    }
    const int code = ReadCode(g);
    if (code == g->clearCode) {
      value = ClearAndReadFirst(g);
    } else if (code == g->endCode) {
      value = EndOfImage(g);
    } else {
      return ExpandCode(g, code, out, count);
    }
  }
  *out = static_cast<BYTE>(value);
  return 1;
}

// The common case of the expander, with its state in locals: codes already
// in the block buffer that are literals or defined strings fitting in the
// room left. Stops before the first code that needs the general step and
// returns the values written.
std::size_t ExpandDefinedCodes(GifReader* g, BYTE* out, std::size_t count) {
  const LzwTables t = TablesOf(g);
  const BYTE* const block = g->blockBuffer;
  const int clearCode = g->clearCode;
  const int bitsInBuffer = g->bitsInBuffer;
  int nextBit = g->nextBit;
  int codeWidth = g->codeWidth;
  int codeLimit = g->codeLimit;
  int nextFreeCode = g->nextFreeCode;
  int previousCode = g->previousCode;
  int previousFirstByte = g->previousFirstByte;
  unsigned mask = (1u << codeWidth) - 1;
  std::size_t produced = 0;
  while (produced < count && nextBit + codeWidth <= bitsInBuffer) {
    // blockBuffer has 260 bytes, so the 4-byte load stays inside it.
    std::uint32_t word;
    std::memcpy(&word, block + (nextBit >> 3), sizeof word);
    const int code = static_cast<int>((word >> (nextBit & 7)) & mask);
    // Literals are one-byte strings of the table, so one path serves every
    // code (no branch on the kind of code, which images make unpredictable).
    if (static_cast<unsigned>(code - clearCode) <= 1 || code >= nextFreeCode) break;
    const std::size_t length = t.lengthOf[code];
    if (length > count - produced) break;
    // The last chunk first (its spare bytes land behind the string), then
    // the full chunks before it.
    BYTE* p = out + produced + length - t.chunkLengthOf[code];
    std::memcpy(p, t.chunkOf[code], kChunk);
    for (int c = t.headOf[code]; c != kNoHead; c = t.headOf[c]) {
      p -= kChunk;
      std::memcpy(p, t.chunkOf[c], kChunk);
    }
    const BYTE first = t.firstOf[code];
    produced += length;
    nextBit += codeWidth;
    if (nextFreeCode < kMaxCodes) {
      AddTableEntry(t, nextFreeCode, previousCode, first);
      nextFreeCode++;
      if (nextFreeCode >= codeLimit && codeWidth < kMaxCodeWidth) {
        codeWidth++;
        codeLimit <<= 1;
        mask = static_cast<unsigned>(codeLimit) - 1;
      }
    }
    previousCode = code;
    previousFirstByte = first;
  }
  g->nextBit = nextBit;
  g->codeWidth = codeWidth;
  g->codeLimit = codeLimit;
  g->nextFreeCode = nextFreeCode;
  g->previousCode = previousCode;
  g->previousFirstByte = previousFirstByte;
  return produced;
}

}  // namespace

void DecodeGifPixels(GifReader* g, BYTE* out, std::size_t count) {
  while (count > 0) {
    if (g->stackTop != g->expansionStack) {
      std::size_t n = std::min(count, static_cast<std::size_t>(g->stackTop - g->expansionStack));
      count -= n;
      while (n-- > 0) {
        *out++ = *--g->stackTop;
      }
      continue;
    }
    std::size_t written = g->atStart ? 0 : ExpandDefinedCodes(g, out, count);
    if (written == 0) {
      written = ExpandOneStep(g, out, count);
    }
    out += written;
    count -= written;
  }
}

void SkipGifSubBlocks(GifReader* g) {
  for (;;) {
    const int count = ReadByte(g);
    if (count == 0) {
      return;
    }
    if (!SkipBytes(g, static_cast<std::size_t>(count))) {
      ERREXIT(g->cinfo, JERR_INPUT_EOF);
    }
  }
}

void CreateGifLzwTables(GifReader* g) {
  AllocateGifLzwTables(g);
  ResetGifLzwTables(g);
}

void AllocateGifLzwTables(GifReader* g) {
  j_common_ptr common = reinterpret_cast<j_common_ptr>(g->cinfo);
  jpeg_memory_mgr* mem = g->cinfo->mem;
  g->prefixOf = static_cast<std::uint16_t*>(mem->alloc_large(common, JPOOL_IMAGE, kMaxCodes * sizeof(std::uint16_t)));
  g->suffixOf = static_cast<BYTE*>(mem->alloc_large(common, JPOOL_IMAGE, kMaxCodes));
  g->expansionStack = static_cast<BYTE*>(mem->alloc_large(common, JPOOL_IMAGE, kMaxCodes));
  g->lengthOf = static_cast<std::uint16_t*>(mem->alloc_large(common, JPOOL_IMAGE, kMaxCodes * sizeof(std::uint16_t)));
  g->chunkOf = static_cast<BYTE(*)[kChunk]>(mem->alloc_large(common, JPOOL_IMAGE, kMaxCodes * kChunk));
  g->chunkLengthOf = static_cast<BYTE*>(mem->alloc_large(common, JPOOL_IMAGE, kMaxCodes));
  g->headOf = static_cast<std::uint16_t*>(mem->alloc_large(common, JPOOL_IMAGE, kMaxCodes * sizeof(std::uint16_t)));
  g->firstOf = static_cast<BYTE*>(mem->alloc_large(common, JPOOL_IMAGE, kMaxCodes));
}

void ResetGifLzwTables(GifReader* g) {
  // Literal codes are strings of one byte; the other entries are defined
  // before they are read.
  for (int c = 0; c < (1 << g->minimumCodeSize); c++) {
    g->lengthOf[c] = 1;
    std::memset(g->chunkOf[c], 0, kChunk);
    g->chunkOf[c][0] = static_cast<BYTE>(c);
    g->chunkLengthOf[c] = 1;
    g->headOf[c] = kNoHead;
    g->firstOf[c] = static_cast<BYTE>(c);
  }
  std::memset(g->blockBuffer, 0, sizeof g->blockBuffer);
  InitDecoder(g);
}

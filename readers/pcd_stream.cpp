// Bounded reads, seeks and sector fills of the Photo CD decoder, and the
// plain (uncompressed) resolution levels.
#include "readers/pcd_stream.h"

#include <cstdio>
#include <cstring>

#include "document/load_errors.h"

// The last number recorded wins, text included; a nonzero lastError also keeps SectionMissing from
// writing its own text over this one.
void RecordPcdError(PhotoCdStream& stream, int number) {
  stream.lastError = number;
  if (stream.messageBuffer != nullptr) {
    std::snprintf(stream.messageBuffer, kLoadMessageLength, "PCD Loader Error #%d", number);
  }
}

bool TakeBytes(PhotoCdStream& stream, BYTE* destination, DWORD n) {
  // Summed in 64 bits, since a DWORD sum could wrap and pass the test; a short read copies nothing
  // and leaves position alone.
  if (std::uint64_t{stream.position} + n > stream.size) return false;
  std::memcpy(destination, stream.data + stream.position, n);
  stream.position += n;
  stream.bufferOffset = stream.position;
  stream.bufferCount = 0;
  return true;
}

// Forward only, though seeking to the current position is allowed. An offset past the end fails
// without a number, so the caller can supply its own text.
bool SeekPcd(PhotoCdStream& stream, std::uint64_t offset) {
  if (offset < stream.position) {
    RecordPcdError(stream, 1);
    return false;
  }
  if (offset > stream.size) return false;
  stream.position = static_cast<DWORD>(offset);
  stream.bufferOffset = stream.position;
  stream.bufferCount = 0;
  stream.bitPointer = stream.sector;
  stream.bytesLeft = 0;
  // Bits left from the old place must go, or they would be decoded ahead of the bytes at offset.
  stream.accumulator = 0;
  stream.pendingBits = 0;
  return true;
}

// Takes whole sectors only, so a shorter tail counts as the end. Pending bits stay, letting a code
// straddle two sectors.
bool FillSector(PhotoCdStream& stream) {
  if (std::uint64_t{stream.position} + kPcdSector > stream.size) return false;
  std::memcpy(stream.sector, stream.data + stream.position, kPcdSector);
  stream.bufferOffset = stream.position;
  stream.bufferCount = kPcdSector;
  stream.position += kPcdSector;
  stream.bitPointer = stream.sector;
  stream.bytesLeft = kPcdSector;
  return true;
}

// Rows are packed at the level's own width from each plane's start, ready for upsampling. A 3072 x
// 2048 image with factor 4 reads 256 pairs of 768 + 768 + 384 + 384 bytes.
bool ReadPlainLevel(PhotoCdStream& stream, DWORD offset, int factor) {
  const DWORD w = static_cast<DWORD>(stream.width / factor);
  const DWORD h = static_cast<DWORD>(stream.height / factor);
  BYTE* y = stream.planes[0];
  BYTE* c1 = stream.planes[1];
  BYTE* c2 = stream.planes[2];
  bool ok = SeekPcd(stream, offset);
  // Each row pair: Y of both rows, then C1 and C2 shared by them.
  for (DWORD pair = 0; ok && pair < h / 2; ++pair) {
    ok = TakeBytes(stream, y, w) && TakeBytes(stream, y + w, w) && TakeBytes(stream, c1, w / 2) &&
         TakeBytes(stream, c2, w / 2);
    y += 2 * w;
    c1 += w / 2;
    c2 += w / 2;
  }
  if (!ok) RecordPcdError(stream, 3);
  return ok;
}

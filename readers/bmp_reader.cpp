// BMP decoding for the row loader: Start checks the headers in a fixed order
// and reads the masks and the colour table; the first row request preloads
// the pixel rows (bmp_rows.cpp).
#include "readers/bmp_reader.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "document/load_errors.h"
#include "readers/loaders.h"
#include "readers/row_loader.h"

namespace {

constexpr char kTooWideText[] = "Invalid BMP file: the picture is too wide";
constexpr char kDepthText[] = "Only 1-, 2-, 4-, 8-, 16-, 24- and 32-bit BMP files are supported";
constexpr char kMasksText[] = "Invalid BMP file: bad bit-field masks";

// Row sizes are handled as 32-bit signed counts further on (the DIB header,
// the row stride), so a width is refused when any of them would not fit.
constexpr std::int64_t kMaxRowBytes = 0x7FFFFFFF;

// Info header sizes: OS/2 1.x's core header, OS/2 2.x's, and V5's.
constexpr std::uint32_t kCoreHeader = 12;
constexpr std::uint32_t kOs2Header = 64;
constexpr std::uint32_t kLargestHeader = 124;

j_common_ptr Common(RowReader* reader) { return reinterpret_cast<j_common_ptr>(reader->cinfo); }

inline std::uint32_t GetU16(const BYTE* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t GetU32(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The Windows info headers (the classic one, with the red, green and blue
// masks, with the alpha mask too, V4 and V5) and OS/2 2.x's.
bool IsInfoHeaderSize(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == kOs2Header || size == 108 || size == kLargestHeader;
}

bool IsPaletteDepth(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

// What the info header says, whichever its size.
struct InfoHeader {
  std::uint32_t size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t compression = kBmpRgb;
  std::int32_t colorCount = 0;
  int entrySize = 0;
  BYTE bytes[kLargestHeader] = {};
};

// Steps 1 to 3: the file header, the info header's size and its bytes.
std::uint32_t ReadHeaders(BmpReader* b, InfoHeader& info) {
  j_compress_ptr cinfo = b->cinfo;
  BYTE fileHeader[14] = {};  // zeroed: the compiler cannot tell that a short read never returns
  if (!ReadBytes(b, fileHeader, sizeof fileHeader)) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }
  if (GetU16(fileHeader) != 0x4D42) {
    ERREXIT(cinfo, kBmpNotBmp);
  }
  if (!ReadBytes(b, info.bytes, 4)) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }
  info.size = GetU32(info.bytes);
  if (info.size < kCoreHeader || (info.size > kOs2Header && !IsInfoHeaderSize(info.size))) {
    ERREXIT(cinfo, kBmpBadHeader);
  }
  if (!ReadBytes(b, info.bytes + 4, info.size - 4)) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }
  return GetU32(fileHeader + 10);
}

void ReadCoreHeader(BmpReader* b, InfoHeader& info) {
  j_compress_ptr cinfo = b->cinfo;
  info.width = GetU16(info.bytes + 4);
  info.height = GetU16(info.bytes + 6);
  const std::uint32_t planes = GetU16(info.bytes + 8);
  b->bitCount = static_cast<int>(GetU16(info.bytes + 10));
  if (b->bitCount == 8) {
    TRACEMS2(cinfo, 1, kBmpTraceOs2_8, info.width, info.height);
  } else if (b->bitCount == 24) {
    TRACEMS2(cinfo, 1, kBmpTraceOs2_24, info.width, info.height);
  } else if (!IsPaletteDepth(b->bitCount)) {
    RaiseLoadFailure(Common(b), kDepthText);
  }
  if (IsPaletteDepth(b->bitCount)) info.entrySize = 3;
  if (planes != 1) {
    ERREXIT(cinfo, kBmpBadPlanes);
  }
}

// Which compression goes with which depth; what no program writes (JPEG or
// PNG inside a BMP, OS/2's Huffman and 24-bit run lengths) is refused.
bool CompressionFits(std::uint32_t compression, int bits, std::uint32_t headerSize) {
  switch (compression) {
    case kBmpRgb:
      return true;
    case kBmpRle8:
      return bits == 8;
    case kBmpRle4:
      return bits == 4;
    case kBmpBitFields:
    case kBmpAlphaBitFields:
      return (bits == 16 || bits == 32) && headerSize != kOs2Header;
    default:
      return false;
  }
}

void ReadWindowsHeader(BmpReader* b, InfoHeader& info) {
  j_compress_ptr cinfo = b->cinfo;
  info.width = GetU32(info.bytes + 4);
  info.height = GetU32(info.bytes + 8);
  b->topDown = static_cast<std::int32_t>(info.height) < 0;
  const std::uint32_t planes = GetU16(info.bytes + 12);
  b->bitCount = static_cast<int>(GetU16(info.bytes + 14));
  info.colorCount = static_cast<std::int32_t>(GetU32(info.bytes + 32));
  if (b->bitCount == 8) {
    TRACEMS2(cinfo, 1, kBmpTrace8, info.width, info.height);
  } else if (b->bitCount == 24) {
    TRACEMS2(cinfo, 1, kBmpTrace24, info.width, info.height);
  } else if (!IsPaletteDepth(b->bitCount) && b->bitCount != 16 && b->bitCount != 32) {
    RaiseLoadFailure(Common(b), kDepthText);
  }
  if (IsPaletteDepth(b->bitCount)) info.entrySize = 4;
  if (planes != 1) {
    ERREXIT(cinfo, kBmpBadPlanes);
  }
  info.compression = GetU32(info.bytes + 16);
  if (!CompressionFits(info.compression, b->bitCount, info.size)) {
    ERREXIT(cinfo, kBmpCompressed);
  }
  b->compression = info.compression;
}

// 16- and 32-bit pixels: the masks of a bit-field file (in the header, or
// right after a 40-byte one), else 5-5-5 and 8-8-8 with the fourth byte
// unused. Alpha only where a mask gives it. Returns the bytes read after the
// header.
std::int64_t ReadMasks(BmpReader* b, const InfoHeader& info) {
  if (b->compression == kBmpRgb) {
    b->masks = b->bitCount == 16 ? bmp_pixels::MasksFrom(0x7C00, 0x03E0, 0x001F, 0)
                                 : bmp_pixels::MasksFrom(0xFF0000, 0x00FF00, 0x0000FF, 0);
    return 0;
  }
  const int wanted = b->compression == kBmpAlphaBitFields ? 4 : 3;
  std::uint32_t words[4] = {};
  std::int64_t after = 0;
  if (info.size == 40) {
    BYTE bytes[16] = {};
    if (!ReadBytes(b, bytes, 4 * static_cast<std::size_t>(wanted))) {
      ERREXIT(b->cinfo, JERR_INPUT_EOF);
    }
    for (int i = 0; i < wanted; ++i) words[i] = GetU32(bytes + 4 * i);
    after = 4 * wanted;
  } else {
    for (int i = 0; i < 4 && 40 + 4 * (i + 1) <= static_cast<int>(info.size); ++i) {
      words[i] = GetU32(info.bytes + 40 + 4 * i);
    }
  }
  b->masks = bmp_pixels::MasksFrom(words[0], words[1], words[2], words[3]);
  if (!bmp_pixels::MasksAreSound(b->masks, b->bitCount)) {
    RaiseLoadFailure(Common(b), kMasksText);
  }
  return after;
}

// Reads `count` colour-table entries of `entrySize` bytes (blue, green, red,
// and for 4-byte entries one ignored byte) into a 256-entry colorMap.
void ReadColorTable(BmpReader* b, int count, int entrySize) {
  j_common_ptr common = Common(b);
  b->colorMap = b->cinfo->mem->alloc_sarray(common, JPOOL_IMAGE, 256, 3);
  for (int c = 0; c < 3; c++) {
    std::memset(b->colorMap[c], 0, 256);
  }
  for (int i = 0; i < count; i++) {
    b->colorMap[2][i] = static_cast<JSAMPLE>(ReadByte(b));
    b->colorMap[1][i] = static_cast<JSAMPLE>(ReadByte(b));
    b->colorMap[0][i] = static_cast<JSAMPLE>(ReadByte(b));
    if (entrySize == 4) {
      ReadByte(b);
    }
  }
  b->colorMapLength = count;
  b->packedColors =
      static_cast<std::uint32_t*>(b->cinfo->mem->alloc_small(common, JPOOL_IMAGE, 256 * sizeof(std::uint32_t)));
  PackColorMap(b->colorMap, b->packedColors);
}

// Run-length pictures leave pixels no code sets, which are black: a black
// entry of the table, else one past it (which the map holds black already),
// else, in a full table without black, the darkest entry.
void ChooseBlackIndex(BmpReader* b) {
  int darkest = 0;
  int darkestSum = 3 * 255 + 1;
  for (int i = 0; i < b->colorMapLength; ++i) {
    const int sum = b->colorMap[0][i] + b->colorMap[1][i] + b->colorMap[2][i];
    if (sum < darkestSum) {
      darkest = i;
      darkestSum = sum;
    }
  }
  if (darkestSum == 0 || b->colorMapLength == 256) {
    b->blackIndex = darkest;
    return;
  }
  b->blackIndex = b->colorMapLength;
  b->colorMapLength += 1;
}

// Step 6: a palette picture's table, biClrUsed entries or all its depth has.
std::int64_t ReadPalette(BmpReader* b, InfoHeader& info) {
  if (!IsPaletteDepth(b->bitCount)) return 0;
  const std::int32_t full = 1 << b->bitCount;
  std::int32_t count = info.colorCount;
  if (info.size == kCoreHeader || count <= 0) {
    count = full;
  }
  if (count > 256) {
    ERREXIT(b->cinfo, kBmpBadColormap);
  }
  ReadColorTable(b, count, info.entrySize);
  if (b->compression == kBmpRle8 || b->compression == kBmpRle4) ChooseBlackIndex(b);
  return static_cast<std::int64_t>(count) * info.entrySize;
}

void StartBmp(RowReader* reader) {
  auto* b = static_cast<BmpReader*>(reader);
  j_compress_ptr cinfo = b->cinfo;

  InfoHeader info;
  const std::uint32_t bfOffBits = ReadHeaders(b, info);
  if (info.size == kCoreHeader) {
    ReadCoreHeader(b, info);
  } else if (IsInfoHeaderSize(info.size)) {
    ReadWindowsHeader(b, info);
  } else {
    ERREXIT(cinfo, kBmpBadHeader);
  }

  std::int64_t gap = static_cast<std::int64_t>(bfOffBits) - (static_cast<std::int64_t>(info.size) + 14);
  if (b->bitCount == 16 || b->bitCount == 32) gap -= ReadMasks(b, info);
  gap -= ReadPalette(b, info);
  if (gap < 0) {
    ERREXIT(cinfo, kBmpBadHeader);
  }
  // A colour profile, embedded after the rows or linked, is not applied.
  if (!SkipBytes(b, static_cast<std::size_t>(gap))) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }

  const std::uint32_t width = info.width;
  const std::uint32_t height = b->topDown ? 0U - info.height : info.height;
  const std::int64_t rowWidth = ((std::int64_t{width} * b->bitCount + 31) / 32) * 4;
  const bool alpha = b->masks.alpha.bits > 0;
  // Sizes are checked before anything is allocated from them.
  if (3 * static_cast<std::int64_t>(width) + 3 > kMaxRowBytes || rowWidth > kMaxRowBytes ||
      (alpha && 4 * static_cast<std::int64_t>(width) > kMaxRowBytes)) {
    RaiseLoadFailure(Common(b), kTooWideText);
  }
  if (width == 0 || height == 0) {
    RaiseLoadFailure(Common(b), kEmptyPictureText);
  }
  if (b->compression == kBmpRle8 || b->compression == kBmpRle4) {
    // Expanded to one index a pixel; a few bytes of codes can claim a huge
    // picture, so only the storage limit stands in its way.
    CheckWholeImageStorage(cinfo, std::int64_t{width} * height, width, height);
  } else {
    // A file too short for its pixel rows would fail in the preload anyway;
    // refusing it here keeps a tiny file from taking the storage of the huge
    // picture its header claims.
    if (rowWidth * static_cast<std::int64_t>(height) > static_cast<std::int64_t>(b->size - b->position)) {
      ERREXIT(cinfo, JERR_INPUT_EOF);
    }
    CheckWholeImageStorage(cinfo, rowWidth * static_cast<std::int64_t>(height), width, height);
  }
  b->fileRowWidth = static_cast<ULONG>(rowWidth);
  cinfo->image_width = width;
  cinfo->image_height = height;
  PrepareBmpRows(b);
}

}  // namespace

RowReader* CreateBmpReader(j_compress_ptr cinfo) {
  void* memory = cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(BmpReader));
  auto* b = new (memory) BmpReader();
  b->cinfo = cinfo;
  b->Start = StartBmp;
  return b;
}

bool DecodeBmp(PictureBytes bytes, PictureSink& sink) { return DecodeWithRowReader(bytes, sink, CreateBmpReader); }

BOOL LoadBmp(const char* path, LoadContext* context, HDC dc) {
  return LoadWithRowReader(path, context, dc, CreateBmpReader);
}

// BMP decoding for the row loader: Start checks the headers in a fixed order
// and reads the colour table; the first row request preloads the pixel rows.
#include "readers/bmp_reader.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "document/bitmap_sink.h"
#include "document/load_errors.h"
#include "readers/loaders.h"
#include "readers/row_loader.h"

namespace {

constexpr char kTooWideText[] = "Invalid BMP file: the picture is too wide";
constexpr char kTopDownText[] = "Sorry, top-down BMPs (negative height) are not supported";

// Row sizes are handled as 32-bit signed counts further on (the DIB header,
// the row stride), so a width is refused when any of them would not fit.
constexpr std::int64_t kMaxRowBytes = 0x7FFFFFFF;

j_common_ptr Common(RowReader* reader) { return reinterpret_cast<j_common_ptr>(reader->cinfo); }

inline std::uint32_t GetU16(const BYTE* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t GetU32(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The next row down from the top of the picture, where it lies in the file.
const BYTE* NextFileRow(BmpReader* b) {
  b->sourceRow -= 1;
  return b->wholeImage + static_cast<std::size_t>(b->sourceRow) * b->fileRowWidth;
}

JDIMENSION ReadRow24(RowReader* reader) {
  auto* b = static_cast<BmpReader*>(reader);
  SwapRedBlue(NextFileRow(b), static_cast<LONG>(b->cinfo->image_width), b->rowBuffer[0]);
  return 1;
}

JDIMENSION ReadRow8(RowReader* reader) {
  auto* b = static_cast<BmpReader*>(reader);
  const BYTE* in = NextFileRow(b);
  BYTE* out = b->rowBuffer[0];
  const JDIMENSION width = b->cinfo->image_width;
  if (!b->wantRgb) {
    std::memcpy(out, in, width);
    return 1;
  }
  // colorMap has 256 entries; those beyond the file's table are black.
  ExpandIndexRow(in, width, b->packedColors, out);
  return 1;
}

// 24-bit rows are DIB rows already: handed out as they lie.
const BYTE* NextDibRow(RowReader* reader) { return NextFileRow(static_cast<BmpReader*>(reader)); }

// The first row request, by either step, takes in the whole pixel array. The
// mapped file holds it already in the form it is used in, so the rows are
// read where they lie rather than copied: the picture is held once, in file
// form. Both steps then hand out rows from it.
void TakeWholeImage(BmpReader* b) {
  const JDIMENSION height = b->cinfo->image_height;
  const std::uint64_t bytes = std::uint64_t{b->fileRowWidth} * height;
  if (bytes > b->size - b->position) {
    ERREXIT(b->cinfo, JERR_INPUT_EOF);
  }
  if (b->bitCount != 24 && b->bitCount != 8) {
    ERREXIT(b->cinfo, kBmpBadDepth);
  }
  b->wholeImage = b->data + b->position;
  b->position += static_cast<ULONG>(bytes);
  b->sourceRow = height;
  b->ReadRow = b->bitCount == 24 ? ReadRow24 : ReadRow8;
  b->ReadDibRow = b->bitCount == 24 ? NextDibRow : nullptr;
}

JDIMENSION Preload(RowReader* reader) {
  auto* b = static_cast<BmpReader*>(reader);
  TakeWholeImage(b);
  return b->ReadRow(reader);
}

const BYTE* PreloadDib(RowReader* reader) {
  auto* b = static_cast<BmpReader*>(reader);
  TakeWholeImage(b);
  return b->ReadDibRow(reader);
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

void StartBmp(RowReader* reader) {
  auto* b = static_cast<BmpReader*>(reader);
  j_compress_ptr cinfo = b->cinfo;

  BYTE fileHeader[14] = {};  // zeroed: the compiler cannot tell that a short read never returns
  if (!ReadBytes(b, fileHeader, sizeof fileHeader)) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }
  if (GetU16(fileHeader) != 0x4D42) {
    ERREXIT(cinfo, kBmpNotBmp);
  }
  const std::uint32_t bfOffBits = GetU32(fileHeader + 10);

  BYTE info[64] = {};
  if (!ReadBytes(b, info, 4)) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }
  const std::uint32_t biSize = GetU32(info);
  if (biSize < 12 || biSize > 64) {
    ERREXIT(cinfo, kBmpBadHeader);
  }
  if (!ReadBytes(b, info + 4, biSize - 4)) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t planes = 0;
  int entrySize = 0;
  std::int32_t colorCount = 0;
  bool topDown = false;
  if (biSize == 12) {
    width = GetU16(info + 4);
    height = GetU16(info + 6);
    planes = GetU16(info + 8);
    b->bitCount = static_cast<int>(GetU16(info + 10));
    if (b->bitCount == 8) {
      entrySize = 3;
      TRACEMS2(cinfo, 1, kBmpTraceOs2_8, width, height);
    } else if (b->bitCount == 24) {
      TRACEMS2(cinfo, 1, kBmpTraceOs2_24, width, height);
    } else {
      ERREXIT(cinfo, kBmpBadDepth);
    }
    if (planes != 1) {
      ERREXIT(cinfo, kBmpBadPlanes);
    }
  } else if (biSize == 40 || biSize == 64) {
    width = GetU32(info + 4);
    height = GetU32(info + 8);
    topDown = static_cast<std::int32_t>(height) < 0;
    planes = GetU16(info + 12);
    b->bitCount = static_cast<int>(GetU16(info + 14));
    colorCount = static_cast<std::int32_t>(GetU32(info + 32));
    if (b->bitCount == 8) {
      entrySize = 4;
      TRACEMS2(cinfo, 1, kBmpTrace8, width, height);
    } else if (b->bitCount == 24) {
      TRACEMS2(cinfo, 1, kBmpTrace24, width, height);
    } else {
      ERREXIT(cinfo, kBmpBadDepth);
    }
    if (planes != 1) {
      ERREXIT(cinfo, kBmpBadPlanes);
    }
    if (GetU32(info + 16) != 0) {
      ERREXIT(cinfo, kBmpCompressed);
    }
  } else {
    ERREXIT(cinfo, kBmpBadHeader);
  }

  std::int64_t gap = static_cast<std::int64_t>(bfOffBits) - (static_cast<std::int64_t>(biSize) + 14);
  if (b->bitCount == 8) {
    if (biSize == 12 || colorCount <= 0) {
      colorCount = 256;
    }
    if (colorCount > 256) {
      ERREXIT(cinfo, kBmpBadColormap);
    }
    ReadColorTable(b, colorCount, entrySize);
    gap -= static_cast<std::int64_t>(colorCount) * entrySize;
  }
  if (gap < 0) {
    ERREXIT(cinfo, kBmpBadHeader);
  }
  if (!SkipBytes(b, static_cast<std::size_t>(gap))) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }

  const std::int64_t pixelBytes = b->bitCount == 24 ? 3 * static_cast<std::int64_t>(width) : width;
  const std::int64_t rowWidth = (pixelBytes + 3) & ~std::int64_t{3};
  // Sizes are checked before anything is allocated from them.
  if (3 * static_cast<std::int64_t>(width) + 3 > kMaxRowBytes || rowWidth > kMaxRowBytes) {
    RaiseLoadFailure(Common(b), kTooWideText);
  }
  if (topDown) {
    RaiseLoadFailure(Common(b), kTopDownText);
  }
  if (width == 0 || height == 0) {
    RaiseLoadFailure(Common(b), kEmptyPictureText);
  }
  // A file too short for its pixel rows would fail in the preload anyway;
  // refusing it here keeps a tiny file from taking the storage of the huge
  // picture its header claims.
  if (rowWidth * static_cast<std::int64_t>(height) > static_cast<std::int64_t>(b->size - b->position)) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
  }
  CheckWholeImageStorage(cinfo, rowWidth * static_cast<std::int64_t>(height), width, height);
  b->fileRowWidth = static_cast<ULONG>(rowWidth);

  j_common_ptr common = Common(b);
  b->ReadRow = Preload;
  if (b->bitCount == 24) {
    b->ReadDibRow = PreloadDib;
  }
  b->rowBuffer = cinfo->mem->alloc_sarray(common, JPOOL_IMAGE, 3 * width, 1);
  cinfo->image_width = width;
  cinfo->image_height = height;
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

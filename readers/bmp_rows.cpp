// BMP rows: the first row request takes in the whole pixel array (expanding
// run-length data), and each request then hands out the next row down from
// the top in the form the loader asked for.
#include <cstdio>
#include <cstring>

#include "document/bitmap_sink.h"
#include "document/load_errors.h"
#include "readers/bmp_reader.h"
#include "readers/bmp_rle.h"
#include "readers/pixel_forms.h"
#include "readers/row_loader.h"

namespace {

constexpr char kRunOutsideText[] = "Corrupt BMP data: a run passes the edge of the picture";

j_common_ptr Common(RowReader* reader) { return reinterpret_cast<j_common_ptr>(reader->cinfo); }

bool RunLength(const BmpReader* b) { return b->compression == kBmpRle8 || b->compression == kBmpRle4; }

// As the library's own warnings go: the first one's text is kept, later ones
// are only counted, and decoding goes on.
void Warn(RowReader* reader, const char* text) {
  jpeg_error_mgr* err = reader->cinfo->err;
  if (err->num_warnings == 0) std::snprintf(LoadMessageBuffer(), kLoadMessageLength, "%s", text);
  err->num_warnings += 1;
}

// The picture's row, counted from the top, that the next request hands out.
JDIMENSION NextPictureRow(const BmpReader* b) { return b->cinfo->image_height - b->sourceRow; }

// The next row down from the top of the picture, where it lies.
const BYTE* NextFileRow(BmpReader* b) {
  b->sourceRow -= 1;
  const ULONG fileRow = b->topDown ? b->cinfo->image_height - 1 - b->sourceRow : b->sourceRow;
  if (b->expandedRows != nullptr) return b->expandedRows[fileRow];
  return b->wholeImage + static_cast<std::size_t>(fileRow) * b->fileRowWidth;
}

JDIMENSION ReadRow24(RowReader* reader) {
  auto* b = static_cast<BmpReader*>(reader);
  SwapRedBlue(NextFileRow(b), static_cast<LONG>(b->cinfo->image_width), b->rowBuffer[0]);
  return 1;
}

// One index a pixel: the colour-map index itself, or its colour.
void DeliverIndexRow(BmpReader* b, const BYTE* in) {
  BYTE* out = b->rowBuffer[0];
  const JDIMENSION width = b->cinfo->image_width;
  if (!b->wantRgb) {
    std::memcpy(out, in, width);
    return;
  }
  // colorMap has 256 entries; those beyond the file's table are black.
  ExpandIndexRow(in, width, b->packedColors, out);
}

JDIMENSION ReadRow8(RowReader* reader) {
  auto* b = static_cast<BmpReader*>(reader);
  DeliverIndexRow(b, NextFileRow(b));
  return 1;
}

JDIMENSION ReadPackedRow(RowReader* reader) {
  auto* b = static_cast<BmpReader*>(reader);
  pixel_forms::UnpackIndices(NextFileRow(b), b->cinfo->image_width, b->bitCount, b->pixelRow);
  DeliverIndexRow(b, b->pixelRow);
  return 1;
}

JDIMENSION ReadMaskedRow(RowReader* reader) {
  auto* b = static_cast<BmpReader*>(reader);
  const JDIMENSION width = b->cinfo->image_width;
  const JDIMENSION y = NextPictureRow(b);
  const BYTE* in = NextFileRow(b);
  if (b->masks.alpha.bits == 0) {
    bmp_pixels::UnpackMaskedRow(in, width, b->bitCount / 8, b->masks, b->rowBuffer[0]);
    return 1;
  }
  bmp_pixels::UnpackMaskedRow(in, width, b->bitCount / 8, b->masks, b->pixelRow);
  pixel_forms::CompositeRowOverChecker(b->pixelRow, width, y, b->rowBuffer[0]);
  return 1;
}

// 24-bit rows are DIB rows already: handed out as they lie.
const BYTE* NextDibRow(RowReader* reader) { return NextFileRow(static_cast<BmpReader*>(reader)); }

JDIMENSION (*RowStep(const BmpReader* b))(RowReader*) {
  switch (b->bitCount) {
    case 24:
      return ReadRow24;
    case 16:
    case 32:
      return ReadMaskedRow;
    case 8:
      return ReadRow8;
    default:
      return RunLength(b) ? ReadRow8 : ReadPackedRow;
  }
}

// Run-length data become one index a pixel; what no code sets is black.
void ExpandRunLengthImage(BmpReader* b) {
  const JDIMENSION width = b->cinfo->image_width;
  const JDIMENSION height = b->cinfo->image_height;
  b->expandedRows = b->cinfo->mem->access_virt_sarray(Common(b), b->expanded, 0, height, TRUE);
  for (JDIMENSION r = 0; r < height; ++r) std::memset(b->expandedRows[r], b->blackIndex, width);
  const bmp_rle::Outcome outcome = bmp_rle::ExpandRle(b->data + b->position, b->size - b->position,
                                                      b->compression == kBmpRle4, width, height, b->expandedRows);
  if (outcome == bmp_rle::Outcome::kTruncated) ERREXIT(b->cinfo, JERR_INPUT_EOF);
  if (outcome == bmp_rle::Outcome::kOutside) Warn(b, kRunOutsideText);
  b->position = b->size;
}

// The first row request, by either step, takes in the whole pixel array. The
// mapped file holds it already in the form it is used in, so the rows are
// read where they lie rather than copied: the picture is held once, in file
// form. Both steps then hand out rows from it.
void TakeWholeImage(BmpReader* b) {
  const JDIMENSION height = b->cinfo->image_height;
  if (RunLength(b)) {
    ExpandRunLengthImage(b);
  } else {
    const std::uint64_t bytes = std::uint64_t{b->fileRowWidth} * height;
    if (bytes > b->size - b->position) {
      ERREXIT(b->cinfo, JERR_INPUT_EOF);
    }
    b->wholeImage = b->data + b->position;
    b->position += static_cast<ULONG>(bytes);
  }
  b->sourceRow = height;
  b->ReadRow = RowStep(b);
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

}  // namespace

void PrepareBmpRows(BmpReader* b) {
  j_compress_ptr cinfo = b->cinfo;
  j_common_ptr common = Common(b);
  const JDIMENSION width = cinfo->image_width;
  const JDIMENSION height = cinfo->image_height;
  if (RunLength(b)) {
    // Counted with the picture's own storage: the two together are the picture.
    b->wholeImageBytes = std::int64_t{width} * height;
    b->expanded = cinfo->mem->request_virt_sarray(common, JPOOL_IMAGE, FALSE, width, height, height);
  }
  if (b->bitCount < 8 || b->bitCount == 16 || b->bitCount == 32) {
    b->pixelRow = static_cast<BYTE*>(cinfo->mem->alloc_large(common, JPOOL_IMAGE, 4 * std::size_t{width}));
  }
  b->ReadRow = Preload;
  if (b->bitCount == 24) {
    b->ReadDibRow = PreloadDib;
  }
  b->rowBuffer = cinfo->mem->alloc_sarray(common, JPOOL_IMAGE, 3 * width, 1);
}

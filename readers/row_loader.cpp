// The loader skeleton of the row readers: the read-only mapping, error and
// memory managers on a library object without any JPEG coding, the header,
// the picture's storage (8-bit DIB with the picture's palette, or RGB rows
// into a device bitmap through BitmapSink) and the row loop.
#include "readers/row_loader.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "document/bitmap_sink.h"
#include "document/load_context.h"
#include "document/load_errors.h"
#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "platform/kernel/kernel.h"

const char kEmptyPictureText[] = "The picture has no pixels (its width or height is 0)";

void RaisePrematureEnd(RowReader* reader) {
  ERREXIT(reader->cinfo, JERR_INPUT_EOF);
  // error_exit never returns; this keeps the promise if a hook ever did.
  AfxThrowUserException();
}

void RaisePictureStorageFailure(j_compress_ptr cinfo, std::uint32_t width, std::uint32_t height) {
  char text[kLoadMessageLength];
  PictureMemoryText(text, sizeof text, static_cast<LONG>(width), static_cast<LONG>(height));
  RaiseLoadFailure(reinterpret_cast<j_common_ptr>(cinfo), text);
}

void CheckWholeImageStorage(j_compress_ptr cinfo, std::int64_t bytes, std::uint32_t width, std::uint32_t height) {
  if (bytes > GetPictureStorageLimit()) RaisePictureStorageFailure(cinfo, width, height);
}

namespace {

// Copies one index row into the bottom-up DIB and zeroes its padding.
inline void StoreIndexRow(BYTE* destination, const BYTE* row, LONG width, LONG pad) {
  std::memcpy(destination, row, static_cast<std::size_t>(width));
  std::memset(destination + width, 0, static_cast<std::size_t>(pad));
}

// After the header: the palette, the picture's storage, then the rows, top
// first, until the last or an abort. FALSE when the storage cannot be had.
BOOL StoreRows(RowReader* reader, LoadContext* context, HDC dc, std::optional<BitmapSink>& sink) {
  LoadedImage* image = context->m_pImage;
  j_compress_ptr cinfo = reader->cinfo;
  CreateImagePalette(dc, context, reader->colorMap != nullptr ? reader->colorMapLength : 0, reader->colorMap);
  const bool wantRgb = image->m_hPalette == nullptr;
  reader->wantRgb = wantRgb;
  const JDIMENSION imageHeight = cinfo->image_height;
  const auto width = static_cast<LONG>(cinfo->image_width);
  const auto height = static_cast<LONG>(imageHeight);
  const PictureShape shape{width, height, wantRgb, reader->colorMapLength, reader->colorMap, reader->wholeImageBytes};
  if (!CreatePictureStorage(dc, context, shape, wantRgb ? &sink : nullptr)) return FALSE;
  cinfo->mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(cinfo));

  LONG stride = 0;
  LONG pad = 0;
  ComputeRowStride(width, stride, pad, wantRgb);
  // Offset of the next index row in m_pBits; the DIB is bottom-up, so the
  // picture's top row is stored last.
  std::int64_t writeOffset = (static_cast<std::int64_t>(height) - 1) * stride;
  JDIMENSION rowsRead = 0;
  while (rowsRead < imageHeight && !AbortRequested(context)) {
    if (wantRgb && reader->ReadDibRow != nullptr) {
      // Rows the file holds in the DIB's own form go to the bitmap from
      // where they lie, with no copy or swap on the way.
      sink->WriteDibRow(reader->ReadDibRow(reader), width, pad, context->m_nRowsDone);
      rowsRead += 1;
      continue;
    }
    reader->ReadRow(reader);
    rowsRead += 1;
    const BYTE* row = reader->rowBuffer[0];
    if (wantRgb) {
      sink->WriteRow(row, width, pad, context->m_nRowsDone);
    } else {
      StoreIndexRow(image->m_pBits + writeOffset, row, width, pad);
      writeOffset -= stride;
      CountRowDone(context);
    }
  }
  return TRUE;
}

}  // namespace

BOOL LoadWithRowReader(const char* path, LoadContext* context, HDC dc, RowReaderFactory createReader) {
  MappedFile file;
  if (!MapPictureFile(path, file)) return FALSE;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr;
  cinfo.err = SetupReaderErrorManager(&jerr);
  // Declared after the file: its pending rows may lie in the view, so it
  // writes them before the view goes.
  std::optional<BitmapSink> sink;
  // The one cleanup site of the library object, on every way out (a
  // failure hook may have released it already; a second release is none).
  const LibraryObject library(reinterpret_cast<j_common_ptr>(&cinfo));
  try {
    jinit_memory_mgr(library.common);
    RowReader* reader = createReader(&cinfo);
    // The reader's bytes are the mapping's, bounded by its own length.
    reader->data = file.Data();
    reader->position = 0;
    reader->size = file.Size();
    cinfo.progress = nullptr;
    reader->Start(reader);
    return StoreRows(reader, context, dc, sink);
  } catch (const CUserException&) {
    // The rows stay for the picture's Release on the UI thread, as a view
    // may be drawing them.
    return FALSE;
  }
}

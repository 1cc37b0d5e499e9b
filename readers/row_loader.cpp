// The skeleton of the row readers: error and memory managers on a library
// object without any JPEG coding, the reader over the file's bytes, the
// header, then the rows to the sink; and the loader that maps the file for
// the display's sink.
#include "readers/row_loader.h"

#include <cstdint>
#include <limits>

#include "document/display_sink.h"
#include "document/load_errors.h"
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

// After the header: Begin with the colour map, then the rows, top first,
// until the last or the sink's stop. False when Begin refused.
bool StoreRows(RowReader* reader, PictureSink& sink) {
  j_compress_ptr cinfo = reader->cinfo;
  PictureHeader header;
  header.width = cinfo->image_width;
  header.height = cinfo->image_height;
  header.colorMap = reader->colorMap;
  header.colorCount = reader->colorMap != nullptr ? reader->colorMapLength : 0;
  header.readerBytes = reader->wholeImageBytes;
  if (!sink.Begin(header)) return false;
  const bool wantRgb = !sink.WantsIndices();
  reader->wantRgb = wantRgb;
  cinfo->mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(cinfo));
  // Rows the file holds in the DIB's own form go to a sink that takes them
  // from where they lie, with no copy or swap on the way.
  const bool dibRows = wantRgb && reader->ReadDibRow != nullptr && sink.TakesDibRows();
  const JDIMENSION imageHeight = cinfo->image_height;
  for (JDIMENSION rowsRead = 0; rowsRead < imageHeight && !sink.Stopped(); ++rowsRead) {
    if (dibRows) {
      if (!sink.DibRow(reader->ReadDibRow(reader))) break;
      continue;
    }
    reader->ReadRow(reader);
    if (!sink.Row(reader->rowBuffer[0])) break;
  }
  return true;
}

}  // namespace

bool DecodeWithRowReader(PictureBytes bytes, PictureSink& sink, RowReaderFactory createReader) {
  // The readers count their bytes in 32 bits.
  if (bytes.size() > std::numeric_limits<ULONG>::max()) {
    sink.Fail(kFileTooLargeText);
    return false;
  }
  LoadMessageBuffer()[0] = '\0';
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr;
  cinfo.err = SetupReaderErrorManager(&jerr);
  // The one cleanup site of the library object, on every way out (a
  // failure hook may have released it already; a second release is none).
  const LibraryObject library(reinterpret_cast<j_common_ptr>(&cinfo));
  try {
    jinit_memory_mgr(library.common);
    RowReader* reader = createReader(&cinfo);
    reader->data = bytes.data();
    reader->position = 0;
    reader->size = static_cast<ULONG>(bytes.size());
    cinfo.progress = nullptr;
    reader->Start(reader);
    if (!StoreRows(reader, sink)) return false;
  } catch (const CUserException&) {
    // The hooks left the text in the load message buffer.
    sink.Fail(LoadMessageBuffer());
    return false;
  }
  // A warning the library printed on the way (the hooks keep the last).
  if (LoadMessageBuffer()[0] != '\0') sink.Warn(LoadMessageBuffer());
  return true;
}

BOOL LoadWithRowReader(const char* path, LoadContext* context, HDC dc, RowReaderFactory createReader) {
  MappedFile file;
  if (!MapPictureFile(path, file)) return FALSE;
  // Declared after the file: its pending rows may lie in the mapping, so it
  // writes them before the mapping goes.
  DisplaySink sink(context, dc, &file);
  if (!DecodeWithRowReader(PictureBytes(file.Data(), file.Size()), sink, createReader)) return FALSE;
  return sink.Finish();
}

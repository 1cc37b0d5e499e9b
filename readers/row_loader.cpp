// The loader skeleton of the row readers: error and memory managers on a
// library object without any JPEG coding, the read-only mapping, the output
// choice (8-bit DIB with the picture's palette, or RGB rows into a device
// bitmap through BitmapSink) and the row loop.
#include "readers/row_loader.h"

#include <cstdint>
#include <cstring>
#include <memory>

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

void RaiseReaderFailure(j_compress_ptr cinfo, const char* text) {
  char* buffer = LoadMessageBuffer();
  std::strncpy(buffer, text, kLoadMessageLength - 1);
  buffer[kLoadMessageLength - 1] = '\0';
  jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo));
  AfxThrowUserException();
}

void CheckWholeImageStorage(j_compress_ptr cinfo, std::int64_t bytes, std::uint32_t width, std::uint32_t height) {
  if (bytes > GetPictureStorageLimit()) {
    char text[kLoadMessageLength];
    PictureMemoryText(text, sizeof text, static_cast<LONG>(width), static_cast<LONG>(height));
    RaiseReaderFailure(cinfo, text);
  }
}

namespace {

// The picture's storage (header, pixel buffer or device bitmap) cannot be had.
void SetNoMemoryText(LONG width, LONG height) {
  PictureMemoryText(LoadMessageBuffer(), kLoadMessageLength, width, height);
}

// The whole file, read-only. Both handles are closed at once: the view alone
// keeps the file mapped. A file that cannot be mapped (an empty one, or one
// that vanished since the load thread's probe) gives no view and size 0, so
// the reader's first bounds check fails with its own error.
const BYTE* MapPictureFile(const char* path, ULONG& size) {
  size = 0;
  HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  const BYTE* view = nullptr;
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping != nullptr) {
    view = static_cast<const BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    if (view != nullptr) {
      size = GetFileSize(file, nullptr);
    }
    CloseHandle(mapping);
  }
  CloseHandle(file);
  return view;
}

// The picture's Release frees the header only once it has pixels; a failure
// before that point frees it here so that nothing is left behind.
void DropHeaderWithoutPixels(LoadedImage* image) {
  if (!image->m_bHasPixels && image->m_pBitmapInfo != nullptr) {
    HeapFree(GetProcessHeap(), 0, image->m_pBitmapInfo);
    image->m_pBitmapInfo = nullptr;
  }
}

// Copies one index row into the bottom-up DIB and zeroes its padding.
inline void StoreIndexRow(BYTE* destination, const BYTE* row, LONG width, LONG pad) {
  std::memcpy(destination, row, static_cast<std::size_t>(width));
  std::memset(destination + width, 0, static_cast<std::size_t>(pad));
}

}  // namespace

BOOL LoadWithRowReader(const char* path, LoadContext* context, HDC dc, RowReaderFactory createReader) {
  LoadedImage* image = context->m_pImage;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr;
  cinfo.err = SetupReaderErrorManager(&jerr);
  j_common_ptr common = reinterpret_cast<j_common_ptr>(&cinfo);

  RowReader* reader = nullptr;
  try {
    jinit_memory_mgr(common);
    reader = createReader(&cinfo);
  } catch (CUserException&) {
    return FALSE;
  }

  // The loader's own copy of the view: the reader's copy lives in pool memory,
  // which a failure releases before the guard sees it.
  ULONG fileSize = 0;
  const BYTE* view = MapPictureFile(path, fileSize);
  reader->data = view;
  reader->position = 0;
  reader->size = fileSize;
  cinfo.progress = nullptr;

  try {
    reader->Start(reader);
  } catch (CUserException&) {
    if (view != nullptr) UnmapViewOfFile(view);
    return FALSE;
  }

  CreateImagePalette(dc, context, reader->colorMap != nullptr ? reader->colorMapLength : 0, reader->colorMap);
  const bool wantRgb = image->m_hPalette == nullptr;
  reader->wantRgb = wantRgb;
  const JDIMENSION imageHeight = cinfo.image_height;
  const LONG width = static_cast<LONG>(cinfo.image_width);
  const LONG height = static_cast<LONG>(imageHeight);
  image->m_nWidth = width;
  image->m_nHeight = height;
  SetEvent(context->m_hSizeEvent);  // the view's wait for the size ends

  LONG stride = 0;
  LONG pad = 0;
  ComputeRowStride(width, stride, pad, wantRgb);
  image->m_pBitmapInfo = CreateDibHeader(height, width, wantRgb, reader->colorMapLength, reader->colorMap);
  if (image->m_pBitmapInfo == nullptr) {
    SetNoMemoryText(width, height);
    if (view != nullptr) UnmapViewOfFile(view);
    jpeg_destroy(common);
    return FALSE;
  }

  try {
    cinfo.mem->realize_virt_arrays(common);
  } catch (CUserException&) {
    if (view != nullptr) UnmapViewOfFile(view);
    DropHeaderWithoutPixels(image);
    return FALSE;
  }

  // Failures from here on release what was made: the pixel buffer (nulled,
  // so the picture's Release does not free it again) and the sink.
  std::unique_ptr<BitmapSink> sink;
  auto failAfterOutput = [&]() -> BOOL {
    sink.reset();  // before the view goes: its pending rows may lie there
    if (view != nullptr) UnmapViewOfFile(view);
    if (image->m_pBits != nullptr) {
      HeapFree(GetProcessHeap(), 0, image->m_pBits);
      image->m_pBits = nullptr;
    }
    DropHeaderWithoutPixels(image);
    jpeg_destroy(common);
    return FALSE;
  };

  // Offset of the next index row in m_pBits; the DIB is bottom-up, so the
  // picture's top row is stored last.
  std::int64_t writeOffset = 0;
  if (wantRgb) {
    // The device bitmap counts against the picture storage limit like a
    // pixel buffer would.
    const std::int64_t pixelBytes = (GetDeviceCaps(dc, BITSPIXEL) + 7) / 8;
    const std::int64_t bitmapBytes = ((std::int64_t{width} * pixelBytes + 3) & ~std::int64_t{3}) * height;
    if (bitmapBytes <= GetPictureStorageLimit()) {
      image->m_hBitmap = CreateCompatibleBitmap(dc, width, height);
    }
    if (image->m_hBitmap == nullptr) {
      SetNoMemoryText(width, height);
      return failAfterOutput();
    }
    sink = std::make_unique<BitmapSink>(dc, image->m_hBitmap, stride, height, image->m_pBitmapInfo,
                                        &context->m_bitmapLock);
  } else {
    image->m_pBits = AllocatePictureRows(std::int64_t{height} * stride);
    if (image->m_pBits == nullptr) {
      SetNoMemoryText(width, height);
      return failAfterOutput();
    }
    writeOffset = (static_cast<std::int64_t>(height) - 1) * stride;
  }
  image->m_bHasPixels = TRUE;

  try {
    JDIMENSION rowsRead = 0;
    while (rowsRead < imageHeight && !context->m_bAbort) {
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
        context->m_nRowsDone = context->m_nRowsDone + 1;
      }
    }
  } catch (CUserException&) {
    return failAfterOutput();
  }

  sink.reset();
  if (view != nullptr) UnmapViewOfFile(view);
  jpeg_destroy(common);
  return TRUE;
}

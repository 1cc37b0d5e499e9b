// LoadJpeg: decodes a JPEG file from a read-only mapping into a picture
// shaped for the display, row by row, in three guarded stretches.
#include "document/load_jpeg.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "document/bitmap_sink.h"
#include "document/load_context.h"
#include "document/load_errors.h"
#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "platform/kernel/kernel.h"

namespace {

void InitSource(j_decompress_ptr) {}

// The first call hands the library the whole file; any later one means the
// library wants bytes past its end. An empty file has nothing to hand.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<MappedSource*>(cinfo->src);
  if (src->m_nFileSize == 0 || src->m_nFillCount != 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  src->pub.next_input_byte = src->m_pFileBase;
  src->pub.bytes_in_buffer = src->m_nFileSize;
  src->m_nFillCount = src->m_nFileSize + 1;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<MappedSource*>(cinfo->src);
  if (count <= 0) return;
  const auto skip = static_cast<std::size_t>(count);
  if (skip > src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
  } else {
    src->pub.next_input_byte += skip;
    src->pub.bytes_in_buffer -= skip;
  }
}

void TermSource(j_decompress_ptr cinfo) { CloseMappedSource(reinterpret_cast<MappedSource*>(cinfo->src)); }

void SetLoadMessage(const char* text) { std::snprintf(LoadMessageBuffer(), kLoadMessageLength, "%s", text); }

// Chooses the library's output for the file's colour space: three components
// on the true-colour path (grey expanded by the library, CMYK converted here),
// one index per pixel on the palette path.
void ChooseOutputColorSpace(j_decompress_ptr cinfo, bool quantize) {
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo->out_color_space = quantize ? JCS_GRAYSCALE : JCS_RGB;
      break;
    case JCS_YCbCr:
    case JCS_RGB:
      cinfo->out_color_space = JCS_RGB;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      if (quantize)
        RaiseLoadFailure(reinterpret_cast<j_common_ptr>(cinfo),
                         "CMYK JPEG pictures cannot be shown on a palette display");
      cinfo->out_color_space = JCS_CMYK;
      break;
    default:
      RaiseLoadFailure(reinterpret_cast<j_common_ptr>(cinfo), "Unsupported JPEG color space");
  }
}

// CMYK to RGB in place (the RGB row is shorter, so it never overtakes the
// input). Adobe's files store the inks inverted.
void CmykToRgb(BYTE* row, JDIMENSION width, bool inverted) {
  const BYTE* in = row;
  BYTE* out = row;
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    const unsigned c = inverted ? in[0] : 255u - in[0];
    const unsigned m = inverted ? in[1] : 255u - in[1];
    const unsigned y = inverted ? in[2] : 255u - in[2];
    const unsigned k = inverted ? in[3] : 255u - in[3];
    out[0] = static_cast<BYTE>((c * k + 127) / 255);
    out[1] = static_cast<BYTE>((m * k + 127) / 255);
    out[2] = static_cast<BYTE>((y * k + 127) / 255);
  }
}

// Holds the bitmap lock for one band.
class BandLock {
 public:
  explicit BandLock(CRITICAL_SECTION* lock) : lock_(lock) { EnterCriticalSection(lock_); }
  ~BandLock() { LeaveCriticalSection(lock_); }
  BandLock(const BandLock&) = delete;
  BandLock& operator=(const BandLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

[[noreturn]] void RaiseNoMemory(j_decompress_ptr cinfo) {
  char text[kLoadMessageLength];
  PictureMemoryText(text, sizeof text, static_cast<LONG>(cinfo->image_width), static_cast<LONG>(cinfo->image_height));
  RaiseLoadFailure(reinterpret_cast<j_common_ptr>(cinfo), text);
}

}  // namespace

void CloseMappedSource(MappedSource* record) {
  if (record->m_pFileBase) {
    UnmapViewOfFile(record->m_pFileBase);
    record->m_pFileBase = nullptr;
  }
}

BOOL AttachMappedSource(j_decompress_ptr cinfo, const char* path, MappedSource* record) {
  HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetLoadMessage("Cannot open the file for reading");
    return FALSE;
  }
  DWORD sizeHigh = 0;
  const DWORD size = GetFileSize(file, &sizeHigh);
  if (size == INVALID_FILE_SIZE || sizeHigh != 0) {
    CloseHandle(file);
    SetLoadMessage(sizeHigh != 0 ? "The file is too large" : "Cannot read the file's size");
    return FALSE;
  }
  record->m_pFileBase = nullptr;
  if (size > 0) {
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping) {
      record->m_pFileBase = static_cast<const BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
      CloseHandle(mapping);
    }
    if (!record->m_pFileBase) {
      CloseHandle(file);
      SetLoadMessage("Cannot map the file into memory");
      return FALSE;
    }
  }
  record->m_nFillCount = 0;
  record->m_nFileSize = size;
  // The view stays valid until unmapped.
  CloseHandle(file);

  record->pub.init_source = InitSource;
  record->pub.fill_input_buffer = FillInputBuffer;
  record->pub.skip_input_data = SkipInputData;
  record->pub.resync_to_restart = jpeg_resync_to_restart;
  record->pub.term_source = TermSource;
  record->pub.next_input_byte = nullptr;
  record->pub.bytes_in_buffer = 0;
  cinfo->src = &record->pub;
  return TRUE;
}

BOOL LoadJpeg(const char* path, LoadContext* context, HDC dc) {
  LoadedImage* image = context->m_pImage;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  // The hooks are in place before the object is made, so that even its
  // creation fails as a load failure (caught by the load thread).
  cinfo.err = SetupReaderErrorManager(&jerr);
  jpeg_create_decompress(&cinfo);
  // The library's own buffers (a progressive file's coefficients, the
  // two-pass quantiser's whole picture) are sized from the header alone: a
  // small file could otherwise have it take gigabytes. Beyond this it fails.
  cinfo.mem->max_memory_to_use = static_cast<long>(GetPictureStorageLimit());

  MappedSource source;
  if (!AttachMappedSource(&cinfo, path, &source)) {
    jpeg_destroy_decompress(&cinfo);
    return FALSE;
  }

  try {
    jpeg_read_header(&cinfo, TRUE);
  } catch (const CUserException&) {
    CloseMappedSource(&source);
    return FALSE;
  }

  const bool quantize = IsPaletteDisplay(dc);
  const std::int64_t n = GetDeviceColorCount(dc);
  // Four bytes a pixel: room for CMYK before it becomes RGB.
  bool direct = false;  // decoding straight into the device bitmap's rows
  auto* row = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, static_cast<std::size_t>(cinfo.image_width) * 4));

  try {
    // Before the library sizes its own buffers (a whole picture for the
    // two-pass quantiser or a progressive file) from the header.
    if (!row ||
        !PictureStorageFits(dc, static_cast<LONG>(cinfo.image_width), static_cast<LONG>(cinfo.image_height), !quantize))
      RaiseNoMemory(&cinfo);
    cinfo.dct_method = static_cast<J_DCT_METHOD>(context->m_nDctMethod);
    cinfo.do_fancy_upsampling = context->m_nUpsampling ? TRUE : FALSE;
    ChooseOutputColorSpace(&cinfo, quantize);
    // On 24- and 32-bit displays the library writes the device's own pixels
    // (the same values, in the bitmap's byte order) straight into the
    // bitmap's rows: no row is copied, swapped or widened afterwards.
    const int displayBits = GetDeviceCaps(dc, BITSPIXEL);
    if (cinfo.out_color_space == JCS_RGB && (displayBits == 24 || displayBits == 32))
      cinfo.out_color_space = displayBits == 32 ? JCS_EXT_BGRA : JCS_EXT_BGR;
    if (quantize) {
      cinfo.quantize_colors = TRUE;
      cinfo.desired_number_of_colors = static_cast<int>(n);
      cinfo.two_pass_quantize = context->m_bTwoPassQuantize ? TRUE : FALSE;
      cinfo.dither_mode = context->m_bDither ? JDITHER_FS : JDITHER_NONE;
    } else {
      cinfo.quantize_colors = FALSE;
    }
    direct = cinfo.out_color_space == JCS_EXT_BGRA || cinfo.out_color_space == JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
  } catch (const CUserException&) {
    // The library's buffers would not fit (it has no backing store to
    // fall back on): the same text as for the picture's own storage.
    if (jerr.msg_code == JERR_NO_BACKING_STORE || jerr.msg_code == JERR_OUT_OF_MEMORY)
      PictureMemoryText(LoadMessageBuffer(), kLoadMessageLength, static_cast<LONG>(cinfo.image_width),
                        static_cast<LONG>(cinfo.image_height));
    CloseMappedSource(&source);
    if (row) HeapFree(GetProcessHeap(), 0, row);
    return FALSE;
  }

  std::optional<BitmapSink> sink;
  try {
    LONG stride = 0;
    LONG pad = 0;
    ComputeRowStride(static_cast<LONG>(cinfo.output_width), stride, pad, !quantize);
    // A grey colour map has one row; it serves all three channels.
    BYTE* colormap[3] = {nullptr, nullptr, nullptr};
    if (quantize) {
      for (int c = 0; c < 3; ++c) colormap[c] = cinfo.colormap[cinfo.out_color_components == 3 ? c : 0];
      CreateImagePalette(dc, context, cinfo.actual_number_of_colors, colormap);
    }
    image->m_nWidth = static_cast<LONG>(cinfo.output_width);
    image->m_nHeight = static_cast<LONG>(cinfo.output_height);
    SetEvent(context->m_hSizeEvent);  // the view's wait for the size ends

    image->m_pBitmapInfo = CreateDibHeader(image->m_nHeight, image->m_nWidth, !quantize, cinfo.actual_number_of_colors,
                                           quantize ? colormap : nullptr);
    if (!image->m_pBitmapInfo) RaiseNoMemory(&cinfo);
    BYTE* out = nullptr;
    if (quantize) {
      image->m_pBits = AllocatePictureRows(std::int64_t{image->m_nHeight} * stride);
      if (!image->m_pBits) RaiseNoMemory(&cinfo);
    } else {
      image->m_hBitmap = CreateCompatibleBitmap(dc, image->m_nWidth, image->m_nHeight);
      if (!image->m_hBitmap) RaiseNoMemory(&cinfo);
      if (!direct) {
        sink.emplace(dc, image->m_hBitmap, stride, image->m_nHeight, image->m_pBitmapInfo, &context->m_bitmapLock);
        if (!sink->m_pBand) RaiseNoMemory(&cinfo);
      }
    }
    image->m_bHasPixels = TRUE;

    // Bands of rows decoded in place, each under the lock as a sink's band
    // write is, with the row counter advanced after each whole band. The
    // lock hands over in turn, so a view waiting to draw gets it next.
    while (direct && cinfo.output_scanline < cinfo.output_height && !context->m_bAbort) {
      const auto first = static_cast<LONG>(cinfo.output_scanline);
      const LONG count = std::min<LONG>(BitmapSink::kBandRows, image->m_nHeight - first);
      {
        BandLock hold(&context->m_bitmapLock);
        LONG rowStride = 0;
        BYTE* dest = DeviceBitmapRows(image->m_hBitmap, first, count, &rowStride);
        if (!dest) RaiseNoMemory(&cinfo);  // not a bitmap of the display's format
        for (LONG r = 0; r < count && !context->m_bAbort; ++r) {
          JSAMPROW rows[1] = {dest + static_cast<std::ptrdiff_t>(r) * rowStride};
          jpeg_read_scanlines(&cinfo, rows, 1);
        }
      }
      if (count == BitmapSink::kBandRows && cinfo.output_scanline == static_cast<JDIMENSION>(first + count))
        context->m_nRowsDone = first + count;
    }

    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    const bool inverted = cinfo.saw_Adobe_marker != 0;
    JSAMPROW rows[1] = {row};
    while (!direct && cinfo.output_scanline < cinfo.output_height && !context->m_bAbort) {
      // The picture's top row is the DIB's last.
      if (quantize) out = image->m_pBits + std::size_t(image->m_nHeight - 1 - cinfo.output_scanline) * stride;
      jpeg_read_scanlines(&cinfo, rows, 1);
      if (quantize) {
        std::memcpy(out, row, cinfo.output_width);
        if (pad > 0) std::memset(out + cinfo.output_width, 0, static_cast<std::size_t>(pad));
        context->m_nRowsDone = context->m_nRowsDone + 1;
      } else {
        if (cmyk) CmykToRgb(row, cinfo.output_width, inverted);
        sink->WriteRow(row, image->m_nWidth, pad, context->m_nRowsDone);
      }
    }

    sink.reset();
    if (!context->m_bAbort) {
      jpeg_finish_decompress(&cinfo);  // closes the source too
    } else {
      CloseMappedSource(&source);
    }
    jpeg_destroy_decompress(&cinfo);
  } catch (const CUserException&) {
    CloseMappedSource(&source);
    sink.reset();
    HeapFree(GetProcessHeap(), 0, row);
    // Storage made before the failure: with pixels it stays for Release (a
    // view may be drawing the rows that arrived); a lone header goes now.
    if (!image->m_bHasPixels && image->m_pBitmapInfo) {
      HeapFree(GetProcessHeap(), 0, image->m_pBitmapInfo);
      image->m_pBitmapInfo = nullptr;
    }
    if (!image->m_bHasPixels && image->m_hBitmap) {
      DeleteObject(image->m_hBitmap);
      image->m_hBitmap = nullptr;
    }
    return FALSE;
  }
  HeapFree(GetProcessHeap(), 0, row);
  return TRUE;
}

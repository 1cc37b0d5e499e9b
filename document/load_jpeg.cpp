// LoadJpeg: decodes a JPEG file from a read-only mapping into a picture
// shaped for the display: map, header, storage, rows.
#include "document/load_jpeg.h"

#include <jerror.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "document/bitmap_sink.h"
#include "document/load_context.h"
#include "document/load_errors.h"
#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "platform/kernel/kernel.h"
#include "readers/jpeg_bounds.h"

namespace {

void InitSource(j_decompress_ptr) {}

// Bytes handed to the library at a time: the pages of a window go back once
// the library asks for the next one.
constexpr ULONG kSourceWindow = ULONG{1} << 20;

// The next window of the file; once all of it has been handed over, the
// library wants bytes past its end. An empty file has nothing to hand.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<MappedSource*>(cinfo->src);
  const ULONG size = src->m_file.Size();
  if (src->m_nHanded >= size) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  src->m_file.ReleasePages(src->m_nHanded);
  const ULONG count = std::min(kSourceWindow, size - src->m_nHanded);
  src->pub.next_input_byte = src->m_file.Data() + src->m_nHanded;
  src->pub.bytes_in_buffer = count;
  src->m_nHanded += count;
  return TRUE;
}

// A skip past the window goes on into the file (at most to its end).
void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<MappedSource*>(cinfo->src);
  if (count <= 0) return;
  const auto skip = static_cast<std::size_t>(count);
  if (skip > src->pub.bytes_in_buffer) {
    const std::size_t beyond = skip - src->pub.bytes_in_buffer;
    src->m_nHanded += static_cast<ULONG>(std::min<std::size_t>(beyond, src->m_file.Size() - src->m_nHanded));
    src->pub.next_input_byte += src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
  } else {
    src->pub.next_input_byte += skip;
    src->pub.bytes_in_buffer -= skip;
  }
}

// The file's bytes the library has not read yet.
std::uint64_t UnreadBytes(j_decompress_ptr cinfo) {
  const auto* src = reinterpret_cast<const MappedSource*>(cinfo->src);
  return std::uint64_t{src->m_file.Size()} - src->m_nHanded + src->pub.bytes_in_buffer;
}

void TermSource(j_decompress_ptr) {}  // the loader's source unmaps when it goes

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

// A block of the process heap, freed on every way out.
struct HeapFreer {
  void operator()(BYTE* block) const { HeapFree(GetProcessHeap(), 0, block); }
};
using HeapBlock = std::unique_ptr<BYTE, HeapFreer>;

HeapBlock AllocateBlock(std::size_t bytes) {
  return HeapBlock(static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, bytes)));
}

[[noreturn]] void RaiseNoMemory(j_decompress_ptr cinfo) {
  char text[kLoadMessageLength];
  PictureMemoryText(text, sizeof text, static_cast<LONG>(cinfo->image_width), static_cast<LONG>(cinfo->image_height));
  RaiseLoadFailure(reinterpret_cast<j_common_ptr>(cinfo), text);
}

// Whether the entropy-coded bytes after the header could carry the blocks
// the frame declares. Huffman coding spends at least one bit on every block
// (each has a DC code of its own in some scan); twice that is a margin no
// encoder reaches. A file claiming more (a huge size over a few bytes) would
// only make the library fill gigabytes with nothing.
bool EntropyBytesCouldCarryTheBlocks(j_decompress_ptr cinfo) {
  std::uint64_t blocks = 0;
  for (int c = 0; c < cinfo->num_components; ++c)
    blocks += std::uint64_t{cinfo->comp_info[c].width_in_blocks} * cinfo->comp_info[c].height_in_blocks;
  if (cinfo->arith_code) return ArithmeticBytesCouldCarryTheBlocks(blocks, UnreadBytes(cinfo));
  constexpr std::uint64_t kHuffmanBlocksPerByte = 2 * 8;  // 1 bit a block
  return blocks <= kSmallPicturePixels / 64 || blocks <= UnreadBytes(cinfo) * kHuffmanBlocksPerByte;
}

// The library's output for the display (colour space, quantisation, the
// decoding options), then its decode started. Returns whether the library
// writes the device's own pixels, straight for the bitmap's rows.
bool StartJpeg(j_decompress_ptr cinfo, const LoadContext* context, HDC dc, bool quantize) {
  cinfo->dct_method = static_cast<J_DCT_METHOD>(context->m_nDctMethod);
  cinfo->do_fancy_upsampling = context->m_nUpsampling ? TRUE : FALSE;
  ChooseOutputColorSpace(cinfo, quantize);
  // On 24- and 32-bit displays the library writes the device's own pixels
  // (the same values, in the bitmap's byte order): no row is swapped or
  // widened afterwards.
  const int displayBits = GetDeviceCaps(dc, BITSPIXEL);
  if (cinfo->out_color_space == JCS_RGB && (displayBits == 24 || displayBits == 32))
    cinfo->out_color_space = displayBits == 32 ? JCS_EXT_BGRA : JCS_EXT_BGR;
  if (quantize) {
    cinfo->quantize_colors = TRUE;
    cinfo->desired_number_of_colors = static_cast<int>(GetDeviceColorCount(dc));
    cinfo->two_pass_quantize = context->m_bTwoPassQuantize ? TRUE : FALSE;
    cinfo->dither_mode = context->m_bDither ? JDITHER_FS : JDITHER_NONE;
  } else {
    cinfo->quantize_colors = FALSE;
  }
  try {
    jpeg_start_decompress(cinfo);
  } catch (const CUserException&) {
    // The library's buffers would not fit (it has no backing store to
    // fall back on): the same text as for the picture's own storage.
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE || cinfo->err->msg_code == JERR_OUT_OF_MEMORY)
      PictureMemoryText(LoadMessageBuffer(), kLoadMessageLength, static_cast<LONG>(cinfo->image_width),
                        static_cast<LONG>(cinfo->image_height));
    throw;
  }
  return cinfo->out_color_space == JCS_EXT_BGRA || cinfo->out_color_space == JCS_EXT_BGR;
}

// Pixels the library converts into the bitmap per hold of the bitmap lock:
// rows of a strip it has already decoded take a few microseconds each, so
// a hold lasts some tens of microseconds at any width.
constexpr LONG kHoldPixels = 1 << 16;

// Where the library decodes its next strip of blocks (an iMCU row, nearly
// all of the work), learnt from the reads that did: after the first strip
// and the one it reads ahead for context, one every `height` rows. Until a
// read has shown where, every read is taken for one that decodes.
struct StripWatch {
  LONG height;     // rows a strip makes
  LONG next = -1;  // row whose read decodes the next strip; -1 not known

  bool Decodes(LONG at) const { return next < 0 || at >= next; }
  LONG RowsBefore(LONG at) const { return next - at; }
  // After the read of row `at`; `before` the strips decoded before it.
  void Saw(j_decompress_ptr cinfo, JDIMENSION before, LONG at) {
    if (cinfo->output_iMCU_row != before) next = cinfo->output_iMCU_row >= 2 ? at + height : -1;
  }
};

// One row read by the library; tells `strips` whether the read decoded.
void ReadRow(j_decompress_ptr cinfo, BYTE* out, LONG at, StripWatch& strips) {
  const JDIMENSION before = cinfo->output_iMCU_row;
  JSAMPROW rows[1] = {out};
  jpeg_read_scanlines(cinfo, rows, 1);
  strips.Saw(cinfo, before, at);
}

// The bitmap's rows [row, row + count), under the lock the caller holds.
BYTE* BitmapRows(j_decompress_ptr cinfo, const LoadedImage* image, LONG row, LONG count, LONG* stride) {
  BYTE* rows = DeviceBitmapRows(image->m_hBitmap, row, count, stride);
  if (!rows) RaiseNoMemory(cinfo);  // not a bitmap of the display's format
  return rows;
}

// Bands of the device's own pixels. The library writes the rows of strips
// it has decoded straight into the bitmap, a few under each hold of the
// bitmap lock; a read that decodes a strip runs without the lock, into
// `scratch`, and its row is copied in after. So a view drawing meanwhile
// waits for a few rows' conversion, never for the decoder. The row counter
// advances after each whole band.
void DecodeDeviceBands(j_decompress_ptr cinfo, LoadContext* context, BYTE* scratch, LONG rowBytes) {
  LoadedImage* image = context->m_pImage;
  StripWatch strips{cinfo->max_v_samp_factor * cinfo->min_DCT_scaled_size};
  const LONG holdRows = std::max<LONG>(1, kHoldPixels / image->m_nWidth);
  LONG stride = 0;
  while (cinfo->output_scanline < cinfo->output_height && !AbortRequested(context)) {
    const auto first = static_cast<LONG>(cinfo->output_scanline);
    const LONG count = std::min<LONG>(BitmapSink::kBandRows, image->m_nHeight - first);
    LONG done = 0;
    while (done < count && !AbortRequested(context)) {
      const LONG at = first + done;
      if (strips.Decodes(at)) {
        ReadRow(cinfo, scratch, at, strips);
        BandLock hold(&context->m_bitmapLock);
        std::memcpy(BitmapRows(cinfo, image, at, 1, &stride), scratch, static_cast<std::size_t>(rowBytes));
        ++done;
        continue;
      }
      const LONG end = done + std::min({holdRows, count - done, strips.RowsBefore(at)});
      BandLock hold(&context->m_bitmapLock);
      BYTE* out = BitmapRows(cinfo, image, at, end - done, &stride);
      for (; done < end && !AbortRequested(context); ++done, out += stride) ReadRow(cinfo, out, first + done, strips);
    }
    if (count == BitmapSink::kBandRows && done == count) PublishRowsDone(context, first + count);
  }
}

// Rows one at a time: indices into the 8-bit rows, or RGB (CMYK converted
// here) through the sink.
void DecodeRows(j_decompress_ptr cinfo, LoadContext* context, BitmapSink* sink, BYTE* row, bool quantize) {
  LoadedImage* image = context->m_pImage;
  LONG stride = 0;
  LONG pad = 0;
  ComputeRowStride(static_cast<LONG>(cinfo->output_width), stride, pad, !quantize);
  const bool cmyk = cinfo->out_color_space == JCS_CMYK;
  const bool inverted = cinfo->saw_Adobe_marker != 0;
  JSAMPROW rows[1] = {row};
  while (cinfo->output_scanline < cinfo->output_height && !AbortRequested(context)) {
    // The picture's top row is the DIB's last.
    BYTE* out =
        quantize ? image->m_pBits + std::size_t(image->m_nHeight - 1 - cinfo->output_scanline) * stride : nullptr;
    jpeg_read_scanlines(cinfo, rows, 1);
    if (quantize) {
      std::memcpy(out, row, cinfo->output_width);
      if (pad > 0) std::memset(out + cinfo->output_width, 0, static_cast<std::size_t>(pad));
      CountRowDone(context);
    } else {
      if (cmyk) CmykToRgb(row, cinfo->output_width, inverted);
      sink->WriteRow(row, image->m_nWidth, pad, context->m_nRowsDone);
    }
  }
}

// After the header: the storage check, the decode's start, the palette and
// the picture's storage, then the rows. FALSE when the storage cannot be had.
BOOL DecodeJpeg(j_decompress_ptr cinfo, LoadContext* context, HDC dc, std::optional<BitmapSink>& sink) {
  const bool quantize = IsPaletteDisplay(dc);
  // Before the library sizes its own buffers (a whole picture for the
  // two-pass quantiser or a progressive file) from the header.
  if (!EntropyBytesCouldCarryTheBlocks(cinfo) ||
      !PictureStorageFits(dc, static_cast<LONG>(cinfo->image_width), static_cast<LONG>(cinfo->image_height), !quantize))
    RaiseNoMemory(cinfo);
  // The library's own buffers (a progressive file's coefficients, the
  // two-pass quantiser's whole picture) are sized from the header alone: a
  // small file could otherwise have it take gigabytes. They and the
  // picture's own storage share the limit, so the picture as a whole stays
  // within it; beyond it the library fails.
  cinfo->mem->max_memory_to_use = static_cast<long>(
      GetPictureStorageLimit() - PictureStorageBytes(dc, static_cast<LONG>(cinfo->image_width),
                                                     static_cast<LONG>(cinfo->image_height), !quantize));
  // Four bytes a pixel: room for CMYK before it becomes RGB, or a row of a
  // 32-bit display's own pixels.
  const HeapBlock row = AllocateBlock(static_cast<std::size_t>(cinfo->image_width) * 4);
  if (!row) RaiseNoMemory(cinfo);
  const bool direct = StartJpeg(cinfo, context, dc, quantize);

  // A grey colour map has one row; it serves all three channels.
  BYTE* colormap[3] = {nullptr, nullptr, nullptr};
  if (quantize) {
    for (int c = 0; c < 3; ++c) colormap[c] = cinfo->colormap[cinfo->out_color_components == 3 ? c : 0];
    CreateImagePalette(dc, context, cinfo->actual_number_of_colors, colormap);
  }
  const PictureShape shape{static_cast<LONG>(cinfo->output_width), static_cast<LONG>(cinfo->output_height), !quantize,
                           cinfo->actual_number_of_colors, quantize ? colormap : nullptr};
  if (!CreatePictureStorage(dc, context, shape, quantize || direct ? nullptr : &sink)) return FALSE;

  if (direct) {
    DecodeDeviceBands(cinfo, context, row.get(), static_cast<LONG>(cinfo->output_width) * cinfo->out_color_components);
  } else {
    DecodeRows(cinfo, context, sink ? &*sink : nullptr, row.get(), quantize);
  }
  return TRUE;
}

}  // namespace

BOOL AttachMappedSource(j_decompress_ptr cinfo, const char* path, MappedSource* record) {
  if (!MapPictureFile(path, record->m_file)) return FALSE;
  switch (record->m_file.GetStatus()) {
    case MappedFile::Status::kCannotOpen:
      SetLoadMessage("Cannot open the file for reading");
      return FALSE;
    case MappedFile::Status::kCannotMap:
      SetLoadMessage("Cannot map the file into memory");
      return FALSE;
    default:
      break;  // an empty file later fails as the library's "Empty input file"
  }
  record->m_nHanded = 0;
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
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  // The hooks are in place before the object is made, so that even its
  // creation fails as a load failure (caught by the load thread).
  cinfo.err = SetupReaderErrorManager(&jerr);
  jpeg_create_decompress(&cinfo);
  // The one cleanup site of the library object, on every way out; the view
  // goes after it and after the sink has written its pending rows.
  MappedSource source;
  std::optional<BitmapSink> sink;
  const LibraryObject library(reinterpret_cast<j_common_ptr>(&cinfo));
  if (!AttachMappedSource(&cinfo, path, &source)) return FALSE;
  try {
    jpeg_read_header(&cinfo, TRUE);
    if (!DecodeJpeg(&cinfo, context, dc, sink)) return FALSE;
    sink.reset();
    if (!AbortRequested(context)) jpeg_finish_decompress(&cinfo);
  } catch (const CUserException&) {
    // Storage made before the failure stays for Release when it has pixels
    // (a view may be drawing the rows that arrived); the storage step took
    // back the rest.
    return FALSE;
  }
  return TRUE;
}

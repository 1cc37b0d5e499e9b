// The JPEG reader: the library decodes the file's bytes, handed to it a
// window at a time, into rows shaped as the sink's display asks (header,
// storage, rows); LoadJpeg runs it over a read-only mapping.
#include "readers/jpeg_reader.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "document/display_sink.h"
#include "document/load_errors.h"
#include "document/picture_output.h"
#include "platform/kernel/kernel.h"
#include "readers/exif_orientation.h"
#include "readers/jpeg_bounds.h"
#include "readers/jpeg_strips.h"

namespace {

// A data source over the file's bytes, handed to the library a window at a
// time so that the pages it has read can go back (a large file would
// otherwise stay resident beside the picture); kept outside the library's
// pools so that it outlives a failure.
struct BytesSource {
  jpeg_source_mgr pub;
  PictureBytes bytes;  // the whole file; its length bounds every read
  PictureSink* sink;   // told of the bytes the library is done with
  // Bytes handed over or skipped so far; the file's size once all of it has
  // been (never more).
  std::size_t handed = 0;
};

void InitSource(j_decompress_ptr) {}

// Bytes handed to the library at a time: the pages of a window go back once
// the library asks for the next one.
constexpr std::size_t kSourceWindow = std::size_t{1} << 20;

// The next window of the file; once all of it has been handed over, the
// library wants bytes past its end. An empty file has nothing to hand.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<BytesSource*>(cinfo->src);
  const std::size_t size = src->bytes.size();
  if (src->handed >= size) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  src->sink->BytesDone(src->handed);
  const std::size_t count = std::min(kSourceWindow, size - src->handed);
  src->pub.next_input_byte = src->bytes.data() + src->handed;
  src->pub.bytes_in_buffer = count;
  src->handed += count;
  return TRUE;
}

// A skip past the window goes on into the file (at most to its end).
void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<BytesSource*>(cinfo->src);
  if (count <= 0) return;
  const auto skip = static_cast<std::size_t>(count);
  if (skip > src->pub.bytes_in_buffer) {
    const std::size_t beyond = skip - src->pub.bytes_in_buffer;
    src->handed += std::min(beyond, src->bytes.size() - src->handed);
    src->pub.next_input_byte += src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
  } else {
    src->pub.next_input_byte += skip;
    src->pub.bytes_in_buffer -= skip;
  }
}

// The file's bytes the library has not read yet.
std::uint64_t UnreadBytes(j_decompress_ptr cinfo) {
  const auto* src = reinterpret_cast<const BytesSource*>(cinfo->src);
  return std::uint64_t{src->bytes.size()} - src->handed + src->pub.bytes_in_buffer;
}

void TermSource(j_decompress_ptr) {}

// The file's bytes and the offset of the next one the library reads.
PictureBytes SourceBytes(j_decompress_ptr cinfo) { return reinterpret_cast<const BytesSource*>(cinfo->src)->bytes; }
std::size_t SourceOffset(j_decompress_ptr cinfo) {
  const auto* src = reinterpret_cast<const BytesSource*>(cinfo->src);
  return src->handed - src->pub.bytes_in_buffer;
}

void AttachBytesSource(j_decompress_ptr cinfo, PictureBytes bytes, PictureSink& sink, BytesSource* record) {
  record->bytes = bytes;
  record->sink = &sink;
  record->handed = 0;
  record->pub.init_source = InitSource;
  record->pub.fill_input_buffer = FillInputBuffer;
  record->pub.skip_input_data = SkipInputData;
  record->pub.resync_to_restart = jpeg_resync_to_restart;
  record->pub.term_source = TermSource;
  record->pub.next_input_byte = nullptr;
  record->pub.bytes_in_buffer = 0;
  cinfo->src = &record->pub;
}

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
bool StartJpeg(j_decompress_ptr cinfo, const DecodeOptions& options, bool quantize) {
  cinfo->dct_method = static_cast<J_DCT_METHOD>(options.dctMethod);
  cinfo->do_fancy_upsampling = options.fancyUpsampling ? TRUE : FALSE;
  ChooseOutputColorSpace(cinfo, quantize);
  // On 24- and 32-bit displays the library writes the device's own pixels
  // (the same values, in the bitmap's byte order): no row is swapped or
  // widened afterwards.
  if (cinfo->out_color_space == JCS_RGB && (options.devicePixelBytes == 3 || options.devicePixelBytes == 4))
    cinfo->out_color_space = options.devicePixelBytes == 4 ? JCS_EXT_BGRA : JCS_EXT_BGR;
  if (quantize) {
    cinfo->quantize_colors = TRUE;
    cinfo->desired_number_of_colors = options.paletteColors;
    cinfo->two_pass_quantize = options.twoPassQuantize ? TRUE : FALSE;
    cinfo->dither_mode = options.dither ? JDITHER_FS : JDITHER_NONE;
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

// The sink's device rows [row, row + count) for as long as it lives.
class DeviceRowsHold {
 public:
  DeviceRowsHold(j_decompress_ptr cinfo, PictureSink& sink, LONG row, LONG count) : m_sink(sink) {
    m_pRows = sink.LockDeviceRows(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(count), &m_nStride);
    if (!m_pRows) RaiseNoMemory(cinfo);  // not a bitmap of the display's format
  }
  ~DeviceRowsHold() { m_sink.UnlockDeviceRows(); }
  DeviceRowsHold(const DeviceRowsHold&) = delete;
  DeviceRowsHold& operator=(const DeviceRowsHold&) = delete;
  BYTE* Rows() const { return m_pRows; }
  std::ptrdiff_t Stride() const { return m_nStride; }

 private:
  PictureSink& m_sink;
  BYTE* m_pRows = nullptr;
  std::ptrdiff_t m_nStride = 0;
};

// Bands of the device's own pixels. The library writes the rows of strips
// it has decoded straight into the bitmap, a few under each hold of the
// bitmap lock; a read that decodes a strip runs without the lock, into
// `scratch`, and its row is copied in after. So a view drawing meanwhile
// waits for a few rows' conversion, never for the decoder. The row counter
// advances after each whole band.
void DecodeDeviceBands(j_decompress_ptr cinfo, PictureSink& sink, BYTE* scratch, LONG rowBytes) {
  const auto width = static_cast<LONG>(cinfo->output_width);
  const auto height = static_cast<LONG>(cinfo->output_height);
  StripWatch strips{cinfo->max_v_samp_factor * cinfo->min_DCT_scaled_size};
  const LONG holdRows = std::max<LONG>(1, kHoldPixels / width);
  while (cinfo->output_scanline < cinfo->output_height && !sink.Stopped()) {
    const auto first = static_cast<LONG>(cinfo->output_scanline);
    const LONG count = std::min<LONG>(BitmapSink::kBandRows, height - first);
    LONG done = 0;
    while (done < count && !sink.Stopped()) {
      const LONG at = first + done;
      if (strips.Decodes(at)) {
        ReadRow(cinfo, scratch, at, strips);
        const DeviceRowsHold hold(cinfo, sink, at, 1);
        std::memcpy(hold.Rows(), scratch, static_cast<std::size_t>(rowBytes));
        ++done;
        continue;
      }
      const LONG end = done + std::min({holdRows, count - done, strips.RowsBefore(at)});
      const DeviceRowsHold hold(cinfo, sink, at, end - done);
      BYTE* out = hold.Rows();
      for (; done < end && !sink.Stopped(); ++done, out += hold.Stride()) ReadRow(cinfo, out, first + done, strips);
    }
    if (count == BitmapSink::kBandRows && done == count) sink.DeviceRowsDone(static_cast<std::uint32_t>(first + count));
  }
}

// Rows one at a time: indices, or RGB (CMYK converted here). False when the
// sink stopped them.
bool DecodeRows(j_decompress_ptr cinfo, PictureSink& sink, BYTE* row) {
  const bool cmyk = cinfo->out_color_space == JCS_CMYK;
  const bool inverted = cinfo->saw_Adobe_marker != 0;
  JSAMPROW rows[1] = {row};
  while (cinfo->output_scanline < cinfo->output_height && !sink.Stopped()) {
    jpeg_read_scanlines(cinfo, rows, 1);
    if (cmyk) CmykToRgb(row, cinfo->output_width, inverted);
    if (!sink.Row(row)) return false;
  }
  return true;
}

// The library's colour map as the sink takes it: 256 entries a channel,
// those past the map's black; a grey map's one row serves all three.
struct JpegColorMap {
  std::uint8_t entries[3][256] = {};
  const std::uint8_t* rows[3] = {entries[0], entries[1], entries[2]};

  explicit JpegColorMap(j_decompress_ptr cinfo) {
    const int count = std::clamp(cinfo->actual_number_of_colors, 0, 256);
    for (int c = 0; c < 3; ++c)
      std::memcpy(entries[c], cinfo->colormap[cinfo->out_color_components == 3 ? c : 0],
                  static_cast<std::size_t>(count));
  }
};

// The camera's orientation from the first APP1 segment that holds EXIF data
// (the library keeps the segments asked for before the header is read).
int JpegOrientation(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker != nullptr; marker = marker->next)
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 && std::memcmp(marker->data, "Exif\0", 6) == 0)
      return ExifOrientation(marker->data, marker->data_length);
  return 1;
}

// How the rows went; kCut: all of them, in strips the library's own object
// did not read.
enum class RowsEnd { kRefused, kStopped, kAll, kCut };

// The device rows in strips where the file allows it, otherwise in bands.
RowsEnd DecodeDeviceRows(j_decompress_ptr cinfo, PictureSink& sink, std::size_t scanStart, BYTE* scratch) {
  switch (DecodeJpegStrips(cinfo, SourceBytes(cinfo), scanStart, sink, BitmapSink::kBandRows)) {
    case StripsEnd::kNotCut:
      break;
    case StripsEnd::kAll:
      sink.BytesDone(SourceBytes(cinfo).size());
      return RowsEnd::kCut;
    case StripsEnd::kStopped:
      return RowsEnd::kStopped;
    case StripsEnd::kFailed: {
      char text[kLoadMessageLength];
      std::snprintf(text, sizeof text, "%s", LoadMessageBuffer());
      RaiseLoadFailure(reinterpret_cast<j_common_ptr>(cinfo), text);
    }
  }
  DecodeDeviceBands(cinfo, sink, scratch, static_cast<LONG>(cinfo->output_width) * cinfo->out_color_components);
  return sink.Stopped() ? RowsEnd::kStopped : RowsEnd::kAll;
}

// After the header: the storage check, the decode's start, Begin, then the
// rows.
RowsEnd DecodeStarted(j_decompress_ptr cinfo, PictureSink& sink) {
  const std::size_t scanStart = SourceOffset(cinfo);  // the header ends with the scan's
  const DecodeOptions options = sink.Options();
  const bool quantize = options.paletteColors > 0;
  // Before the library sizes its own buffers (a whole picture for the
  // two-pass quantiser or a progressive file) from the header.
  const std::int64_t storage = sink.StorageBytes(cinfo->image_width, cinfo->image_height, quantize);
  if (!EntropyBytesCouldCarryTheBlocks(cinfo) || storage > GetPictureStorageLimit()) RaiseNoMemory(cinfo);
  // The library's own buffers (a progressive file's coefficients, the
  // two-pass quantiser's whole picture) are sized from the header alone: a
  // small file could otherwise have it take gigabytes. They and the
  // picture's own storage share the limit, so the picture as a whole stays
  // within it; beyond it the library fails.
  cinfo->mem->max_memory_to_use = static_cast<long>(GetPictureStorageLimit() - storage);
  // Four bytes a pixel: room for CMYK before it becomes RGB, or a row of a
  // 32-bit display's own pixels.
  const HeapBlock row = AllocateBlock(static_cast<std::size_t>(cinfo->image_width) * 4);
  if (!row) RaiseNoMemory(cinfo);
  const bool direct = StartJpeg(cinfo, options, quantize);

  PictureHeader header;
  header.width = cinfo->output_width;
  header.height = cinfo->output_height;
  std::unique_ptr<JpegColorMap> map;
  if (quantize) {
    map = std::make_unique<JpegColorMap>(cinfo);
    header.colorMap = map->rows;
    header.colorCount = cinfo->actual_number_of_colors;
    header.reduced = true;
  }
  header.deviceRows = direct;
  header.orientation = JpegOrientation(cinfo);
  if (!sink.Begin(header)) return RowsEnd::kRefused;
  if (direct) return DecodeDeviceRows(cinfo, sink, scanStart, row.get());
  const bool all = DecodeRows(cinfo, sink, row.get());
  return all && !sink.Stopped() ? RowsEnd::kAll : RowsEnd::kStopped;
}

}  // namespace

bool DecodeJpeg(PictureBytes bytes, PictureSink& sink) {
  LoadMessageBuffer()[0] = '\0';
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  BytesSource source;
  if (!CreateReaderDecompressor(&cinfo, &jerr)) {
    sink.Fail(LoadMessageBuffer());
    return false;
  }
  // The one cleanup site of the library object, on every way out.
  const LibraryObject library(reinterpret_cast<j_common_ptr>(&cinfo));
  AttachBytesSource(&cinfo, bytes, sink, &source);
  try {
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    const RowsEnd end = DecodeStarted(&cinfo, sink);
    if (end == RowsEnd::kRefused) return false;  // Begin set the text
    if (end == RowsEnd::kAll) jpeg_finish_decompress(&cinfo);
  } catch (const CUserException&) {
    sink.Fail(LoadMessageBuffer());
    return false;
  }
  if (LoadMessageBuffer()[0] != '\0') sink.Warn(LoadMessageBuffer());
  return true;
}

BOOL LoadJpeg(const char* path, LoadContext* context, HDC dc) {
  MappedFile file;
  if (!MapPictureFile(path, file)) return FALSE;
  switch (file.GetStatus()) {
    case MappedFile::Status::kCannotOpen:
      SetLoadMessage("Cannot open the file for reading");
      return FALSE;
    case MappedFile::Status::kCannotMap:
      SetLoadMessage("Cannot map the file into memory");
      return FALSE;
    default:
      break;  // an empty file later fails as the library's "Empty input file"
  }
  // After the file; it writes its pending rows as it goes.
  DisplaySink sink(context, dc, &file);
  if (!DecodeJpeg(PictureBytes(file.Data(), file.Size()), sink)) return FALSE;
  return sink.Finish();
}

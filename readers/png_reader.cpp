// PNG through libspng: the header and palette first, then the rows as the
// library decodes them, each brought to the sink's form (indices, or red,
// green, blue with alpha over the checkerboard).
#include "readers/png_reader.h"

#include <spng.h>

#include <cstdint>
#include <memory>
#include <new>

#include "readers/declared_size.h"
#include "readers/exif_orientation.h"
#include "readers/pixel_forms.h"
#include "readers/sample_rows.h"

namespace {

// Deflate codes at most 258 bytes in two bits (1032 to 1); a file coding
// more than twice that many filtered bytes a byte claims a picture no
// encoder could have written.
constexpr std::uint64_t kDeflateBytesPerByte = 2 * 1032;
// Text, profile and other ancillary chunks the library keeps while it reads:
// far more than any real file carries, and a bound on compressed ones.
constexpr std::size_t kChunkCacheBytes = std::size_t{64} << 20;

struct ContextFreer {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFreer>;

// What the library is asked for, and what a row needs afterwards.
enum class RowForm {
  kIndices,  // the file's own packed palette indices, unpacked here
  kRgb,      // red, green, blue: what the sink takes
  kRgba,     // 8-bit samples with alpha, composited here
  kRgba16,   // 16-bit samples with alpha, rounded and composited here
};

struct Decoding {
  spng_ctx* ctx = nullptr;
  spng_ihdr ihdr{};
  RowForm form = RowForm::kRgb;
  std::size_t rowBytes = 0;  // one row in the library's output form
};

bool FailWith(PictureSink& sink, int error) {
  sink.Fail(spng_strerror(error));
  return false;
}

int ChannelsOf(std::uint8_t colorType) {
  switch (colorType) {
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      return 4;
    default:
      return 1;
  }
}

std::uint64_t LeastPngBytes(const spng_ihdr& ihdr) {
  const std::uint64_t bits = std::uint64_t{ihdr.width} * ChannelsOf(ihdr.color_type) * ihdr.bit_depth;
  const std::uint64_t filtered = ((bits + 7) / 8 + 1) * ihdr.height;  // a filter byte a row
  return LeastFileBytes(filtered, kDeflateBytesPerByte);
}

bool HasTransparency(spng_ctx* ctx, const spng_ihdr& ihdr) {
  if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA)
    return true;
  spng_trns trns{};
  return spng_get_trns(ctx, &trns) == 0;
}

// The palette as the sink's colour map.
int ReadColorMap(spng_ctx* ctx, PictureColorMap& map) {
  spng_plte plte{};
  if (const int error = spng_get_plte(ctx, &plte)) return error;
  map.count = static_cast<int>(plte.n_entries);
  for (int i = 0; i < map.count; ++i) {
    map.rows[0][i] = plte.entries[i].red;
    map.rows[1][i] = plte.entries[i].green;
    map.rows[2][i] = plte.entries[i].blue;
  }
  return 0;
}

RowForm ChooseForm(const spng_ihdr& ihdr, bool transparent, bool wantsIndices) {
  if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED && !transparent)
    return wantsIndices ? RowForm::kIndices : RowForm::kRgb;
  if (ihdr.bit_depth == 16) return RowForm::kRgba16;
  return transparent ? RowForm::kRgba : RowForm::kRgb;
}

int FormatOf(RowForm form) {
  switch (form) {
    case RowForm::kIndices:
      return SPNG_FMT_PNG;
    case RowForm::kRgb:
      return SPNG_FMT_RGB8;
    case RowForm::kRgba:
      return SPNG_FMT_RGBA8;
    case RowForm::kRgba16:
      return SPNG_FMT_RGBA16;
  }
  return SPNG_FMT_RGB8;
}

// One decoded row (in the library's form, in `row`) to the sink, through
// `work` (a row of width x 4 bytes at least).
bool DeliverRow(const Decoding& d, std::uint8_t* row, std::uint32_t y, std::uint8_t* work, PictureSink& sink) {
  const std::uint32_t width = d.ihdr.width;
  switch (d.form) {
    case RowForm::kIndices:
      if (d.ihdr.bit_depth == 8) return sink.Row(row);
      pixel_forms::UnpackIndices(row, width, d.ihdr.bit_depth, work);
      return sink.Row(work);
    case RowForm::kRgb:
      return sink.Row(row);
    case RowForm::kRgba:
    case RowForm::kRgba16:
      FormRgbRow(SampleLayout{4, d.form == RowForm::kRgba16 ? 16 : 8}, row, width, y, row);
      return sink.Row(row);
  }
  return false;
}

int DecodeFlags(RowForm form) { return form == RowForm::kIndices ? 0 : SPNG_DECODE_TRNS; }

// A buffer of a row or of the whole picture: null when it cannot be had.
std::unique_ptr<std::uint8_t[]> Buffer(std::size_t bytes) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
}

bool DecodeProgressively(const Decoding& d, PictureSink& sink) {
  const auto row = Buffer(d.rowBytes);
  const auto work = Buffer(std::size_t{d.ihdr.width} * 4);
  if (!row || !work) return FailForStorage(sink, d.ihdr.width, d.ihdr.height);
  if (const int error =
          spng_decode_image(d.ctx, nullptr, 0, FormatOf(d.form), DecodeFlags(d.form) | SPNG_DECODE_PROGRESSIVE))
    return FailWith(sink, error);
  for (std::uint32_t y = 0; y < d.ihdr.height; ++y) {
    const int status = spng_decode_row(d.ctx, row.get(), d.rowBytes);
    if (status != 0 && status != SPNG_EOI) return FailWith(sink, status);
    if (!DeliverRow(d, row.get(), y, work.get(), sink)) return true;
  }
  return true;
}

// Adam7 passes revisit every row, so the picture is decoded whole first.
bool DecodeWhole(const Decoding& d, std::size_t imageBytes, PictureSink& sink) {
  const auto image = Buffer(imageBytes);
  const auto work = Buffer(std::size_t{d.ihdr.width} * 4);
  if (!image || !work) return FailForStorage(sink, d.ihdr.width, d.ihdr.height);
  if (const int error = spng_decode_image(d.ctx, image.get(), imageBytes, FormatOf(d.form), DecodeFlags(d.form)))
    return FailWith(sink, error);
  for (std::uint32_t y = 0; y < d.ihdr.height; ++y) {
    if (!DeliverRow(d, image.get() + d.rowBytes * y, y, work.get(), sink)) return true;
  }
  return true;
}

// The library deinterlaces packed indices wrongly, so an interlaced picture
// of 1-, 2- or 4-bit indices is put together here from its passes' scanlines.
constexpr std::uint32_t kAdam7FirstColumn[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr std::uint32_t kAdam7ColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};

bool DecodeInterlacedIndices(const Decoding& d, PictureSink& sink) {
  const std::uint32_t width = d.ihdr.width;
  const auto image = Buffer(std::size_t{width} * d.ihdr.height);
  const auto scanline = Buffer(d.rowBytes);
  const auto work = Buffer(width);
  if (!image || !scanline || !work) return FailForStorage(sink, width, d.ihdr.height);
  if (const int error = spng_decode_image(d.ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE))
    return FailWith(sink, error);
  for (int status = 0; status != SPNG_EOI;) {
    spng_row_info info{};
    if (const int error = spng_get_row_info(d.ctx, &info)) return FailWith(sink, error);
    status = spng_decode_scanline(d.ctx, scanline.get(), d.rowBytes);
    if (status != 0 && status != SPNG_EOI) return FailWith(sink, status);
    const std::uint32_t first = kAdam7FirstColumn[info.pass];
    const std::uint32_t step = kAdam7ColumnStep[info.pass];
    const std::uint32_t count = width > first ? (width - first + step - 1) / step : 0;
    pixel_forms::UnpackIndices(scanline.get(), count, d.ihdr.bit_depth, work.get());
    std::uint8_t* row = image.get() + std::size_t{info.row_num} * width;
    for (std::uint32_t k = 0; k < count; ++k) row[first + k * step] = work[k];
  }
  for (std::uint32_t y = 0; y < d.ihdr.height; ++y) {
    if (!sink.Row(image.get() + std::size_t{y} * width)) return true;
  }
  return true;
}

Context OpenContext(PictureBytes bytes, int& error) {
  // Every compressed byte is under its chunk's CRC-32 already; the zlib
  // stream's own checksum of the inflated bytes costs a fifth of the decode.
  Context ctx(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
  if (!ctx) {
    error = SPNG_EMEM;
    return ctx;
  }
  // A damaged text or profile chunk costs only that chunk, not the picture.
  error = spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  if (error == 0) error = spng_set_chunk_limits(ctx.get(), bytes.size(), kChunkCacheBytes);
  if (error == 0) error = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  return ctx;
}

// The camera's orientation from an eXIf chunk before the pixels; none when
// there is none or it is damaged.
int PngOrientation(spng_ctx* ctx) {
  spng_exif exif{};
  if (spng_get_exif(ctx, &exif) != 0 || exif.data == nullptr) return 1;
  return ExifOrientation(reinterpret_cast<const std::uint8_t*>(exif.data), exif.length);
}

// The size and form told to the sink; then the rows.
bool DecodeAfterHeader(Decoding& d, PictureSink& sink) {
  const bool transparent = HasTransparency(d.ctx, d.ihdr);
  const bool indexed = d.ihdr.color_type == SPNG_COLOR_TYPE_INDEXED && !transparent;
  PictureColorMap map;
  if (indexed) {
    if (const int error = ReadColorMap(d.ctx, map)) return FailWith(sink, error);
  }
  const bool interlaced = d.ihdr.interlace_method == SPNG_INTERLACE_ADAM7;
  // Indices are the smallest form: the whole-image buffer of an interlaced
  // picture is counted in the form the sink will want at most.
  std::size_t imageBytes = 0;
  const RowForm widest = ChooseForm(d.ihdr, transparent, false);
  if (const int error = spng_decoded_image_size(d.ctx, FormatOf(widest), &imageBytes)) return FailWith(sink, error);

  PictureHeader header;
  header.width = d.ihdr.width;
  header.height = d.ihdr.height;
  header.colorMap = indexed ? map.pointers : nullptr;
  header.colorCount = map.count;
  header.readerBytes = interlaced ? static_cast<std::int64_t>(imageBytes) : 0;
  header.orientation = PngOrientation(d.ctx);
  if (!sink.Begin(header)) return false;

  d.form = ChooseForm(d.ihdr, transparent, sink.WantsIndices());
  if (const int error = spng_decoded_image_size(d.ctx, FormatOf(d.form), &imageBytes)) return FailWith(sink, error);
  d.rowBytes = imageBytes / d.ihdr.height;
  if (!interlaced) return DecodeProgressively(d, sink);
  if (d.form == RowForm::kIndices && d.ihdr.bit_depth < 8) return DecodeInterlacedIndices(d, sink);
  return DecodeWhole(d, imageBytes, sink);
}

}  // namespace

bool DecodePng(PictureBytes bytes, PictureSink& sink) {
  int error = 0;
  const Context ctx = OpenContext(bytes, error);
  if (error != 0) return FailWith(sink, error);
  Decoding d;
  d.ctx = ctx.get();
  if (const int headerError = spng_get_ihdr(d.ctx, &d.ihdr)) return FailWith(sink, headerError);
  if (!DeclaredSizeFits(sink, d.ihdr.width, d.ihdr.height, bytes.size(), LeastPngBytes(d.ihdr))) return false;
  return DecodeAfterHeader(d, sink);
}

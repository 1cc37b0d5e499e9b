// TIFF through libtiff: the first page's tags give its size, checked before
// anything is decoded; libtiff's RGBA reader then converts every kind of
// page in bands of whole strips or tiles, which reach the sink as they are
// done. A palette page without alpha keeps its indices.
#include "readers/tiff_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "readers/declared_size.h"
#include "readers/oriented_rows.h"
#include "readers/pixel_forms.h"
#include "readers/tiff_memory_file.h"
#include "readers/tiff_palette.h"

namespace {

// The most pixels one byte of a strip can code in each compression (pixels
// of one bit, the least a pixel takes): the bomb rule's bound.
std::uint64_t PixelsPerFileByte(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 8;
    case COMPRESSION_PACKBITS:  // two bytes repeat one byte 128 times
      return 64 * 8;
    case COMPRESSION_LZW:  // a code of 9 bits or more stands for at most 4096 bytes
      return 4096 * 8 * 8 / 9;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:  // deflate's longest match per bit
      return 1032 * 8;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:  // a Huffman-coded block of 64 pixels takes a bit at least
      return 64 * 8 * 2;
    default:
      // The fax codings spend a bit on a row of one colour whatever its
      // width; the others have no small bound either. A fax page of nothing
      // takes a few hundred bytes for its 4 megapixels.
      return std::uint64_t{1} << 16;
  }
}

struct RgbaImage {
  TIFFRGBAImage image{};
  bool begun = false;
  ~RgbaImage() {
    if (begun) TIFFRGBAImageEnd(&image);
  }
};

// A premultiplied sample (libtiff premultiplies every alpha) over the ground.
std::uint8_t OverGround(std::uint32_t sample, std::uint32_t alpha, std::uint32_t ground) {
  const std::uint32_t value = (sample * 255U + ground * (255U - alpha) + 127U) / 255U;
  return static_cast<std::uint8_t>(std::min(value, 255U));
}

void FormRgbaRow(bool alpha, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t y, std::uint8_t* rgb) {
  for (std::uint32_t x = 0; x < width; ++x) {
    std::uint32_t abgr;
    std::memcpy(&abgr, pixels + 4 * std::size_t{x}, sizeof abgr);
    const std::uint32_t r = TIFFGetR(abgr), g = TIFFGetG(abgr), b = TIFFGetB(abgr);
    if (alpha) {
      const std::uint32_t a = TIFFGetA(abgr);
      const std::uint8_t ground = pixel_forms::CheckerAt(x, y);
      rgb[3 * x] = OverGround(r, a, ground);
      rgb[3 * x + 1] = OverGround(g, a, ground);
      rgb[3 * x + 2] = OverGround(b, a, ground);
    } else {
      rgb[3 * x] = static_cast<std::uint8_t>(r);
      rgb[3 * x + 1] = static_cast<std::uint8_t>(g);
      rgb[3 * x + 2] = static_cast<std::uint8_t>(b);
    }
  }
}

// Rows a band holds: whole strips or tiles, at least 64 rows, so each is
// decoded once and the sink gets rows often.
std::uint32_t BandRows(TIFF* tiff, std::uint32_t height) {
  std::uint32_t unit = 0;
  if (TIFFIsTiled(tiff))
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
  else
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
  unit = std::clamp<std::uint32_t>(unit, 1, height);
  const std::uint64_t rows = (std::uint64_t{64} + unit - 1) / unit * unit;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, height));
}

// What libtiff holds to decode: a strip or tile of every plane.
std::int64_t DecodeBufferBytes(TIFF* tiff) {
  std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const std::uint64_t unit = TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
  return static_cast<std::int64_t>(unit * (planar == PLANARCONFIG_SEPARATE ? samples : 1));
}

// A turn or a diagonal mirror needs the whole page; flips of a band's rows
// libtiff makes itself, and the bands of a page stored bottom up are taken
// from the bottom.
bool SendRgbaBands(TIFFRGBAImage& image, Orientation orientation, const TiffMemoryFile& file, std::uint32_t band,
                   PictureSink& sink) {
  const std::uint32_t width = image.width;
  const std::uint32_t height = image.height;
  const bool alpha = image.alpha != 0;
  const auto form = [alpha](const std::uint8_t* pixels, std::uint32_t w, std::uint32_t vy, std::uint8_t* row) {
    FormRgbaRow(alpha, pixels, w, vy, row);
  };
  std::vector<std::uint32_t> raster(std::size_t{width} * band);
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(raster.data());
  if (SwapsSides(orientation)) {
    image.req_orientation = image.orientation;  // nothing flipped: stored order
    if (!TIFFRGBAImageGet(&image, raster.data(), width, height)) return TiffReadFailed(sink, file, false);
    SendOrientedRows({pixels, width, height, std::size_t{width} * 4, 4}, orientation, std::size_t{height} * 3, form,
                     sink);
    return true;
  }
  image.req_orientation = ORIENTATION_TOPLEFT;
  const bool bottomUp = orientation == 3 || orientation == 4;
  const std::uint32_t bands = (height + band - 1) / band;
  std::vector<std::uint8_t> row(std::size_t{width} * 3);
  std::uint32_t vy = 0;
  for (std::uint32_t k = 0; k < bands; ++k) {
    const std::uint32_t first = (bottomUp ? bands - 1 - k : k) * band;
    const std::uint32_t rows = std::min(band, height - first);
    image.row_offset = static_cast<int>(first);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), width, rows)) return TiffReadFailed(sink, file, vy > 0);
    for (std::uint32_t r = 0; r < rows; ++r, ++vy) {
      form(pixels + std::size_t{r} * width * 4, width, vy, row.data());
      if (!sink.Row(row.data())) return true;
    }
  }
  return true;
}

bool DecodeRgba(TIFF* tiff, const TiffMemoryFile& file, const PictureHeader& declared, PictureSink& sink) {
  RgbaImage rgba;
  char message[1024] = "";
  if (!TIFFRGBAImageOK(tiff, message)) return FailTiff(sink, file, message);
  rgba.begun = TIFFRGBAImageBegin(&rgba.image, tiff, 1, message) != 0;
  if (!rgba.begun) return FailTiff(sink, file, message);
  const Orientation orientation = rgba.image.orientation;
  const std::uint32_t band = SwapsSides(orientation) ? rgba.image.height : BandRows(tiff, rgba.image.height);
  PictureHeader header = declared;
  header.readerBytes = std::int64_t{rgba.image.width} * band * 4 + DecodeBufferBytes(tiff);
  if (!sink.Begin(header)) return false;
  return SendRgbaBands(rgba.image, orientation, file, band, sink);
}

}  // namespace

bool DecodeTiff(PictureBytes bytes, PictureSink& sink) {
  TiffMemoryFile file;
  file.bytes = bytes;
  TiffHandle tiff = OpenTiffInMemory(file);
  if (!tiff) return FailTiff(sink, file, "Not a TIFF file");
  std::uint32_t width = 0, height = 0;
  std::uint16_t orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
  PictureHeader header;
  header.width = SwapsSides(orientation) ? height : width;
  header.height = SwapsSides(orientation) ? width : height;
  if (!DeclaredSizeFits(sink, header.width, header.height, bytes.size(),
                        LeastFileBytes(PixelCount(header.width, header.height), PixelsPerFileByte(compression))))
    return false;
  if (IsIndexedTiff(tiff.get())) return DecodeIndexedTiff(tiff.get(), file, header, orientation, sink);
  return DecodeRgba(tiff.get(), file, header, sink);
}

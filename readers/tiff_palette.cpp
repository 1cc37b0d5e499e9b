// Indexed TIFF pages: the colour map rounded to 8 bits, the indices
// unpacked row by row and sent as they are read when the page is upright.
#include "readers/tiff_palette.h"

#include <cstring>
#include <vector>

#include "readers/pixel_forms.h"

namespace {

// TIFF's map has 16-bit entries, which writers make from 8-bit colours as
// v x 257 or as v x 256: the high byte is the colour either way (and what
// libtiff's own conversion takes). A map whose entries all stay below 256
// was written with 8-bit ones, as libtiff also takes it.
bool ReadColorMap(TIFF* tiff, int bits, PictureColorMap& map) {
  std::uint16_t* channels[3] = {};
  if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &channels[0], &channels[1], &channels[2])) return false;
  map.count = 1 << bits;
  bool eightBit = true;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < map.count; ++i) eightBit = eightBit && channels[c][i] < 256;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < map.count; ++i)
      map.rows[c][i] = static_cast<std::uint8_t>(eightBit ? channels[c][i] : channels[c][i] >> 8);
  return true;
}

void FormRow(const PictureColorMap& map, bool indices, const std::uint8_t* source, std::uint32_t width,
             std::uint8_t* row) {
  if (indices) {
    std::memcpy(row, source, width);
    return;
  }
  for (std::uint32_t x = 0; x < width; ++x)
    for (int c = 0; c < 3; ++c) row[3 * x + c] = map.rows[c][source[x]];
}

}  // namespace

bool IsIndexedTiff(TIFF* tiff) {
  std::uint16_t photometric = 0, samples = 1, bits = 1;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_PALETTE) return false;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  return samples == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8) && !TIFFIsTiled(tiff);
}

bool DecodeIndexedTiff(TIFF* tiff, const TiffMemoryFile& file, const PictureHeader& declared, Orientation orientation,
                       PictureSink& sink) {
  std::uint16_t bits = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  PictureColorMap map;
  if (!ReadColorMap(tiff, bits, map)) return FailTiff(sink, file, "The TIFF palette page has no colour map");
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  const bool upright = orientation < 2 || orientation > 8;
  PictureHeader header = declared;
  header.colorMap = map.pointers;
  header.colorCount = map.count;
  header.readerBytes = TIFFStripSize64(tiff) + (upright ? 0 : std::int64_t{width} * height);
  if (!sink.Begin(header)) return false;

  const bool indices = sink.WantsIndices();
  std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize64(tiff)));
  std::vector<std::uint8_t> whole(upright ? width : std::size_t{width} * height);
  std::vector<std::uint8_t> row(std::size_t{header.width} * (indices ? 1 : 3));
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* target = upright ? whole.data() : whole.data() + std::size_t{y} * width;
    if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) {
      if (upright || y == 0) return TiffReadFailed(sink, file, y > 0);
      TiffReadFailed(sink, file, true);
      break;  // the rows not read stay index 0
    }
    pixel_forms::UnpackIndices(line.data(), width, bits, target);
    if (upright) {
      FormRow(map, indices, target, width, row.data());
      if (!sink.Row(row.data())) return true;
    }
  }
  if (upright) return true;
  SendOrientedRows(
      {whole.data(), width, height, width, 1}, orientation, row.size(),
      [&](const std::uint8_t* source, std::uint32_t w, std::uint32_t, std::uint8_t* out) {
        FormRow(map, indices, source, w, out);
      },
      sink);
  return true;
}

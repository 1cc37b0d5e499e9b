// PNG fixtures through libspng's encoder: samples packed as the file stores
// them (16-bit ones in host order, as the library takes them).
#include "tests/support/png_writer.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace testing_support {

namespace {

// Lets a unique_ptr own the context, so it is freed also when Check throws midway through
// WritePng.
struct ContextFreer {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

void Check(int error) {
  if (error != 0) throw std::runtime_error(spng_strerror(error));
}

// Every row starts on a byte boundary: five 2-bit grey samples take 10 bits, rounded up to 2
// bytes.
std::vector<std::uint8_t> PackRows(const PngPicture& p) {
  const int channels = ChannelsOfPngColorType(p.colorType);
  const std::size_t rowBits = std::size_t{p.width} * channels * p.bitDepth;
  const std::size_t rowBytes = (rowBits + 7) / 8;
  std::vector<std::uint8_t> rows(rowBytes * p.height, 0);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    std::uint8_t* row = rows.data() + rowBytes * y;
    for (std::size_t i = 0; i < std::size_t{p.width} * channels; ++i) {
      const std::uint16_t v = p.samples[std::size_t{y} * p.width * channels + i];
      if (p.bitDepth == 16) {
        std::memcpy(row + 2 * i, &v, 2);
      } else if (p.bitDepth == 8) {
        row[i] = static_cast<std::uint8_t>(v);
      } else {
        const std::size_t bit = i * p.bitDepth;
        // The leftmost sample takes the highest bits. At 2 bits, sample 1 starts at bit 2 and is
        // shifted left by 8 - 2 - 2 = 4. OR-ing needs the zeroed rows and samples below 2 to the
        // bitDepth, or neighbours would mix.
        row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - p.bitDepth - bit % 8));
      }
    }
  }
  return rows;
}

// Palette alpha wins when both kinds are given. clearColor[0] serves as grey and as red, because
// the colour type decides which field is used.
void SetTransparency(spng_ctx* ctx, const PngPicture& p) {
  spng_trns trns{};
  if (!p.paletteAlpha.empty()) {
    trns.n_type3_entries = static_cast<std::uint32_t>(p.paletteAlpha.size());
    std::memcpy(trns.type3_alpha, p.paletteAlpha.data(), p.paletteAlpha.size());
  } else if (p.clearColor) {
    trns.gray = (*p.clearColor)[0];
    trns.red = (*p.clearColor)[0];
    trns.green = (*p.clearColor)[1];
    trns.blue = (*p.clearColor)[2];
  } else {
    return;
  }
  Check(spng_set_trns(ctx, &trns));
}

// The CRC-32 that PNG chunks carry, one bit at a time with the reflected polynomial. The mask 0 -
// (crc & 1) is all ones when the low bit is set and zero otherwise, which replaces a branch.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

// Overwrites four existing bytes; the string must already reach at + 4.
void PutBigEndian(std::string& s, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>(v >> (24 - 8 * k));
}

}  // namespace

int ChannelsOfPngColorType(int colorType) {
  switch (colorType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    // Grey (0) and palette (3) pictures have one channel.
    default:
      return 1;
  }
}

std::string WritePng(const PngPicture& p) {
  std::unique_ptr<spng_ctx, ContextFreer> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  Check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
  spng_ihdr ihdr{};
  ihdr.width = p.width;
  ihdr.height = p.height;
  ihdr.bit_depth = static_cast<std::uint8_t>(p.bitDepth);
  ihdr.color_type = static_cast<std::uint8_t>(p.colorType);
  ihdr.interlace_method = p.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
  Check(spng_set_ihdr(ctx.get(), &ihdr));
  // The palette is set before the transparency, as libspng ties a palette picture's alpha entries
  // to it.
  if (!p.palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(p.palette.size());
    for (std::size_t i = 0; i < p.palette.size(); ++i) {
      plte.entries[i].red = p.palette[i][0];
      plte.entries[i].green = p.palette[i][1];
      plte.entries[i].blue = p.palette[i][2];
    }
    Check(spng_set_plte(ctx.get(), &plte));
  }
  SetTransparency(ctx.get(), p);
  if (!p.exif.empty()) {
    // The struct points into p.exif without copying it, and p outlives the encoding below.
    spng_exif exif{p.exif.size(), const_cast<char*>(p.exif.data())};
    Check(spng_set_exif(ctx.get(), &exif));
  }
  const std::vector<std::uint8_t> rows = PackRows(p);
  Check(spng_encode_image(ctx.get(), rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
  std::size_t size = 0;
  int error = 0;
  // Taking the buffer passes its ownership to the caller, so it is freed here and not with the
  // context.
  void* buffer = spng_get_png_buffer(ctx.get(), &size, &error);
  Check(error);
  std::string png(static_cast<const char*>(buffer), size);
  std::free(buffer);
  return png;
}

// Only the header changes; the pixel data still has the old size. The string must start with a
// whole IHDR chunk, 33 bytes in all.
std::string WithPngSize(std::string png, std::uint32_t width, std::uint32_t height) {
  // Signature (8), IHDR's length and type (8), then width and height.
  PutBigEndian(png, 16, width);
  PutBigEndian(png, 20, height);
  const auto* type = reinterpret_cast<const std::uint8_t*>(png.data()) + 12;
  // The checksum covers the chunk's type (4 bytes) and data (13) from offset 12, and so is stored
  // at 12 + 17 = 29.
  PutBigEndian(png, 29, Crc32(type, 4 + 13));
  return png;
}

}  // namespace testing_support

// JPEG fixtures through libjpeg's compressor and libjpeg's reference decode.
#include "tests/support/jpeg_writer.h"

#include <cstdlib>
#include <stdexcept>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

namespace testing_support {

namespace {

// libjpeg's default error_exit ends the process; a test should just fail.
[[noreturn]] void ThrowOnError(j_common_ptr cinfo) {
  // JMSG_LENGTH_MAX is the size format_message expects of its buffer.
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  // An error_exit handler must not return, since libjpeg carries on as if the failed step had
  // worked. The exception copies the text, so the local buffer may go.
  throw std::runtime_error(text);
}

}  // namespace

// The same size and seed give the same bytes, so a fixture can be rebuilt in any test. One grain
// value per pixel is added to all three channels, over a red ramp across, a green ramp down and
// blue shapes with hard edges.
RawPicture PhotoLikePicture(int width, int height, unsigned seed) {
  RawPicture picture{width, height, 3, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
  unsigned state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps, which this generator relies on. Its high bits vary best, so the
      // grain is taken from the top byte: 0..255 modulo 17, less 8, gives -8..8.
      state = state * 1664525u + 1013904223u;
      const int grain = static_cast<int>((state >> 24) % 17) - 8;
      // Squared distances avoid a root. Below a height of 4 the radius is 0 and no pixel is in the
      // disc.
      const bool inDisc =
          (x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) < (height / 4) * (height / 4);
      // Dividing by width - 1 lets the last column reach 220; a picture one pixel wide divides by
      // 1 instead of 0.
      int r = 40 + 180 * x / (width > 1 ? width - 1 : 1);
      int g = 60 + 150 * y / (height > 1 ? height - 1 : 1);
      // Outside the disc, 16-pixel squares alternate between 90 and 130: x = 16, y = 0 gives 130.
      int b = inDisc ? 220 : 90 + ((x / 16 + y / 16) % 2) * 40;
      auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      std::uint8_t* p = &picture.pixels[(std::size_t(y) * width + x) * 3];
      p[0] = clamp(r + grain);
      p[1] = clamp(g + grain);
      p[2] = clamp(b + grain);
    }
  }
  return picture;
}

RawPicture SolidPicture(int width, int height, std::vector<std::uint8_t> pixel) {
  RawPicture picture{width, height, static_cast<int>(pixel.size()), {}};
  picture.pixels.reserve(std::size_t(width) * height * pixel.size());
  for (int i = 0; i < width * height; ++i) picture.pixels.insert(picture.pixels.end(), pixel.begin(), pixel.end());
  return picture;
}

std::string EncodeJpeg(const RawPicture& picture, int quality, bool progressive) {
  return EncodeJpeg(picture, JpegCoding{quality, progressive});
}

std::string EncodeJpeg(const RawPicture& picture, const JpegCoding& coding) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jerr.error_exit = ThrowOnError;
  jpeg_create_compress(&cinfo);
  // Given a null buffer and size 0, jpeg_mem_dest allocates the output and grows it as needed. The
  // memory is the caller's to free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = picture.components;
  cinfo.in_color_space = picture.components == 1 ? JCS_GRAYSCALE : picture.components == 4 ? JCS_CMYK : JCS_RGB;
  // The defaults follow from in_color_space and input_components, so those are set first. The call
  // resets the other coding parameters, so every choice from coding comes after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, coding.quality, TRUE);
  if (coding.progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = coding.arithmetic ? TRUE : FALSE;
  // A positive restart_in_rows takes precedence: libjpeg works out restart_interval from it, and
  // restartMcus counts only when restartRows is 0.
  cinfo.restart_in_rows = coding.restartRows;
  cinfo.restart_interval = static_cast<unsigned>(coding.restartMcus);
  // Only the luma factors change; chroma keeps its default 1x1, so 2x2 halves chroma both ways and
  // 1x1 keeps it at full size.
  if (picture.components == 3) {
    cinfo.comp_info[0].h_samp_factor = coding.hSample;
    cinfo.comp_info[0].v_samp_factor = coding.vSample;
  }
  jpeg_start_compress(&cinfo, TRUE);
  const auto rowBytes = std::size_t(picture.width) * picture.components;
  while (cinfo.next_scanline < cinfo.image_height) {
    auto* row = const_cast<JSAMPLE*>(&picture.pixels[cinfo.next_scanline * rowBytes]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // buffer and size are final only after jpeg_finish_compress. Destroying cinfo leaves the buffer
  // alone, hence the separate free.
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return bytes;
}

DecodedPicture DecodeJpeg(const std::string& bytes, const DecodeSettings& settings) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jerr.error_exit = ThrowOnError;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Reading the header fills in default decode settings, so the caller's must be applied between
  // this call and jpeg_start_decompress.
  jpeg_read_header(&cinfo, TRUE);
  cinfo.dct_method = static_cast<J_DCT_METHOD>(settings.dctMethod);
  cinfo.do_fancy_upsampling = settings.fancyUpsampling;
  // Quantising leaves the output colour space at the file's default, so a grey file gets a colour
  // map of one row.
  if (settings.quantize) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = settings.colors;
    cinfo.two_pass_quantize = settings.twoPass;
    cinfo.dither_mode = settings.dither ? JDITHER_FS : JDITHER_NONE;
  } else {
    cinfo.out_color_space = JCS_RGB;
  }
  jpeg_start_decompress(&cinfo);
  DecodedPicture out;
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  // output_components is valid after the start call: 1 when quantising (an index), 3 for RGB.
  const auto rowBytes = std::size_t(cinfo.output_width) * cinfo.output_components;
  out.pixels.resize(rowBytes * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPLE* row = &out.pixels[cinfo.output_scanline * rowBytes];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // The map belongs to libjpeg and is released on finishing, so it is copied first. It may hold
  // fewer colours than were asked for.
  if (settings.quantize) {
    for (int i = 0; i < cinfo.actual_number_of_colors; ++i) {
      const int rows = cinfo.out_color_components;
      out.colormap.push_back(
          {cinfo.colormap[0][i], cinfo.colormap[rows == 3 ? 1 : 0][i], cinfo.colormap[rows == 3 ? 2 : 0][i]});
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

}  // namespace testing_support

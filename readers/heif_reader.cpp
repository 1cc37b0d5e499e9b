// HEIF through libheif: the context reads the file's boxes over the bytes
// without a copy, the primary image's size is checked before anything is
// decoded, then libheif decodes it to interleaved RGB.
#include "readers/heif_reader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <thread>

#include "readers/declared_size.h"
#include "readers/oriented_rows.h"
#include "readers/sample_rows.h"

namespace {

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// Plugins are loaded once; libheif counts its users, and this one never ends.
void InitializeLibheifOnce() {
  static const bool initialized = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)initialized;
}

bool Failed(PictureSink& sink, const heif_error& error) {
  if (error.code == heif_error_Ok) return false;
  sink.Fail(error.message && *error.message ? error.message : "The HEIF file could not be decoded");
  return true;
}

heif_chroma ChromaFor(bool alpha, bool deep) {
  constexpr bool kLittle = std::endian::native == std::endian::little;
  if (!deep) return alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
  if (alpha) return kLittle ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBBAA_BE;
  return kLittle ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RRGGBB_BE;
}

// The file's largest picture side libheif reads (its own bound on a box's
// claim); the storage limit bounds the rest.
constexpr int kLargestSide = 32768;

}  // namespace

bool DecodeHeif(PictureBytes bytes, PictureSink& sink) {
  InitializeLibheifOnce();
  std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  heif_context_set_maximum_image_size_limit(context.get(), kLargestSide);
  // A user waits for this one picture: every core may help (tiles of a grid
  // decode side by side).
  heif_context_set_max_decoding_threads(context.get(),
                                        static_cast<int>(std::max(1U, std::thread::hardware_concurrency())));
  if (Failed(sink, heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr)))
    return false;
  heif_image_handle* rawHandle = nullptr;
  if (Failed(sink, heif_context_get_primary_image_handle(context.get(), &rawHandle))) return false;
  std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);

  // The size after the file's own crop, turn and mirror.
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  PictureHeader header;
  header.width = static_cast<std::uint32_t>(std::max(width, 0));
  header.height = static_cast<std::uint32_t>(std::max(height, 0));
  if (!DeclaredSizeFits(sink, header.width, header.height, bytes.size(),
                        LeastFileBytes(PixelCount(header.width, header.height), kBlockCodecPixelsPerByte)))
    return false;
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
  const std::int64_t pixels = std::int64_t{header.width} * header.height;
  const int channels = alpha ? 4 : 3;
  // The decoded planes, and the interleaved image libheif converts them to.
  header.readerBytes = pixels * channels * (deep ? 2 : 1) * 2;
  if (!sink.Begin(header)) return false;
  // The user may have gone elsewhere before the whole picture is decoded.
  if (sink.Stopped()) return true;

  std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
  // Deep samples are rounded to 8 bits here; libheif's own reduction drops bits.
  options->convert_hdr_to_8bit = 0;
  heif_image* rawImage = nullptr;
  if (Failed(sink,
             heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, ChromaFor(alpha, deep), options.get())))
    return false;
  std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int decodedWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int decodedHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (!plane || decodedWidth != width || decodedHeight != height) {
    sink.Fail("The HEIF image decoded to another size than its file declares");
    return false;
  }
  const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
  const SampleLayout layout{channels, deep ? std::clamp(bits, 9, 16) : 8};
  const StoredPicture stored{plane, header.width, header.height, static_cast<std::size_t>(stride), PixelBytes(layout)};
  SendSampleRows(stored, 1, layout, sink);  // libheif turned it already
  return true;
}

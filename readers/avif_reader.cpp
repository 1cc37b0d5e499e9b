// AVIF through libavif: the file is parsed for its size first, so the sink
// can refuse the picture before the AV1 decoder allocates its frame.
#include "readers/avif_reader.h"

#include <avif/avif.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "readers/declared_size.h"
#include "readers/oriented_rows.h"
#include "readers/sample_rows.h"

namespace {

struct DecoderDeleter {
  void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};
struct RgbPixels {
  avifRGBImage rgb{};
  ~RgbPixels() { avifRGBImageFreePixels(&rgb); }
};

bool FailWith(PictureSink& sink, avifResult result, const avifDecoder& decoder) {
  std::string text = avifResultToString(result);
  if (decoder.diag.error[0] != '\0') text += std::string(": ") + decoder.diag.error;
  sink.Fail(text.c_str());
  return false;
}

// The irot box's quarter turns anticlockwise, then the imir box's mirror, as
// one orientation.
Orientation OrientationOf(const avifImage& image) {
  static constexpr Orientation kByTurnAndMirror[4][3] = {{1, 4, 2}, {8, 5, 7}, {3, 2, 4}, {6, 7, 5}};
  const int turns = (image.transformFlags & AVIF_TRANSFORM_IROT) ? image.irot.angle & 3 : 0;
  const int mirror = (image.transformFlags & AVIF_TRANSFORM_IMIR) ? 1 + (image.imir.mode & 1) : 0;
  return kByTurnAndMirror[turns][mirror];
}

// What libavif and the AV1 decoder hold while the picture is converted: the
// decoded planes (counted whole, whatever the chroma) and the RGB pixels.
std::int64_t LibraryBytes(const avifImage& image, bool alpha, int rgbSampleBytes) {
  const std::int64_t pixels = std::int64_t{image.width} * image.height;
  const std::int64_t planeSampleBytes = image.depth > 8 ? 2 : 1;
  return pixels * planeSampleBytes * (alpha ? 4 : 3) + pixels * rgbSampleBytes * (alpha ? 4 : 3);
}

}  // namespace

bool DecodeAvif(PictureBytes bytes, PictureSink& sink) {
  std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
  if (!decoder) {
    sink.Fail(avifResultToString(AVIF_RESULT_OUT_OF_MEMORY));
    return false;
  }
  // A user waits for this one picture: every core may help.
  decoder->maxThreads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  decoder->imageSizeLimit = AVIF_DEFAULT_IMAGE_SIZE_LIMIT;
  decoder->imageDimensionLimit = AVIF_DEFAULT_IMAGE_DIMENSION_LIMIT;
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  avifResult result = avifDecoderSetIOMemory(decoder.get(), bytes.data(), bytes.size());
  if (result == AVIF_RESULT_OK) result = avifDecoderParse(decoder.get());
  if (result != AVIF_RESULT_OK) return FailWith(sink, result, *decoder);

  const avifImage& declared = *decoder->image;
  const Orientation orientation = OrientationOf(declared);
  const bool swapped = SwapsSides(orientation);
  PictureHeader header;
  header.width = swapped ? declared.height : declared.width;
  header.height = swapped ? declared.width : declared.height;
  if (!DeclaredSizeFits(sink, header.width, header.height, bytes.size(),
                        LeastFileBytes(PixelCount(header.width, header.height), kBlockCodecPixelsPerByte)))
    return false;
  const bool alpha = decoder->alphaPresent;
  // Deep samples come as 16 bits, rounded to 8 here once.
  const SampleLayout layout{alpha ? 4 : 3, declared.depth > 8 ? 16 : 8};
  header.readerBytes = LibraryBytes(declared, alpha, layout.bits / 8);
  if (!sink.Begin(header)) return false;
  // The user may have gone elsewhere before the whole picture is decoded.
  if (sink.Stopped()) return true;

  result = avifDecoderNextImage(decoder.get());
  if (result != AVIF_RESULT_OK) return FailWith(sink, result, *decoder);
  const avifImage& image = *decoder->image;
  RgbPixels pixels;
  avifRGBImageSetDefaults(&pixels.rgb, &image);
  pixels.rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  pixels.rgb.depth = static_cast<std::uint32_t>(layout.bits);
  avifRGBImageAllocatePixels(&pixels.rgb);
  result = avifImageYUVToRGB(&image, &pixels.rgb);
  if (result != AVIF_RESULT_OK) return FailWith(sink, result, *decoder);

  const StoredPicture stored{pixels.rgb.pixels, image.width, image.height, pixels.rgb.rowBytes, PixelBytes(layout)};
  SendSampleRows(stored, orientation, layout, sink);
  return true;
}

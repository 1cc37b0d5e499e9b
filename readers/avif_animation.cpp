// AvifAnimation: libavif's decoder over the file's bytes gives each frame of
// the sequence in turn; its RGB rows take the still reader's form (deep
// samples rounded, alpha over the checkerboard) and the canvas's pixels.
#include "readers/avif_animation.h"

#include <avif/avif.h>

#include <string>
#include <vector>

#include "readers/frame_delay.h"
#include "readers/sample_rows.h"

namespace {

struct DecoderDeleter {
  void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

class AvifAnimation : public FrameSource {
 public:
  explicit AvifAnimation(PictureBytes bytes) : m_bytes(bytes) {}
  ~AvifAnimation() override { avifRGBImageFreePixels(&m_rgb); }
  AvifAnimation(const AvifAnimation&) = delete;
  AvifAnimation& operator=(const AvifAnimation&) = delete;

  // Parses the sequence and decodes its first frame (the still picture) to
  // stand after it; false when it has one frame or cannot be had.
  bool Open();

  bool ShowNext(const FrameCanvas& canvas, CanvasPixels& pixels) override;
  int DelayMilliseconds() const override { return m_nDelay; }
  const std::string& Warning() const override { return m_warning; }
  std::uint32_t Width() const override { return m_nWidth; }
  std::uint32_t Height() const override { return m_nHeight; }
  std::int64_t WorkingBytes() const override {
    // The decoded planes (counted whole, whatever the chroma), the RGB
    // pixels and a row over the checkerboard.
    const std::int64_t pixels = std::int64_t{m_nWidth} * m_nHeight;
    return pixels * (m_layout.bits / 8) * m_layout.channels * 2 + static_cast<std::int64_t>(m_row.size());
  }

 private:
  // The next frame as RGB pixels, and its delay; false with the warning when
  // it fails.
  bool NextFrame();

  PictureBytes m_bytes;
  std::unique_ptr<avifDecoder, DecoderDeleter> m_pDecoder;
  avifRGBImage m_rgb{};
  SampleLayout m_layout;
  std::uint32_t m_nWidth = 0;
  std::uint32_t m_nHeight = 0;
  int m_nDelay = 100;
  bool m_bEnded = false;
  std::string m_warning;
  std::vector<std::uint8_t> m_row;
};

bool AvifAnimation::Open() {
  m_pDecoder.reset(avifDecoderCreate());
  if (!m_pDecoder) return false;
  avifDecoder& decoder = *m_pDecoder;
  decoder.maxThreads = 1;
  decoder.imageSizeLimit = AVIF_DEFAULT_IMAGE_SIZE_LIMIT;
  decoder.imageDimensionLimit = AVIF_DEFAULT_IMAGE_DIMENSION_LIMIT;
  decoder.ignoreExif = AVIF_TRUE;
  decoder.ignoreXMP = AVIF_TRUE;
  if (avifDecoderSetIOMemory(&decoder, m_bytes.data(), m_bytes.size()) != AVIF_RESULT_OK ||
      avifDecoderParse(&decoder) != AVIF_RESULT_OK || decoder.imageCount < 2)
    return false;
  // The still picture is turned as the boxes say; frames are not.
  if (decoder.image->transformFlags & (AVIF_TRANSFORM_IROT | AVIF_TRANSFORM_IMIR)) return false;
  m_nWidth = decoder.image->width;
  m_nHeight = decoder.image->height;
  m_layout = SampleLayout{decoder.alphaPresent ? 4 : 3, decoder.image->depth > 8 ? 16 : 8};
  if (!FrameBuffersFit(WorkingBytes())) return false;
  m_row.resize(std::size_t{m_nWidth} * 3);
  return NextFrame();
}

bool AvifAnimation::NextFrame() {
  avifDecoder& decoder = *m_pDecoder;
  avifResult result = avifDecoderNextImage(&decoder);
  if (result == AVIF_RESULT_OK && (decoder.image->width != m_nWidth || decoder.image->height != m_nHeight))
    result = AVIF_RESULT_INVALID_IMAGE_GRID;
  if (result == AVIF_RESULT_OK) {
    if (!m_rgb.pixels) {
      avifRGBImageSetDefaults(&m_rgb, decoder.image);
      m_rgb.format = m_layout.channels == 4 ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
      m_rgb.depth = static_cast<std::uint32_t>(m_layout.bits);
      avifRGBImageAllocatePixels(&m_rgb);
    }
    result = avifImageYUVToRGB(decoder.image, &m_rgb);
  }
  if (result != AVIF_RESULT_OK) {
    m_warning = avifResultToString(result);
    if (decoder.diag.error[0] != '\0') m_warning += std::string(": ") + decoder.diag.error;
    m_bEnded = true;
    return false;
  }
  const avifImageTiming& timing = decoder.imageTiming;
  m_nDelay = ShownDelayMilliseconds(timing.timescale == 0 ? 0.0
                                                          : static_cast<double>(timing.durationInTimescales) /
                                                                static_cast<double>(timing.timescale));
  return true;
}

bool AvifAnimation::ShowNext(const FrameCanvas& canvas, CanvasPixels& pixels) {
  if (m_bEnded || canvas.width != m_nWidth || canvas.height != m_nHeight) return false;
  // libavif 0.11 gives no repetition count: the sequence plays for ever.
  if (m_pDecoder->imageIndex + 1 >= m_pDecoder->imageCount && avifDecoderReset(m_pDecoder.get()) != AVIF_RESULT_OK) {
    m_bEnded = true;
    return false;
  }
  if (!NextFrame()) return false;
  PutFrameRows(m_rgb.pixels, m_rgb.rowBytes, m_layout, canvas, pixels, m_row.data());
  return true;
}

}  // namespace

std::unique_ptr<FrameSource> OpenAvifAnimation(PictureBytes bytes) { return OpenedSource<AvifAnimation>(bytes); }

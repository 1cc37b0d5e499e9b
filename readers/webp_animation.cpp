// WebpAnimation: libwebp's animation decoder over the file's bytes gives the
// composed canvas of each frame in turn, red, green, blue, alpha; its rows go
// over the checkerboard and through the canvas's form into the picture.
#include "readers/webp_animation.h"

#include <webp/demux.h>

#include <string>
#include <vector>

#include "readers/pixel_forms.h"

namespace {

constexpr int kShortestDuration = 10;
constexpr int kDefaultDelay = 100;
constexpr char kBadFrameText[] = "Invalid WebP file: corrupt bitstream";

struct AnimationFreer {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

class WebpAnimation : public FrameSource {
 public:
  explicit WebpAnimation(PictureBytes bytes) : m_bytes(bytes) {}

  // Decodes the first frame (the still picture) to stand after it; false when
  // there is no second frame or the first cannot be had.
  bool Open();

  bool ShowNext(const FrameCanvas& canvas, CanvasPixels& pixels) override;
  int DelayMilliseconds() const override { return m_nDelay; }
  const std::string& Warning() const override { return m_warning; }
  std::uint32_t Width() const override { return m_info.canvas_width; }
  std::uint32_t Height() const override { return m_info.canvas_height; }
  std::int64_t WorkingBytes() const override {
    // The decoder's canvas and the one before it, and a row over the checkerboard.
    return std::int64_t{8} * m_info.canvas_width * m_info.canvas_height + static_cast<std::int64_t>(m_row.size());
  }

 private:
  // The next frame of the decoder, and its delay; false when it fails.
  bool NextFrame(const std::uint8_t** rgba);

  PictureBytes m_bytes;
  std::unique_ptr<WebPAnimDecoder, AnimationFreer> m_pDecoder;
  WebPAnimInfo m_info{};
  int m_nLoopsPlayed = 0;
  int m_nLastTimestamp = 0;  // milliseconds: when the frame shown ends
  int m_nDelay = kDefaultDelay;
  bool m_bEnded = false;
  std::string m_warning;
  std::vector<std::uint8_t> m_row;
};

bool WebpAnimation::Open() {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return false;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{m_bytes.data(), m_bytes.size()};
  m_pDecoder.reset(WebPAnimDecoderNew(&data, &options));
  if (!m_pDecoder || !WebPAnimDecoderGetInfo(m_pDecoder.get(), &m_info) || m_info.frame_count < 2) return false;
  const std::uint8_t* rgba = nullptr;
  if (!NextFrame(&rgba)) return false;
  m_row.resize(std::size_t{m_info.canvas_width} * 3);
  return true;
}

bool WebpAnimation::NextFrame(const std::uint8_t** rgba) {
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(m_pDecoder.get(), &canvas, &timestamp)) return false;
  m_nDelay = WebpDelayMilliseconds(timestamp - m_nLastTimestamp);
  m_nLastTimestamp = timestamp;
  *rgba = canvas;
  return true;
}

bool WebpAnimation::ShowNext(const FrameCanvas& canvas, CanvasPixels& pixels) {
  if (m_bEnded || canvas.width != Width() || canvas.height != Height()) return false;
  if (!WebPAnimDecoderHasMoreFrames(m_pDecoder.get())) {
    // The loop count is the number of times the frames play; 0: for ever.
    if (m_info.loop_count != 0 && static_cast<std::uint32_t>(m_nLoopsPlayed + 1) >= m_info.loop_count) {
      m_bEnded = true;
      return false;
    }
    m_nLoopsPlayed++;
    WebPAnimDecoderReset(m_pDecoder.get());
    m_nLastTimestamp = 0;
  }
  const std::uint8_t* rgba = nullptr;
  if (!NextFrame(&rgba)) {
    m_warning = kBadFrameText;
    m_bEnded = true;
    return false;
  }
  const std::uint32_t width = canvas.width;
  for (std::uint32_t y = 0; y < canvas.height; y++) {
    pixel_forms::CompositeRowOverChecker(rgba + std::size_t{y} * width * 4, width, y, m_row.data());
    pixels.MapRow(m_row.data(), width, canvas.top + static_cast<std::ptrdiff_t>(y) * canvas.stride);
  }
  return true;
}

}  // namespace

int WebpDelayMilliseconds(int duration) { return duration <= kShortestDuration ? kDefaultDelay : duration; }

std::unique_ptr<FrameSource> OpenWebpAnimation(PictureBytes bytes) { return OpenedSource<WebpAnimation>(bytes); }

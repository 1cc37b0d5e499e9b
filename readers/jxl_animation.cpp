// JxlAnimation: libjxl's decoder over the file's bytes, without a thread pool
// (a frame plays while the user looks at others), gives each displayed frame
// in turn; its rows take the still reader's form and the canvas's pixels.
// Looping rewinds the decoder to the file's start.
#include "readers/jxl_animation.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>

#include <string>
#include <vector>

#include "readers/frame_delay.h"
#include "readers/sample_rows.h"

namespace {

// libjxl says only that decoding failed, never why.
constexpr char kCorruptText[] = "The JPEG XL file is corrupt";
constexpr char kTruncatedText[] = "The JPEG XL file is truncated";

class JxlAnimation : public FrameSource {
 public:
  explicit JxlAnimation(PictureBytes bytes) : m_bytes(bytes) {}

  // Reads the header and decodes the first frame (the still picture) to
  // stand after it; false when it is the only one or cannot be had.
  bool Open();

  bool ShowNext(const FrameCanvas& canvas, CanvasPixels& pixels) override;
  int DelayMilliseconds() const override { return m_nDelay; }
  const std::string& Warning() const override { return m_warning; }
  std::uint32_t Width() const override { return m_info.xsize; }
  std::uint32_t Height() const override { return m_info.ysize; }
  std::int64_t WorkingBytes() const override {
    // libjxl's frame in 32-bit floats a channel, our samples of it, a row.
    const std::int64_t pixels = std::int64_t{m_info.xsize} * m_info.ysize;
    return pixels * m_layout.channels * 4 + static_cast<std::int64_t>(m_pixels.size() + m_row.size());
  }

 private:
  // Decodes up to the end of the next displayed frame into m_pixels; its
  // delay and whether it is the last. False with the warning when it fails,
  // or without one when the file holds no further frame.
  bool NextFrame();
  // The events subscribed (a rewind forgets them) and the input given, up to
  // the basic information.
  bool Start();
  bool Ended(const char* text) {
    m_warning = text;
    m_bEnded = true;
    return false;
  }

  PictureBytes m_bytes;
  JxlDecoderPtr m_pDecoder;
  JxlBasicInfo m_info{};
  JxlPixelFormat m_format{};
  SampleLayout m_layout;
  std::vector<std::uint8_t> m_pixels;  // the frame, upright
  std::vector<std::uint8_t> m_row;
  int m_nDelay = 100;
  bool m_bLast = false;  // the frame shown is the file's last
  std::uint32_t m_nLoopsPlayed = 0;
  bool m_bEnded = false;
  std::string m_warning;
};

bool JxlAnimation::Open() {
  m_pDecoder = JxlDecoderMake(nullptr);
  if (!m_pDecoder) return false;
  if (!Start() || JxlDecoderGetBasicInfo(m_pDecoder.get(), &m_info) != JXL_DEC_SUCCESS || !m_info.have_animation)
    return false;
  // libjxl turns the frames upright as the still reader has it do.
  if (m_info.orientation >= JXL_ORIENT_TRANSPOSE) std::swap(m_info.xsize, m_info.ysize);
  const bool deep = m_info.bits_per_sample > 8;
  m_layout = SampleLayout{m_info.alpha_bits > 0 ? 4 : 3, deep ? 16 : 8};
  m_format = JxlPixelFormat{static_cast<std::uint32_t>(m_layout.channels), deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                            JXL_NATIVE_ENDIAN, 0};
  if (!FrameBuffersFit(std::int64_t{m_info.xsize} * m_info.ysize * m_layout.channels * 6)) return false;
  m_row.resize(std::size_t{m_info.xsize} * 3);
  return NextFrame() && !m_bLast;
}

bool JxlAnimation::Start() {
  JxlDecoder* decoder = m_pDecoder.get();
  return JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE) ==
             JXL_DEC_SUCCESS &&
         JxlDecoderSetInput(decoder, m_bytes.data(), m_bytes.size()) == JXL_DEC_SUCCESS &&
         JxlDecoderProcessInput(decoder) == JXL_DEC_BASIC_INFO;
}

bool JxlAnimation::NextFrame() {
  JxlDecoder* decoder = m_pDecoder.get();
  for (;;) {
    switch (JxlDecoderProcessInput(decoder)) {
      case JXL_DEC_FRAME: {
        JxlFrameHeader header;
        if (JxlDecoderGetFrameHeader(decoder, &header) != JXL_DEC_SUCCESS) return Ended(kCorruptText);
        const JxlAnimationHeader& timing = m_info.animation;
        m_nDelay =
            ShownDelayMilliseconds(timing.tps_numerator == 0 ? 0.0
                                                             : static_cast<double>(header.duration) *
                                                                   timing.tps_denominator / timing.tps_numerator);
        m_bLast = header.is_last;
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        std::size_t size = 0;
        if (JxlDecoderImageOutBufferSize(decoder, &m_format, &size) != JXL_DEC_SUCCESS ||
            size != std::size_t{m_info.xsize} * m_info.ysize * PixelBytes(m_layout))
          return Ended(kCorruptText);
        m_pixels.resize(size);
        if (JxlDecoderSetImageOutBuffer(decoder, &m_format, m_pixels.data(), size) != JXL_DEC_SUCCESS)
          return Ended(kCorruptText);
        break;
      }
      case JXL_DEC_FULL_IMAGE:
        return true;
      case JXL_DEC_NEED_MORE_INPUT:
        return Ended(kTruncatedText);
      case JXL_DEC_SUCCESS:
        return Ended("");
      case JXL_DEC_ERROR:
        return Ended(kCorruptText);
      default:
        break;
    }
  }
}

bool JxlAnimation::ShowNext(const FrameCanvas& canvas, CanvasPixels& pixels) {
  if (m_bEnded || canvas.width != Width() || canvas.height != Height()) return false;
  if (m_bLast) {
    // The loop count is the number of times the frames play; 0: for ever.
    if (m_info.animation.num_loops != 0 && m_nLoopsPlayed + 1 >= m_info.animation.num_loops) {
      m_bEnded = true;
      return false;
    }
    m_nLoopsPlayed++;
    JxlDecoderRewind(m_pDecoder.get());
    if (!Start()) return Ended(kCorruptText);
  }
  if (!NextFrame()) return false;
  PutFrameRows(m_pixels.data(), std::size_t{m_info.xsize} * PixelBytes(m_layout), m_layout, canvas, pixels,
               m_row.data());
  return true;
}

}  // namespace

std::unique_ptr<FrameSource> OpenJxlAnimation(PictureBytes bytes) { return OpenedSource<JxlAnimation>(bytes); }

// JPEG XL through libjxl's decoder over the bytes, on its thread pool: the
// basic information (the size) comes before libjxl allocates the frame, so
// the sink can refuse the picture first.
#include "readers/jxl_reader.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <vector>

#include "readers/declared_size.h"
#include "readers/oriented_rows.h"
#include "readers/sample_rows.h"

namespace {

// libjxl says only that decoding failed, never why.
constexpr char kCorruptText[] = "The JPEG XL file is corrupt";
constexpr char kTruncatedText[] = "The JPEG XL file is truncated";
constexpr char kNotJxlText[] = "Not a JPEG XL file";
constexpr char kNoFrameText[] = "The JPEG XL file holds no frame";

struct Frame {
  JxlPixelFormat format{};
  SampleLayout layout;
  std::vector<std::uint8_t> pixels;  // upright, as libjxl turns the frame
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

bool Failed(PictureSink& sink, const char* text) {
  sink.Fail(text);
  return false;
}

// The picture's size and form, to the sink before the frame is decoded.
bool BeginFrame(JxlDecoder* decoder, std::size_t fileBytes, PictureSink& sink, Frame& frame) {
  JxlBasicInfo info;
  if (JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS) return Failed(sink, kCorruptText);
  const bool swapped = info.orientation >= JXL_ORIENT_TRANSPOSE;
  frame.width = swapped ? info.ysize : info.xsize;
  frame.height = swapped ? info.xsize : info.ysize;
  if (!DeclaredSizeFits(sink, frame.width, frame.height, fileBytes,
                        LeastFileBytes(PixelCount(frame.width, frame.height), kBlockCodecPixelsPerByte)))
    return false;
  const bool alpha = info.alpha_bits > 0;
  const bool deep = info.bits_per_sample > 8;
  frame.layout = SampleLayout{alpha ? 4 : 3, deep ? 16 : 8};
  frame.format = JxlPixelFormat{static_cast<std::uint32_t>(frame.layout.channels),
                                deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  PictureHeader header;
  header.width = frame.width;
  header.height = frame.height;
  const std::int64_t pixels = std::int64_t{frame.width} * frame.height;
  // The frame libjxl decodes, in 32-bit floats a channel, and our samples.
  header.readerBytes = pixels * frame.layout.channels * (4 + (deep ? 2 : 1));
  return sink.Begin(header);
}

bool SetOutBuffer(JxlDecoder* decoder, PictureSink& sink, Frame& frame) {
  std::size_t size = 0;
  if (JxlDecoderImageOutBufferSize(decoder, &frame.format, &size) != JXL_DEC_SUCCESS) return Failed(sink, kCorruptText);
  frame.pixels.resize(size);
  if (JxlDecoderSetImageOutBuffer(decoder, &frame.format, frame.pixels.data(), size) != JXL_DEC_SUCCESS)
    return Failed(sink, kCorruptText);
  return true;
}

void SendFrame(const Frame& frame, PictureSink& sink) {
  const std::size_t pixelBytes = PixelBytes(frame.layout);
  const StoredPicture stored{frame.pixels.data(), frame.width, frame.height, frame.width * pixelBytes, pixelBytes};
  SendSampleRows(stored, 1, frame.layout, sink);  // libjxl turned it already
}

}  // namespace

bool DecodeJxl(PictureBytes bytes, PictureSink& sink) {
  const JxlSignature signature = JxlSignatureCheck(bytes.data(), bytes.size());
  if (signature != JXL_SIG_CODESTREAM && signature != JXL_SIG_CONTAINER) return Failed(sink, kNotJxlText);
  JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
  // A user waits for this one picture: every core may help.
  JxlThreadParallelRunnerPtr runner =
      JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
  if (!decoder || !runner) return Failed(sink, "The JPEG XL decoder could not be made");
  if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
    return Failed(sink, "The JPEG XL decoder could not be made");
  // The input stays open, so that a file that ends early asks for more
  // instead of failing like a corrupt one.
  Frame frame;
  for (;;) {
    switch (JxlDecoderProcessInput(decoder.get())) {
      case JXL_DEC_BASIC_INFO:
        if (!BeginFrame(decoder.get(), bytes.size(), sink, frame)) return false;
        break;
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
        // The user may have gone elsewhere before the frame is decoded.
        if (sink.Stopped()) return true;
        if (!SetOutBuffer(decoder.get(), sink, frame)) return false;
        break;
      case JXL_DEC_FULL_IMAGE:
        // The first frame is the picture; an animation's others are left.
        SendFrame(frame, sink);
        return true;
      case JXL_DEC_NEED_MORE_INPUT:
        return Failed(sink, kTruncatedText);
      case JXL_DEC_SUCCESS:
        return Failed(sink, kNoFrameText);
      case JXL_DEC_ERROR:
        return Failed(sink, kCorruptText);
      default:
        break;
    }
  }
}

// JPEG XL animations: the frames after the first, from libjxl, compared with
// the frames cjxl was given (losslessly, from a GIF of few colours); the
// first frame is the still decode; durations, loops (from libjxl's encoder,
// as cjxl writes none), a cut frame.
#include "readers/jxl_animation.h"

#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>

#include "readers/canvas_pixels.h"
#include "readers/jxl_reader.h"
#include "tests/support/frame_playing.h"
#include "tests/support/reference_tools.h"
#include "tests/support/test_env.h"

namespace {

using testing_support::Quoted;
using testing_support::RunTool;
using testing_support::TempHome;

constexpr std::uint32_t kWidth = 24;
constexpr std::uint32_t kHeight = 16;

struct Animation {
  std::vector<std::uint8_t> file;
  std::vector<std::vector<std::uint8_t>> frames;  // red, green, blue
};

// Three frames of 64 colours, the pattern rolled by a step a frame, lasting
// 5, 12 and 1 hundredths (cjxl plays a GIF for ever, whatever its loops).
Animation WriteAnimation(const TempHome& home) {
  const std::string pattern = home.Path("pattern.png").string();
  EXPECT_TRUE(testing_support::WritePng(testing_support::TestPattern(kWidth, kHeight, 3, 8), pattern));
  Animation animation;
  std::string inputs;
  const int delays[] = {5, 12, 1};
  for (int f = 0; f < 3; f++) {
    const std::string png = home.Path("f" + std::to_string(f) + ".png").string();
    EXPECT_TRUE(RunTool("convert " + Quoted(pattern) + " -roll +" + std::to_string(f * 3) + "+" + std::to_string(f) +
                        " -colors 64 +dither " + Quoted(png)));
    animation.frames.push_back(testing_support::ExpectedRgb(testing_support::ReadAs16BitRgba(png)));
    inputs += " -delay " + std::to_string(delays[f]) + " " + Quoted(png);
  }
  const std::string gif = home.Path("anim.gif").string();
  const std::string jxl = home.Path("anim.jxl").string();
  EXPECT_TRUE(RunTool("convert" + inputs + " " + Quoted(gif)));
  EXPECT_TRUE(RunTool("cjxl -d 0 " + Quoted(gif) + " " + Quoted(jxl)));
  animation.file = testing_support::ReadFileBytes(jxl);
  return animation;
}

TEST(JxlAnimation, FramesMatchTheSourceAndPlayInTurn) {
  TempHome home;
  const Animation animation = WriteAnimation(home);
  ASSERT_FALSE(animation.file.empty());
  ASSERT_NE(animation.frames[1], animation.frames[0]);
  testing_support::Playing playing;
  ASSERT_NO_FATAL_FAILURE(testing_support::StartPlaying(DecodeJxl, animation.file, playing));
  EXPECT_EQ(playing.canvas, animation.frames[0]);
  EXPECT_EQ(playing.source->DelayMilliseconds(), 50);
  // A hundredth plays as a tenth; the last frame is followed by the first.
  const int delays[] = {120, 100, 50, 120, 100, 50, 120};
  for (int shown = 1; shown < 8; shown++) {
    ASSERT_TRUE(playing.ShowNext()) << "frame " << shown;
    EXPECT_EQ(playing.canvas, animation.frames[static_cast<std::size_t>(shown % 3)]) << "frame " << shown;
    EXPECT_EQ(playing.source->DelayMilliseconds(), delays[shown - 1]) << "frame " << shown;
  }
  EXPECT_EQ(playing.source->Warning(), "");
}

// libjxl's encoder: two 8 x 8 frames, grey and white, of 3 and 40 ticks at
// 30 ticks a second, the animation played `loops` times.
std::vector<std::uint8_t> EncodeLooping(std::uint32_t loops) {
  JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = info.ysize = 8;
  info.bits_per_sample = 8;
  info.uses_original_profile = JXL_TRUE;
  info.have_animation = JXL_TRUE;
  info.animation = JxlAnimationHeader{30, 1, loops, JXL_FALSE};
  JxlColorEncoding srgb;
  JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  EXPECT_EQ(JxlEncoderSetBasicInfo(encoder.get(), &info), JXL_ENC_SUCCESS);
  EXPECT_EQ(JxlEncoderSetColorEncoding(encoder.get(), &srgb), JXL_ENC_SUCCESS);
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
  JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  for (const std::uint8_t value : {128, 255}) {
    JxlFrameHeader header;
    JxlEncoderInitFrameHeader(&header);
    header.duration = value == 128 ? 3 : 40;
    JxlEncoderSetFrameHeader(settings, &header);
    const std::vector<std::uint8_t> pixels(8 * 8 * 3, value);
    EXPECT_EQ(JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()), JXL_ENC_SUCCESS);
  }
  JxlEncoderCloseInput(encoder.get());
  std::vector<std::uint8_t> file(4096);
  std::uint8_t* next = file.data();
  std::size_t room = file.size();
  EXPECT_EQ(JxlEncoderProcessOutput(encoder.get(), &next, &room), JXL_ENC_SUCCESS);
  file.resize(file.size() - room);
  return file;
}

// The header's loop count is how many times the frames play; 0: for ever.
// A tick of a thirtieth plays 100 ms; 40 ticks, 1333.
TEST(JxlAnimation, PlaysAsManyTimesAsTheHeaderSays) {
  for (const std::uint32_t loops : {1U, 2U, 0U}) {
    SCOPED_TRACE(loops);
    const std::vector<std::uint8_t> file = EncodeLooping(loops);
    std::unique_ptr<FrameSource> source = OpenFrameSource(file);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->DelayMilliseconds(), 100);
    std::vector<std::uint8_t> canvas(8 * 8 * 3);
    TrueColorPixels rgb(false, 3);
    const FrameCanvas target{canvas.data(), 8 * 3, 3, 8, 8};
    int shown = 1;
    while (shown < 9 && source->ShowNext(target, rgb)) {
      EXPECT_EQ(canvas[0], shown % 2 == 0 ? 128 : 255) << "frame " << shown;
      EXPECT_EQ(source->DelayMilliseconds(), shown % 2 == 0 ? 100 : 1333) << "frame " << shown;
      shown++;
    }
    EXPECT_EQ(shown, loops == 0 ? 9 : static_cast<int>(2 * loops));
    EXPECT_EQ(source->Warning(), "");
  }
}

TEST(JxlAnimation, AStillJxlDoesNotAnimate) {
  TempHome home;
  const std::string png = home.Path("still.png").string();
  const std::string jxl = home.Path("still.jxl").string();
  ASSERT_TRUE(testing_support::WritePng(testing_support::TestPattern(8, 8, 3, 8), png));
  ASSERT_TRUE(RunTool("cjxl -d 0 " + Quoted(png) + " " + Quoted(jxl)));
  EXPECT_FALSE(OpenFrameSource(testing_support::ReadFileBytes(jxl)));
}

// A file cut inside its last frame ends the animation on the frame before,
// with the reader's text.
TEST(JxlAnimation, ACutFrameEndsOnTheLastGoodOne) {
  TempHome home;
  Animation animation = WriteAnimation(home);
  ASSERT_FALSE(animation.file.empty());
  animation.file.resize(animation.file.size() - 4);
  testing_support::Playing playing;
  ASSERT_NO_FATAL_FAILURE(testing_support::StartPlaying(DecodeJxl, animation.file, playing));
  ASSERT_TRUE(playing.ShowNext());
  EXPECT_FALSE(playing.ShowNext());
  EXPECT_EQ(playing.canvas, animation.frames[1]);
  EXPECT_EQ(playing.source->Warning(), "The JPEG XL file is truncated");
}

}  // namespace

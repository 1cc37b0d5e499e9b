// AVIF image sequences: the frames after the first, from libavif, compared
// with avifdec's decode of each frame index of a file avifenc writes; the
// first frame is the still decode; durations, endless play, and the source
// staying at one frame's buffers whatever the frame count.
#include "readers/avif_animation.h"

#include <gtest/gtest.h>

#include "readers/avif_reader.h"
#include "tests/support/frame_playing.h"
#include "tests/support/reference_tools.h"
#include "tests/support/test_env.h"

namespace {

using testing_support::Quoted;
using testing_support::RunTool;
using testing_support::TempHome;

constexpr std::uint32_t kWidth = 24;
constexpr std::uint32_t kHeight = 16;

// `count` lossless frames with alpha, the pattern rolled by a step a frame,
// each lasting the durations given in hundredths, in turn.
std::vector<std::uint8_t> WriteSequence(const TempHome& home, int count, const std::vector<int>& durations) {
  const std::string first = home.Path("f0.png").string();
  EXPECT_TRUE(testing_support::WritePng(testing_support::TestPattern(kWidth, kHeight, 4, 8), first));
  std::string inputs;
  for (int f = 0; f < count; f++) {
    const std::string png = home.Path("f" + std::to_string(f) + ".png").string();
    if (f > 0) {
      EXPECT_TRUE(RunTool("convert " + Quoted(first) + " -roll +" + std::to_string(f * 3) + "+" + std::to_string(f) +
                          " " + Quoted(png)));
    }
    inputs +=
        " --duration " + std::to_string(durations[static_cast<std::size_t>(f) % durations.size()]) + " " + Quoted(png);
  }
  const std::string avif = home.Path("anim.avif").string();
  EXPECT_TRUE(RunTool("avifenc -l --timescale 100" + inputs + " " + Quoted(avif)));
  return testing_support::ReadFileBytes(avif);
}

// avifdec's decode of frame `index`, over the checkerboard as the reader
// gives it.
std::vector<std::uint8_t> Reference(const TempHome& home, int index) {
  const std::string png = home.Path("reference.png").string();
  if (!RunTool("avifdec -d 8 --index " + std::to_string(index) + " " + Quoted(home.Path("anim.avif").string()) + " " +
               Quoted(png)))
    return {};
  return testing_support::ExpectedRgb(testing_support::ReadAs16BitRgba(png));
}

TEST(AvifAnimation, FramesMatchAvifdecAndPlayForEver) {
  TempHome home;
  const std::vector<std::uint8_t> file = WriteSequence(home, 3, {5, 12, 1});
  ASSERT_FALSE(file.empty());
  std::vector<std::vector<std::uint8_t>> reference;
  for (int f = 0; f < 3; f++) reference.push_back(Reference(home, f));
  ASSERT_NE(reference[1], reference[0]);

  testing_support::Playing playing;
  ASSERT_NO_FATAL_FAILURE(testing_support::StartPlaying(DecodeAvif, file, playing));
  EXPECT_EQ(playing.canvas, reference[0]);
  EXPECT_EQ(playing.source->DelayMilliseconds(), 50);
  // A hundredth plays as a tenth; the sequence starts again after its last.
  const int delays[] = {120, 100, 50, 120, 100, 50, 120};
  for (int shown = 1; shown < 8; shown++) {
    ASSERT_TRUE(playing.ShowNext()) << "frame " << shown;
    EXPECT_EQ(playing.canvas, reference[static_cast<std::size_t>(shown % 3)]) << "frame " << shown;
    EXPECT_EQ(playing.source->DelayMilliseconds(), delays[shown - 1]) << "frame " << shown;
  }
  EXPECT_EQ(playing.source->Warning(), "");
}

TEST(AvifAnimation, AStillAvifDoesNotAnimate) {
  TempHome home;
  const std::string png = home.Path("still.png").string();
  const std::string avif = home.Path("still.avif").string();
  ASSERT_TRUE(testing_support::WritePng(testing_support::TestPattern(8, 8, 3, 8), png));
  ASSERT_TRUE(RunTool("avifenc -l " + Quoted(png) + " " + Quoted(avif)));
  EXPECT_FALSE(OpenFrameSource(testing_support::ReadFileBytes(avif)));
  const std::uint8_t heif[] = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0};
  EXPECT_FALSE(OpenFrameSource(PictureBytes(heif, sizeof heif)));
}

// A frame that cannot be decoded ends the animation on the last good frame
// with libavif's text.
TEST(AvifAnimation, ASpoiltFrameEndsOnTheLastGoodOne) {
  TempHome home;
  std::vector<std::uint8_t> file = WriteSequence(home, 3, {10});
  ASSERT_FALSE(file.empty());
  const std::vector<std::uint8_t> second = Reference(home, 1);
  // The mdat box, last, ends with the last frame's bytes, whose size is
  // the last entry of the stsz box: their first bytes spoilt, the file
  // parses and that frame cannot be decoded.
  const std::string text(file.begin(), file.end());
  const std::size_t stsz = text.find("stsz");
  ASSERT_NE(stsz, std::string::npos);
  auto read32 = [&](std::size_t at) {
    return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | std::uint32_t{file[at + 2]} << 8 |
           file[at + 3];
  };
  const std::uint32_t count = read32(stsz + 12);
  ASSERT_EQ(count, 3U);
  const std::uint32_t lastSize = read32(stsz + 16 + 4 * (count - 1));
  ASSERT_LT(lastSize, file.size());
  std::fill(file.end() - lastSize, file.end() - lastSize + 8, 0xFF);
  testing_support::Playing playing;
  ASSERT_NO_FATAL_FAILURE(testing_support::StartPlaying(DecodeAvif, file, playing));
  ASSERT_TRUE(playing.ShowNext());
  EXPECT_FALSE(playing.ShowNext());
  EXPECT_EQ(playing.canvas, second);
  EXPECT_NE(playing.source->Warning(), "");
  EXPECT_FALSE(playing.ShowNext());
}

// 120 frames played through: the source's buffers stay those of one frame.
TEST(AvifAnimation, MemoryStaysWithinAFrameWhateverTheFrameCount) {
  TempHome home;
  const std::vector<std::uint8_t> file = WriteSequence(home, 120, {4});
  ASSERT_FALSE(file.empty());
  testing_support::Playing playing;
  ASSERT_NO_FATAL_FAILURE(testing_support::StartPlaying(DecodeAvif, file, playing));
  const std::int64_t frameStorage = std::int64_t{kWidth} * kHeight * 4;
  std::int64_t most = 0;
  for (int shown = 1; shown < 120; shown++) {
    ASSERT_TRUE(playing.ShowNext()) << "frame " << shown;
    most = std::max(most, playing.source->WorkingBytes());
  }
  // libavif's planes and our RGB pixels of the one frame, and a row.
  EXPECT_LE(most, 2 * frameStorage + kWidth * 3);
}

}  // namespace

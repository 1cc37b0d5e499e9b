// GIF animation: frames composed in order with positions, colour maps,
// transparency and the four disposals, compared pixel for pixel with PIL's
// frames; the first frame is the still decode; loop counts; a frame that
// fails; the working memory of a file of many frames.
#include "readers/gif_animation.h"

#include <gtest/gtest.h>

#include "readers/canvas_pixels.h"
#include "readers/gif_reader.h"
#include "tests/support/gif_writer.h"
#include "tests/support/memory_sink.h"
#include "tests/support/pil_frames.h"
#include "tests/support/test_env.h"

using namespace testing_support;

namespace {

PictureBytes BytesOf(const std::string& s) {
  return PictureBytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The still decode, red, green, blue: what the canvas holds at the start.
std::vector<std::uint8_t> StillFrame(const std::string& gif, std::uint32_t* width, std::uint32_t* height) {
  MemorySink sink;
  EXPECT_TRUE(DecodeGif(BytesOf(gif), sink)) << sink.error;
  *width = sink.width;
  *height = sink.height;
  return sink.pixels;
}

// Every frame as the animation shows it, the still first.
std::vector<std::vector<std::uint8_t>> OurFrames(const std::string& gif, std::size_t most, std::string* warning) {
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint8_t> canvas = StillFrame(gif, &w, &h);
  std::vector<std::vector<std::uint8_t>> frames{canvas};
  std::unique_ptr<FrameSource> source = OpenGifAnimation(BytesOf(gif));
  if (!source) return frames;
  TrueColorPixels rgb(false, 3);
  const FrameCanvas target{canvas.data(), std::ptrdiff_t{3} * w, 3, w, h};
  while (frames.size() < most && source->ShowNext(target, rgb)) frames.push_back(canvas);
  if (warning) *warning = source->Warning();
  return frames;
}

std::vector<GifColor> Palette(int n, unsigned seed) {
  std::vector<GifColor> map;
  for (int i = 0; i < n; i++) {
    const unsigned v = (static_cast<unsigned>(i) + 1) * 2654435761u ^ seed;
    map.push_back(
        {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16)});
  }
  return map;
}

std::vector<std::uint8_t> Pattern(int width, int height, int colors, int seed) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < v.size(); i++) v[i] = static_cast<std::uint8_t>((i * 7 + i / 5 + seed) % colors);
  return v;
}

GifFrameSpec Frame(int left, int top, int width, int height, int disposal, int transparent, int seed) {
  GifFrameSpec f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.values = Pattern(width, height, 16, seed);
  f.disposal = disposal;
  f.transparent = transparent;
  return f;
}

struct AnimationCase {
  const char* what;
  std::vector<GifFrameSpec> frames;
};

std::vector<AnimationCase> Cases() {
  GifFrameSpec local = Frame(3, 2, 6, 5, 1, -1, 9);
  local.localMap = Palette(16, 0x5A5A5A);
  GifFrameSpec interlaced = Frame(0, 1, 10, 9, 1, 4, 3);
  interlaced.interlaced = true;
  return {
      {"frames in order, each kept",
       {Frame(0, 0, 12, 10, 1, -1, 0), Frame(2, 3, 5, 4, 1, -1, 1), Frame(6, 1, 6, 6, 0, -1, 2)}},
      {"transparent pixels show the frame before",
       {Frame(0, 0, 12, 10, 1, -1, 0), Frame(0, 0, 12, 10, 1, 3, 1), Frame(1, 1, 8, 8, 1, 5, 2)}},
      {"restore to background, without and with a transparent index",
       {Frame(0, 0, 12, 10, 1, -1, 0), Frame(2, 2, 6, 6, 2, -1, 1), Frame(4, 3, 5, 5, 2, 7, 2),
        Frame(0, 0, 3, 3, 1, 2, 3)}},
      {"restore to previous",
       {Frame(0, 0, 12, 10, 1, -1, 0), Frame(1, 1, 7, 6, 3, -1, 1), Frame(5, 4, 7, 6, 3, 6, 2),
        Frame(0, 0, 4, 4, 1, -1, 3)}},
      {"a local colour map and an interlaced image", {Frame(0, 0, 12, 10, 1, -1, 0), local, interlaced}},
      {"the first image disposed of", {Frame(0, 0, 12, 10, 2, 1, 0), Frame(3, 3, 4, 4, 1, -1, 1)}},
  };
}

TEST(GifAnimation, FramesMatchPilPixelForPixel) {
  const std::string python = PilPython();
  if (python.empty()) GTEST_SKIP() << "no Python with PIL";
  TempHome home;
  for (const AnimationCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    const std::string gif = MakeAnimatedGif(12, 10, Palette(16, 0x123456), c.frames, 0, 11);
    const auto pil = PilFrames(python, home.WriteFile("anim.gif", gif), home.Root().string());
    const auto ours = OurFrames(gif, c.frames.size(), nullptr);
    ASSERT_EQ(pil.size(), c.frames.size());
    ASSERT_EQ(ours.size(), pil.size());
    for (std::size_t i = 0; i < ours.size(); i++) EXPECT_EQ(ours[i], pil[i]) << "frame " << i;
  }
}

// Canvas, its colours as the display shows them, and every frame after the
// first composed on top of it.
TEST(GifAnimation, FirstFrameIsTheStillAndLoopsStartFromIt) {
  // The first image has a transparent index: the still shows its colour,
  // and so does every round that starts again.
  const std::vector<GifFrameSpec> frames = {Frame(0, 0, 12, 10, 2, 3, 0), Frame(0, 0, 12, 10, 1, -1, 5)};
  struct {
    int loopCount;
    std::size_t framesShown;  // the still included
  } cases[] = {{-1, 2}, {1, 4}, {0, 9}};
  for (const auto& c : cases) {
    const std::string gif = MakeAnimatedGif(12, 10, Palette(16, 0x777), frames, c.loopCount);
    std::string warning;
    const auto ours = OurFrames(gif, 9, &warning);
    EXPECT_EQ(ours.size(), c.framesShown) << "loop count " << c.loopCount;
    EXPECT_EQ(warning, "");
    for (std::size_t i = 2; i < ours.size(); i += 2) EXPECT_EQ(ours[i], ours[0]) << "frame " << i;
    for (std::size_t i = 1; i < ours.size(); i += 2) EXPECT_NE(ours[i], ours[0]) << "frame " << i;
  }
}

TEST(GifAnimation, AFrameThatFailsEndsOnTheLastGoodOne) {
  const std::string good =
      MakeAnimatedGif(8, 8, Palette(16, 1), {Frame(0, 0, 8, 8, 1, -1, 0), Frame(0, 0, 8, 8, 1, -1, 1)}, 0);
  // The second image's data cut short: its codes run out.
  const std::string shortData = MakeAnimatedGif(
      8, 8, Palette(16, 1), {Frame(0, 0, 8, 8, 1, -1, 0), Frame(0, 0, 8, 8, 1, -1, 1), Frame(0, 0, 8, 8, 1, -1, 2)}, 0);
  struct {
    const char* what;
    std::string bytes;
    const char* warning;
  } cases[] = {
      {"the file ends inside the third image", shortData.substr(0, shortData.size() - 12),
       "Premature end of input file"},
      {"a bogus code size",
       [&] {
         std::string b = good;
         b[b.rfind("\x21\xF9\x04") + 8 + 10] = 15;
         return b;
       }(),
       "Bogus GIF codesize 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string warning;
    const auto ours = OurFrames(c.bytes, 10, &warning);
    ASSERT_GE(ours.size(), 1u);
    EXPECT_EQ(warning, c.warning);
    const auto full = OurFrames(shortData, ours.size(), nullptr);
    EXPECT_EQ(ours.back(), full[ours.size() - 1]);
  }
}

// Images wholly or partly off the picture are clipped to it; one wholly off
// it changes nothing, whatever its disposal.
TEST(GifAnimation, ImagesOffThePictureAreClipped) {
  const std::vector<GifFrameSpec> frames = {Frame(0, 0, 8, 6, 1, -1, 0), Frame(20, 2, 7, 5, 3, -1, 1),
                                            Frame(6, 4, 7, 5, 2, 2, 2), Frame(9, 0, 4, 4, 3, -1, 3)};
  const std::string gif = MakeAnimatedGif(8, 6, Palette(16, 4), frames, -1);
  std::string warning;
  const auto ours = OurFrames(gif, 10, &warning);
  ASSERT_EQ(ours.size(), 4u);
  EXPECT_EQ(warning, "");
  EXPECT_EQ(ours[1], ours[0]);
  EXPECT_NE(ours[2], ours[1]);
  // Only the 2 x 2 corner the third image covers changed.
  std::size_t changed = 0;
  for (std::size_t i = 0; i < ours[2].size(); i += 3)
    changed += ours[2][i] != ours[1][i] || ours[2][i + 1] != ours[1][i + 1];
  EXPECT_LE(changed, 4u);
}

TEST(GifAnimation, DelaysAndFilesThatDoNotAnimate) {
  EXPECT_EQ(GifDelayMilliseconds(0), 100);
  EXPECT_EQ(GifDelayMilliseconds(1), 100);
  EXPECT_EQ(GifDelayMilliseconds(2), 20);
  EXPECT_EQ(GifDelayMilliseconds(250), 2500);
  GifFrameSpec slow = Frame(0, 0, 4, 4, 1, -1, 1);
  slow.delay = 7;
  const std::string two = MakeAnimatedGif(4, 4, Palette(16, 2), {Frame(0, 0, 4, 4, 1, -1, 0), slow}, -1);
  std::unique_ptr<FrameSource> source = OpenGifAnimation(BytesOf(two));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->DelayMilliseconds(), 100);
  std::vector<std::uint8_t> canvas(4 * 4 * 3);
  TrueColorPixels rgb(false, 3);
  ASSERT_TRUE(source->ShowNext({canvas.data(), 12, 3, 4, 4}, rgb));
  EXPECT_EQ(source->DelayMilliseconds(), 70);
  // One image, or not a GIF at all.
  EXPECT_FALSE(OpenGifAnimation(BytesOf(MakeAnimatedGif(4, 4, Palette(16, 2), {Frame(0, 0, 4, 4, 1, -1, 0)}))));
  EXPECT_FALSE(OpenGifAnimation(BytesOf(std::string("GIF89a"))));
  EXPECT_FALSE(OpenFrameSource(BytesOf(std::string("\xFF\xD8\xFF\xE0 a JPEG"))));
}

// 500 frames of 120 x 90 played twice: the source holds a frame's working
// buffers and its tables, never more, whatever the count.
TEST(GifAnimation, MemoryStaysWithinAFrameWhateverTheFrameCount) {
  constexpr int kWidth = 120;
  constexpr int kHeight = 90;
  std::vector<GifFrameSpec> frames;
  for (int i = 0; i < 500; i++) frames.push_back(Frame(0, 0, kWidth, kHeight, i % 4, i % 3 == 0 ? 5 : -1, i));
  const std::string gif = MakeAnimatedGif(kWidth, kHeight, Palette(16, 3), frames, 1);
  std::uint32_t w = 0, h = 0;
  std::vector<std::uint8_t> canvas = StillFrame(gif, &w, &h);
  std::unique_ptr<FrameSource> source = OpenGifAnimation(BytesOf(gif));
  ASSERT_TRUE(source);
  TrueColorPixels rgb(false, 3);
  const std::int64_t frameStorage = std::int64_t{kWidth} * kHeight * 3;
  std::int64_t most = 0;
  int shown = 0;
  while (source->ShowNext({canvas.data(), kWidth * 3, 3, w, h}, rgb)) {
    most = std::max(most, source->WorkingBytes());
    shown++;
  }
  EXPECT_EQ(shown, 999);
  EXPECT_EQ(source->Warning(), "");
  // The index rows (a third of the storage) and the saved pixels (one
  // frame) beside the expander's tables.
  EXPECT_LE(most, frameStorage + frameStorage / 3 + 256 * 1024);
}

// On a palette display each frame's colours become the nearest entries of
// the first frame's palette.
TEST(GifAnimation, PaletteCanvasTakesNearestEntries) {
  NearestPalettePixels nearest({{0, 0, 0}, {255, 255, 255}, {250, 0, 0}});
  std::uint8_t red[256] = {}, green[256] = {}, blue[256] = {};
  red[1] = 255, green[1] = 250, blue[1] = 240;  // near white
  red[2] = 200, green[2] = 30, blue[2] = 20;    // near red
  red[3] = 40, green[3] = 40, blue[3] = 40;     // near black
  const std::uint8_t* map[3] = {red, green, blue};
  std::array<std::uint32_t, 256> pixels;
  nearest.MapColors(map, pixels);
  EXPECT_EQ(pixels[0], 0u);
  EXPECT_EQ(pixels[1], 1u);
  EXPECT_EQ(pixels[2], 2u);
  EXPECT_EQ(pixels[3], 0u);
}

}  // namespace

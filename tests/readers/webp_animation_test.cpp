// Animated WebP: the frames after the first, from libwebp's animation
// decoder, compared pixel for pixel with PIL's frames of a lossless file
// PIL writes; the first frame is the still decode; delays and loops.
#include "readers/webp_animation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "readers/canvas_pixels.h"
#include "readers/webp_reader.h"
#include "tests/support/memory_sink.h"
#include "tests/support/pil_frames.h"
#include "tests/support/test_env.h"

using namespace testing_support;

namespace {

// Opened as binary so that no byte is translated on the way. A file that cannot be opened gives an
// empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

PictureBytes BytesOf(const std::string& s) {
  return PictureBytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Three opaque frames of 24 x 16, lossless, with the durations given, and
// the loop count (0: for ever).
std::string WriteAnimation(const std::string& python, const TempHome& home, const char* durations, int loop) {
  const std::string path = home.Path("anim.webp").string();
  // The frame number shifts every channel, so no two frames look alike and a frame shown out of
  // turn is noticed. `durations` is pasted into a Python list and must hold one number for each of
  // the three frames.
  const std::string script =
      "import sys\nfrom PIL import Image\nframes = []\nfor f in range(3):\n"
      "    im = Image.new('RGB', (24, 16))\n"
      "    im.putdata([((x * 10 + f * 70) % 256, (y * 15 + f * 30) % 256, (x * y + f * 90) % 256)"
      " for y in range(16) for x in range(24)])\n    frames.append(im)\n"
      "frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], lossless=True, duration=[" +
      std::string(durations) + "], loop=" + std::to_string(loop) + ")\n";
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return the path.
  EXPECT_TRUE(RunPil(python, home.Root().string(), script, {path}));
  return path;
}

TEST(WebpAnimation, FramesMatchPilAndTheFirstIsTheStill) {
  const std::string python = PilPython();
  if (python.empty()) GTEST_SKIP() << "no Python with PIL";
  TempHome home;
  const std::string path = WriteAnimation(python, home, "50, 120, 5", 2);
  const std::string bytes = ReadAll(path);
  const auto pil = PilFrames(python, path, home.Root().string());
  ASSERT_EQ(pil.size(), 3u);

  MemorySink still;
  ASSERT_TRUE(DecodeWebp(BytesOf(bytes), still)) << still.error;
  EXPECT_EQ(still.pixels, pil[0]);
  // The source opens standing on the first frame, so its delay is that frame's 50 before anything
  // has been shown.
  std::unique_ptr<FrameSource> source = OpenFrameSource(BytesOf(bytes));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->DelayMilliseconds(), 50);
  // Starts as the still picture, as a viewer's canvas would, and each ShowNext then changes it in
  // place. Rows are 72 bytes, 24 pixels of 3.
  std::vector<std::uint8_t> canvas = still.pixels;
  TrueColorPixels rgb(false, 3);
  const FrameCanvas target{canvas.data(), 24 * 3, 3, 24, 16};
  // Two rounds: the loop count is how many times the frames play.
  const int delays[] = {120, 100, 50, 120, 100};
  // Two rounds of three frames are six showings, and the still was the first, so five calls
  // remain. At shown = 3 the index wraps to PIL's frame 0, with its delay of 50.
  for (int shown = 1; shown < 6; shown++) {
    ASSERT_TRUE(source->ShowNext(target, rgb)) << "frame " << shown;
    EXPECT_EQ(canvas, pil[static_cast<std::size_t>(shown % 3)]) << "frame " << shown;
    EXPECT_EQ(source->DelayMilliseconds(), delays[shown - 1]) << "frame " << shown;
  }
  // The sixth call finds both rounds played and returns false. The empty warning tells this normal
  // end from a decoding error.
  EXPECT_FALSE(source->ShowNext(target, rgb));
  EXPECT_EQ(source->Warning(), "");
}

TEST(WebpAnimation, AStillWebpDoesNotAnimate) {
  const std::string python = PilPython();
  if (python.empty()) GTEST_SKIP() << "no Python with PIL";
  TempHome home;
  const std::string path = home.Path("still.webp").string();
  ASSERT_TRUE(RunPil(python, home.Root().string(),
                     "import sys\nfrom PIL import Image\nImage.new('RGB', (8, 8), (9, 99, 199)).save(sys.argv[1], "
                     "lossless=True)\n",
                     {path}));
  EXPECT_FALSE(OpenFrameSource(BytesOf(ReadAll(path))));
  // The limit lies between these two: delays of 10 or less become 100, which is why the 5 in the
  // test above is expected as 100, and 11 is kept.
  EXPECT_EQ(WebpDelayMilliseconds(10), 100);
  EXPECT_EQ(WebpDelayMilliseconds(11), 11);
}

}  // namespace

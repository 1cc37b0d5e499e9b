// Animated PNG: the frames after the first, composed from the file's own
// chunks through libspng, compared pixel for pixel with PIL's frames of a
// file PIL writes (sub-rectangles, each disposal and blend, transparency);
// the first frame is the still decode; delays, plays, a spoilt frame.
#include "readers/apng_animation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "readers/png_reader.h"
#include "readers/sample_rows.h"
#include "tests/support/frame_playing.h"
#include "tests/support/pil_frames.h"
#include "tests/support/test_env.h"

using namespace testing_support;

namespace {

constexpr std::uint32_t kWidth = 24;
constexpr std::uint32_t kHeight = 16;

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

PictureBytes BytesOf(const std::string& s) {
  return PictureBytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Four frames: a pattern with a transparent band and a half-transparent
// corner, then a moving opaque block and holes, disposed none, background,
// previous and none, blended source, over, over and source, played twice.
// PIL stores each later frame as the rectangle that changed.
std::string WriteAnimation(const std::string& python, const TempHome& home) {
  const std::string path = home.Path("anim.png").string();
  const std::string script =
      "import sys\nfrom PIL import Image\nframes = []\nfor f in range(4):\n"
      "    im = Image.new('RGBA', (24, 16))\n"
      "    px = []\n"
      "    for y in range(16):\n"
      "        for x in range(24):\n"
      "            a = 0 if 10 <= x < 13 else (128 if f == 0 and x < 5 and y < 5 else 255)\n"
      "            if f > 0 and not (f * 4 <= x < f * 4 + 7 and 3 <= y < 11):\n"
      "                a = 0 if (x + y) % 5 == 0 else a\n"
      "            px.append(((x * 10 + f * 70) % 256, (y * 15 + f * 30) % 256, (x * y + f * 90) % 256, a))\n"
      "    im.putdata(px)\n    frames.append(im)\n"
      "frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=[50, 120, 5, 70],"
      " disposal=[0, 1, 2, 0], blend=[0, 1, 1, 0], loop=2)\n";
  EXPECT_TRUE(RunPil(python, home.Root().string(), script, {path}));
  return path;
}

// PIL's frames in red, green, blue, alpha, over the checkerboard as the
// still reader puts them.
std::vector<std::vector<std::uint8_t>> PilFramesOverChecker(const std::string& python, const std::string& path,
                                                            const TempHome& home) {
  const std::string out = home.Path("frames.rgba").string();
  const std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nout = open(sys.argv[2], 'wb')\n"
      "for n in range(im.n_frames):\n    im.seek(n)\n    out.write(im.convert('RGBA').tobytes())\n";
  if (!RunPil(python, home.Root().string(), script, {path, out})) return {};
  const std::string all = ReadAll(out);
  const std::size_t frameBytes = std::size_t{kWidth} * kHeight * 4;
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t at = 0; at + frameBytes <= all.size(); at += frameBytes) {
    std::vector<std::uint8_t> rgb(std::size_t{kWidth} * kHeight * 3);
    for (std::uint32_t y = 0; y < kHeight; y++)
      FormRgbRow(SampleLayout{4, 8}, reinterpret_cast<const std::uint8_t*>(all.data() + at) + y * kWidth * 4, kWidth, y,
                 rgb.data() + y * kWidth * 3);
    frames.push_back(std::move(rgb));
  }
  return frames;
}

TEST(ApngAnimation, FramesMatchPilAndTheFirstIsTheStill) {
  const std::string python = PilPython();
  if (python.empty()) GTEST_SKIP() << "no Python with PIL";
  TempHome home;
  const std::string path = WriteAnimation(python, home);
  const std::string bytes = ReadAll(path);
  const auto pil = PilFramesOverChecker(python, path, home);
  ASSERT_EQ(pil.size(), 4u);

  Playing playing;
  ASSERT_NO_FATAL_FAILURE(StartPlaying(DecodePng, BytesOf(bytes), playing));
  EXPECT_EQ(playing.canvas, pil[0]);
  EXPECT_EQ(playing.source->DelayMilliseconds(), 50);
  // Two plays; 5 ms plays as 100.
  const int delays[] = {120, 100, 70, 50, 120, 100, 70};
  for (int shown = 1; shown < 8; shown++) {
    ASSERT_TRUE(playing.ShowNext()) << "frame " << shown;
    EXPECT_EQ(playing.canvas, pil[static_cast<std::size_t>(shown % 4)]) << "frame " << shown;
    EXPECT_EQ(playing.source->DelayMilliseconds(), delays[shown - 1]) << "frame " << shown;
  }
  EXPECT_FALSE(playing.ShowNext());
  EXPECT_EQ(playing.source->Warning(), "");
}

// A still PNG does not animate; a frame whose data are spoilt ends the
// animation on the frame before, with the reader's text.
TEST(ApngAnimation, AStillDoesNotAnimateAndASpoiltFrameEndsIt) {
  const std::string python = PilPython();
  if (python.empty()) GTEST_SKIP() << "no Python with PIL";
  TempHome home;
  const std::string stillPath = home.Path("still.png").string();
  ASSERT_TRUE(RunPil(python, home.Root().string(),
                     "import sys\nfrom PIL import Image\nImage.new('RGB', (8, 8), (9, 99, 199)).save(sys.argv[1])\n",
                     {stillPath}));
  EXPECT_FALSE(OpenFrameSource(BytesOf(ReadAll(stillPath))));

  const std::string path = WriteAnimation(python, home);
  std::string bytes = ReadAll(path);
  const auto pil = PilFramesOverChecker(python, path, home);
  ASSERT_EQ(pil.size(), 4u);
  // The third frame's compressed data, past its fdAT's sequence number.
  std::size_t fdat = bytes.find("fdAT");
  fdat = bytes.find("fdAT", fdat + 4);
  ASSERT_NE(fdat, std::string::npos);
  for (std::size_t i = fdat + 8; i < fdat + 16; i++) bytes[i] = '\xFF';
  Playing playing;
  ASSERT_NO_FATAL_FAILURE(StartPlaying(DecodePng, BytesOf(bytes), playing));
  ASSERT_TRUE(playing.ShowNext());
  EXPECT_FALSE(playing.ShowNext());
  EXPECT_EQ(playing.canvas, pil[1]);
  EXPECT_EQ(playing.source->Warning(), "The animated PNG's frame is corrupt");
}

// A header far larger than the file could code is refused before anything
// is allocated for it (a fuzzer's finding: 24 x 989,855,760 pixels).
TEST(ApngAnimation, AHugeHeaderIsRefusedBeforeAnythingIsMade) {
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((data.size() >> shift) & 0xFF));
    return out + type + data + std::string(4, '\0');  // checksums are not read
  };
  const std::string ihdr("\0\0\0\x18\x3B\0\0\x10\x08\x06\0\0\0", 13);  // 24 x 0x3B000010, RGBA
  const std::string actl("\0\0\0\x03\0\0\0\0", 8);                     // 3 frames, for ever
  std::string fctl(26, '\0');
  fctl.replace(4, 8, std::string("\0\0\0\x18\x3B\0\0\x10", 8));
  const std::string file = std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + chunk("acTL", actl) +
                           chunk("fcTL", fctl) + chunk("IDAT", "x") + chunk("IEND", "");
  EXPECT_FALSE(OpenFrameSource(BytesOf(file)));
}

// A default image outside the animation is the still picture only: the
// frames after it loop without it.
TEST(ApngAnimation, ADefaultImageOutsideTheAnimationIsNotReplayed) {
  const std::string python = PilPython();
  if (python.empty()) GTEST_SKIP() << "no Python with PIL";
  TempHome home;
  const std::string path = home.Path("default.png").string();
  ASSERT_TRUE(RunPil(python, home.Root().string(),
                     "import sys\nfrom PIL import Image\n"
                     "fr = [Image.new('RGB', (8, 8), c) for c in ((255, 0, 0), (0, 0, 255), (0, 255, 0))]\n"
                     "fr[0].save(sys.argv[1], save_all=True, append_images=fr[1:], default_image=True,"
                     " duration=[50, 120], loop=0)\n",
                     {path}));
  const std::string bytes = ReadAll(path);
  Playing playing;
  ASSERT_NO_FATAL_FAILURE(StartPlaying(DecodePng, BytesOf(bytes), playing));
  EXPECT_EQ(playing.canvas[0], 255);
  for (int shown = 1; shown < 6; shown++) {
    ASSERT_TRUE(playing.ShowNext()) << "frame " << shown;
    const bool blue = shown % 2 == 1;
    EXPECT_EQ(playing.canvas[1], blue ? 0 : 255) << "frame " << shown;
    EXPECT_EQ(playing.canvas[2], blue ? 255 : 0) << "frame " << shown;
    EXPECT_EQ(playing.source->DelayMilliseconds(), blue ? 50 : 120) << "frame " << shown;
  }
}

// 300 frames played through: the source holds the canvas, one frame and its
// saved area, and one frame's compressed bytes, whatever the count.
TEST(ApngAnimation, MemoryStaysWithinAFrameWhateverTheFrameCount) {
  const std::string python = PilPython();
  if (python.empty()) GTEST_SKIP() << "no Python with PIL";
  TempHome home;
  const std::string path = home.Path("many.png").string();
  ASSERT_TRUE(RunPil(python, home.Root().string(),
                     "import sys\nfrom PIL import Image\n"
                     "fr = [Image.new('RGBA', (24, 16), (f % 256, 255 - f % 256, 7, 255)) for f in range(300)]\n"
                     "fr[0].save(sys.argv[1], save_all=True, append_images=fr[1:], disposal=2, loop=1)\n",
                     {path}));
  const std::string bytes = ReadAll(path);
  Playing playing;
  ASSERT_NO_FATAL_FAILURE(StartPlaying(DecodePng, BytesOf(bytes), playing));
  std::int64_t most = 0;
  int shown = 0;
  while (playing.ShowNext()) {
    most = std::max(most, playing.source->WorkingBytes());
    shown++;
  }
  EXPECT_EQ(shown, 299);
  EXPECT_EQ(playing.source->Warning(), "");
  const std::int64_t frame = std::int64_t{kWidth} * kHeight * 4;
  EXPECT_LE(most, 3 * frame + 1024);
}

}  // namespace

// The AVIF core against avifdec on files avifenc writes: exact samples,
// deep ones rounded to 8 bits, alpha over the checkerboard, the irot and
// imir boxes applied, an image sequence's first frame, and bad files failing.
#include "readers/avif_reader.h"

#include <gtest/gtest.h>

#include "tests/support/bad_files.h"
#include "tests/support/memory_sink.h"
#include "tests/support/reference_tools.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_round_trip.h"

namespace {

using testing_support::MemorySink;
using testing_support::Samples;

// The callers assert that the result is not empty before they decode it, so an encoder that gave
// nothing stops the test there and does not look like a decoder fault.
std::vector<std::uint8_t> Encode(const testing_support::TempHome& home, const Samples& source,
                                 const std::string& options) {
  return testing_support::EncodeWithTool(home, source, "encoded.avif",
                                         [&](const std::string& png, const std::string& avif) {
                                           // The options go in unquoted so that one string can
                                           // carry several switches, or none; the paths are in
                                           // single quotes so that a space in them does not split
                                           // the argument.
                                           return "avifenc " + options + " '" + png + "' '" + avif + "'";
                                         });
}

// avifdec's own decode of the file, as the core must give it: in 8 bits for
// an 8-bit file, in 16 for a deeper one.
std::vector<std::uint8_t> Reference(const testing_support::TempHome& home, const std::vector<std::uint8_t>& file,
                                    int bits) {
  const auto decoded = testing_support::DecodeWithTool(
      home, file, "reference.avif", [&](const std::string& avif, const std::string& png) {
        // 10-bit and 12-bit files both ask for a 16-bit PNG, so avifdec does not bring them down
        // to 8 bits itself; ExpectedRgb makes the bytes to compare.
        return "avifdec -d " + std::string(bits > 8 ? "16" : "8") + " '" + avif + "' '" + png + "'";
      });
  return testing_support::ExpectedRgb(decoded);
}

// The 37x23 size is odd both ways, so subsampled colour planes end in a half-used sample: at 4:2:0
// they are 19x12, the last column and row serving one picture column and row.
TEST(AvifReader, DecodesAsAvifdecDoes) {
  testing_support::TempHome home;
  struct Case {
    const char* what;
    int channels, bits;
    const char* options;
  } cases[] = {
      {"8-bit lossless", 3, 8, "-l"},
      {"8-bit 4:2:0 with alpha", 4, 8, "-d 8 -y 420 --min 20 --max 30"},
      {"10-bit 4:4:4", 3, 10, "-d 10 -y 444 --min 10 --max 20"},
      {"12-bit 4:2:2 with alpha", 4, 12, "-d 12 -y 422 --min 10 --max 20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = Encode(home, testing_support::TestPattern(37, 23, c.channels, c.bits), c.options);
    ASSERT_FALSE(file.empty());
    MemorySink sink;
    ASSERT_TRUE(DecodeAvif(file, sink)) << sink.error;
    EXPECT_EQ(sink.width, 37U);
    EXPECT_EQ(sink.height, 23U);
    EXPECT_FALSE(sink.indexed);
    std::string where;
    // Even the lossy cases must match with no differing sample: both sides decode the same encoded
    // file, so what the encoder lost is lost in both.
    EXPECT_EQ(testing_support::CountDifferences(sink.pixels, Reference(home, file, c.bits), 0, where), 0U) << where;
  }
}

// Six colours a, b, c over d, e, f, coded losslessly, then shown as the
// boxes say: irot turns anticlockwise, imir 0 exchanges top and bottom, 1
// left and right, after the turn.
TEST(AvifReader, TurnsAndMirrorsAsTheBoxesSay) {
  testing_support::TempHome home;
  const std::uint16_t colours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                       {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  Samples source{3, 2, 3, 8, {}};
  for (const auto& colour : colours) source.values.insert(source.values.end(), colour, colour + 3);
  // With "--irot 1 --imir 0", abc over def first turns anticlockwise, its right column becoming
  // the top row: cf, be, ad. Exchanging top and bottom then gives ad, be, cf, the "adbecf" of the
  // last case. Doing the mirror first would give another picture, so that case pins the order.
  struct Case {
    const char* options;
    std::uint32_t width, height;
    const char* shown;  // the letters, upright, row by row
  } cases[] = {
      {"", 3, 2, "abcdef"},
      {"--irot 1", 2, 3, "cfbead"},
      {"--irot 2", 3, 2, "fedcba"},
      {"--irot 3", 2, 3, "daebfc"},
      {"--imir 0", 3, 2, "defabc"},
      {"--imir 1", 3, 2, "cbafed"},
      {"--irot 1 --imir 0", 2, 3, "adbecf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const auto file = Encode(home, source, std::string("-l ") + c.options);
    ASSERT_FALSE(file.empty());
    MemorySink sink;
    ASSERT_TRUE(DecodeAvif(file, sink)) << sink.error;
    // The size is asserted, not just expected, because the loop below reads pixels by this width
    // and height.
    ASSERT_EQ(sink.width, c.width);
    ASSERT_EQ(sink.height, c.height);
    for (std::uint32_t i = 0; i < c.width * c.height; ++i) {
      // A letter is turned back into its place in colours, 'a' being 0 and 'f' 5.
      const auto& colour = colours[c.shown[i] - 'a'];
      EXPECT_EQ(sink.RgbAt(i % c.width, i / c.width),
                (std::uint32_t{colour[0]} << 16) | (std::uint32_t{colour[1]} << 8) | colour[2])
          << "pixel " << i;
    }
  }
}

TEST(AvifReader, ShowsTheFirstFrameOfASequence) {
  testing_support::TempHome home;
  const Samples first = testing_support::TestPattern(16, 8, 3, 8);
  Samples second = first;
  // 255 - v never equals v for a whole number, so the two frames differ in every sample and the
  // second cannot pass for the first.
  for (auto& v : second.values) v = static_cast<std::uint16_t>(255 - v);
  const std::string a = home.Path("a.png").string(), b = home.Path("b.png").string();
  const std::string avif = home.Path("sequence.avif").string();
  ASSERT_TRUE(testing_support::WritePng(first, a) && testing_support::WritePng(second, b));
  ASSERT_TRUE(testing_support::RunTool("avifenc -l '" + a + "' '" + b + "' '" + avif + "'"));
  MemorySink sink;
  ASSERT_TRUE(DecodeAvif(testing_support::ReadFileBytes(avif), sink)) << sink.error;
  // Without loss and without alpha the source samples themselves are the expected pixels, so no
  // avifdec run is needed; they are only narrowed from 16-bit values to bytes.
  const std::vector<std::uint8_t> expected(first.values.begin(), first.values.end());
  EXPECT_EQ(sink.pixels, expected);
}

TEST(AvifReader, BadFilesFailWithTheirText) {
  testing_support::TempHome home;
  const auto file = Encode(home, testing_support::TestPattern(64, 48, 3, 8), "-d 8 --min 30 --max 40");
  ASSERT_FALSE(file.empty());
  auto huge = file;
  // Only the declared size changes; the coded data stay those of 64x48. At three bytes a pixel
  // 16000x16000 needs 768,000,000 bytes, still below the 1 << 30 given in its row, so the expected
  // text is the reader's refusal by size and not "storage refused".
  ASSERT_TRUE(testing_support::PatchIspe(huge, 16000, 16000));
  const std::vector<testing_support::BadFile> files = {
      {"empty", {}, 1 << 30, "ftyp"},
      {"garbage", std::vector<std::uint8_t>(300, 0x5A), 1 << 30, "BMFF parsing failed"},
      {"header only", std::vector<std::uint8_t>(file.begin(), file.begin() + 40), 1 << 30, "Truncated"},
      {"data cut short", std::vector<std::uint8_t>(file.begin(), file.end() - 30), 1 << 30, ""},
      {"a huge size in a small file", huge, 1 << 30, "Not enough memory for a picture of 16000x16000 pixels"},
      {"more than the storage", file, 1000, "storage refused"},
  };
  testing_support::ExpectEachFails(DecodeAvif, files);
}

}  // namespace

// The HEIF core against heif-convert on files heif-enc writes: the same
// samples, deep ones rounded to 8 bits, alpha over the checkerboard, and bad
// files failing with libheif's text.
#include "readers/heif_reader.h"

#include <gtest/gtest.h>

#include "tests/support/bad_files.h"
#include "tests/support/memory_sink.h"
#include "tests/support/reference_tools.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_round_trip.h"

namespace {

using testing_support::MemorySink;
using testing_support::Samples;

std::vector<std::uint8_t> Encode(const testing_support::TempHome& home, const Samples& source,
                                 const std::string& options) {
  return testing_support::EncodeWithTool(home, source, "encoded.heic",
                                         [&](const std::string& png, const std::string& heic) {
                                           return "heif-enc " + options + " -o '" + heic + "' '" + png + "'";
                                         });
}

// heif-convert's own decode of the file: a deep one's samples shifted to the
// top of 16 bits.
std::vector<std::uint8_t> Reference(const testing_support::TempHome& home, const std::vector<std::uint8_t>& file,
                                    int bits) {
  const auto decoded = testing_support::DecodeWithTool(
      home, file, "reference.heic",
      [](const std::string& heic, const std::string& png) { return "heif-convert '" + heic + "' '" + png + "'"; });
  return testing_support::ExpectedRgb(decoded, bits > 8 ? bits : 16);
}

TEST(HeifReader, DecodesAsHeifConvertDoes) {
  testing_support::TempHome home;
  struct Case {
    const char* what;
    int channels, bits;  // bits of the file; its source has 16 when deeper than 8
    const char* options;
  } cases[] = {
      {"8-bit", 3, 8, "-q 80"},
      {"8-bit lossless", 3, 8, "-L -p chroma=444"},
      {"8-bit with alpha", 4, 8, "-q 80"},
      {"10-bit", 3, 10, "-b 10 -q 80"},
      {"12-bit with alpha", 4, 12, "-b 12 -q 80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = Encode(home, testing_support::TestPattern(37, 23, c.channels, c.bits > 8 ? 16 : 8), c.options);
    ASSERT_FALSE(file.empty());
    MemorySink sink;
    ASSERT_TRUE(DecodeHeif(file, sink)) << sink.error;
    EXPECT_EQ(sink.width, 37U);
    EXPECT_EQ(sink.height, 23U);
    std::string where;
    EXPECT_EQ(testing_support::CountDifferences(sink.pixels, Reference(home, file, c.bits), 0, where), 0U) << where;
  }
}

TEST(HeifReader, BadFilesFailWithTheirText) {
  testing_support::TempHome home;
  // 64 pixels a side: no crop box, the ispe box is the size.
  const auto file = Encode(home, testing_support::TestPattern(64, 64, 3, 8), "-q 50");
  ASSERT_FALSE(file.empty());
  auto huge = file;
  ASSERT_TRUE(testing_support::PatchIspe(huge, 16000, 16000));
  auto beyond = file;
  ASSERT_TRUE(testing_support::PatchIspe(beyond, 100000, 100000));
  const std::vector<testing_support::BadFile> files = {
      {"empty", {}, 1 << 30, ""},
      {"garbage", std::vector<std::uint8_t>(300, 0x5A), 1 << 30, ""},
      {"header only", std::vector<std::uint8_t>(file.begin(), file.begin() + 40), 1 << 30, ""},
      {"data cut short", std::vector<std::uint8_t>(file.begin(), file.end() - 200), 1 << 30, ""},
      {"a huge size in a small file", huge, 1 << 30, "Not enough memory for a picture of 16000x16000 pixels"},
      {"past libheif's own bound", beyond, 1 << 30, "Security limit exceeded"},
      {"more than the storage", file, 1000, "storage refused"},
  };
  testing_support::ExpectEachFails(DecodeHeif, files);
}

}  // namespace

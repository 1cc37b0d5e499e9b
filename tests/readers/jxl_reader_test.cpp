// The JPEG XL core against djxl on files cjxl writes: the same samples,
// deep ones rounded to 8 bits, grey as grey, alpha over the checkerboard,
// and bad files failing.
#include "readers/jxl_reader.h"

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
                                 const std::string& convert, const std::string& options) {
  return testing_support::EncodeWithTool(
      home, source, "encoded.jxl", [&](const std::string& png, const std::string& jxl) {
        const std::string first = convert.empty() ? "" : "convert '" + png + "' " + convert + " '" + png + "' && ";
        return first + "cjxl " + options + " '" + png + "' '" + jxl + "'";
      });
}

std::vector<std::uint8_t> Reference(const testing_support::TempHome& home, const std::vector<std::uint8_t>& file) {
  return testing_support::ExpectedRgb(testing_support::DecodeWithTool(
      home, file, "reference.jxl",
      [](const std::string& jxl, const std::string& png) { return "djxl '" + jxl + "' '" + png + "'"; }));
}

TEST(JxlReader, DecodesAsDjxlDoes) {
  testing_support::TempHome home;
  struct Case {
    const char* what;
    int channels, bits;
    const char* convert;  // what ImageMagick makes of the source first
    const char* options;
  } cases[] = {
      {"8-bit lossless", 3, 8, "", "-d 0"},
      {"8-bit lossy with alpha", 4, 8, "", "-d 1.5"},
      {"16-bit lossless", 3, 16, "", "-d 0"},
      {"16-bit lossy", 3, 16, "", "-d 1"},
      {"grey", 3, 8, "-colorspace gray -type grayscale", "-d 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = Encode(home, testing_support::TestPattern(37, 23, c.channels, c.bits), c.convert, c.options);
    ASSERT_FALSE(file.empty());
    MemorySink sink;
    ASSERT_TRUE(DecodeJxl(file, sink)) << sink.error;
    EXPECT_EQ(sink.width, 37U);
    EXPECT_EQ(sink.height, 23U);
    std::string where;
    EXPECT_EQ(testing_support::CountDifferences(sink.pixels, Reference(home, file), 0, where), 0U) << where;
  }
}

// A bare codestream's signature and size header, LSB first: a size of
// side x side (at most 2^18), then the default image metadata.
std::vector<std::uint8_t> CodestreamClaiming(std::uint32_t side) {
  std::vector<std::uint8_t> bytes = {0xFF, 0x0A};
  std::uint64_t bits = 0;
  int count = 0;
  const auto put = [&](std::uint64_t value, int width) {
    bits |= value << count;
    count += width;
  };
  put(0, 1);          // not a multiple of 8 below 256
  put(2, 2);          // the height in 18 bits
  put(side - 1, 18);  // height - 1
  put(1, 3);          // width : height is 1 : 1
  put(1, 1);          // all metadata default
  for (int i = 0; i < count; i += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> i));
  bytes.resize(bytes.size() + 8, 0);
  return bytes;
}

TEST(JxlReader, BadFilesFailWithTheirText) {
  testing_support::TempHome home;
  const auto file = Encode(home, testing_support::TestPattern(64, 48, 3, 8), "", "-d 2");
  ASSERT_FALSE(file.empty());
  const std::vector<testing_support::BadFile> files = {
      {"empty", {}, 1 << 30, "Not a JPEG XL file"},
      {"garbage", std::vector<std::uint8_t>(300, 0x5A), 1 << 30, "Not a JPEG XL file"},
      {"header only", std::vector<std::uint8_t>(file.begin(), file.begin() + 12), 1 << 30, "truncated"},
      {"data cut short", std::vector<std::uint8_t>(file.begin(), file.end() - 30), 1 << 30, "truncated"},
      {"a huge size in a small file", CodestreamClaiming(40000), 1 << 30,
       "Not enough memory for a picture of 40000x40000 pixels"},
      {"more than the storage", file, 1000, "storage refused"},
  };
  testing_support::ExpectEachFails(DecodeJxl, files);
}

}  // namespace

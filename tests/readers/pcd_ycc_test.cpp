// The Photo CD colour tables and the conversion to RGB: the published
// constants, the highlight curve and the limits of its index.
#include "readers/pcd_ycc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/kernel.h"
#include "readers/loaders.h"
#include "readers/pcd_convert.h"
#include "readers/pcd_decoder.h"
#include "tests/support/pcd_writer.h"

namespace {

// A one-row image of YCC samples, converted as stored.
std::vector<std::uint8_t> Convert(const std::vector<testing_support::Ycc>& samples) {
  // The samples are laid out as three consecutive planes, not as triples. With two samples, bytes
  // 0-1 hold y, bytes 2-3 hold c1 and bytes 4-5 hold c2.
  PhotoCdImage image;
  const int n = static_cast<int>(samples.size());
  image.width = n;
  image.height = 1;
  image.pixels = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, 3 * samples.size()));
  for (int i = 0; i < n; ++i) {
    image.pixels[i] = static_cast<BYTE>(samples[i].y);
    image.pixels[n + i] = static_cast<BYTE>(samples[i].c1);
    image.pixels[2 * n + i] = static_cast<BYTE>(samples[i].c2);
  }
  EXPECT_TRUE(ConvertPhotoCdToRgb(image, 0));
  // After the conversion the same buffer holds interleaved red, green and blue, so the copied
  // range is again three bytes per sample.
  return {image.pixels, image.pixels + 3 * samples.size()};
}

TEST(PcdYcc, WhiteAndBlackThroughTheHighlightCurve) {
  // 156 and 137 are the entries at which the c1 and c2 tables are zero, so both pixels are grey
  // and only y decides the result.
  EXPECT_EQ(Convert({{255, 156, 137}, {0, 156, 137}}), (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0}));
}

TEST(PcdYcc, HighlightCurveAndTheLimitsOfItsIndex) {
  BuildYccTables();
  const YccTables& t = GetYccTables();
  // The pairs straddle steps of the curve: 237 and 238 both give 237, which is where it starts to
  // flatten. Values beyond -256 and 511 must behave like the nearest end.
  struct Case {
    int index, value;
  } cases[] = {{-100000, 0}, {-257, 0},  {-256, 0},  {-1, 0},    {0, 0},     {100, 100}, {236, 236}, {237, 237},
               {238, 237},   {239, 238}, {250, 244}, {273, 251}, {274, 251}, {280, 251}, {281, 252}, {290, 252},
               {291, 253},   {306, 253}, {307, 254}, {330, 254}, {331, 255}, {511, 255}, {512, 255}, {100000, 255}};
  for (const Case& c : cases) EXPECT_EQ(HighlightCurve(t, c.index), c.value) << c.index;
  // The curve never falls.
  for (int i = -256; i < 511; ++i) EXPECT_LE(HighlightCurve(t, i), HighlightCurve(t, i + 1)) << i;
}

TEST(PcdYcc, TablesHoldThePublishedFixedPointValues) {
  const YccTables& t = GetYccTables();
  EXPECT_EQ(t.luma[1], 89024);
  EXPECT_EQ(t.luma[255], 89024 * 255);
  EXPECT_EQ(t.c1Blue[156], 0);
  EXPECT_EQ(t.c1Blue[0], -145352 * 156);
  EXPECT_EQ(t.c2Red[137], 0);
  EXPECT_EQ(t.c2Red[255], 119374 * 118);
  // x -0.194 and x -0.509, truncated toward zero on either side of zero.
  EXPECT_EQ(t.c1Green[157], -28198);  // 145352 x -0.194 = -28198.288
  // Flooring would also give 28198 here but -28199 at 157, so only the two entries together prove
  // truncation.
  EXPECT_EQ(t.c1Green[155], 28198);
  EXPECT_EQ(t.c2Green[138], -60761);  // 119374 x -0.509 = -60761.366
  EXPECT_EQ(t.c2Green[136], 60761);
  EXPECT_EQ(t.clamp[0], 0);  // index -256
  // Slot = index + 256, so the 768 slots cover -256 to 511 and index 17 sits in slot 273.
  EXPECT_EQ(t.clamp[256 + 255], 255);
  EXPECT_EQ(t.clamp[767], 255);  // index 511
  EXPECT_EQ(t.clamp[256 + 17], 17);
}

TEST(PcdYcc, EverySampleConvertsByTheConstants) {
  // Includes sums far outside -256..511 (full luma with extreme chroma).
  std::vector<testing_support::Ycc> samples;
  for (int y = 0; y < 256; y += 5) {
    for (int c1 = 0; c1 < 256; c1 += 3) {
      for (int c2 = 0; c2 < 256; c2 += 7) samples.push_back({y, c1, c2});
    }
  }
  // c2 moves in steps of 7 and stops at 252, so the loops never reach this corner.
  samples.push_back({255, 255, 255});
  samples.push_back({0, 0, 0});
  const std::vector<std::uint8_t> rgb = Convert(samples);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::uint8_t expected[3];
    testing_support::PcdYccToRgb(samples[i].y, samples[i].c1, samples[i].c2, expected);
    // Stopping at the first mismatch keeps one wrong constant from printing a message for a large
    // part of the 165466 samples.
    ASSERT_EQ(std::memcmp(&rgb[3 * i], expected, 3), 0) << samples[i].y << " " << samples[i].c1 << " " << samples[i].c2;
  }
}

}  // namespace

// LoadPcd end to end on each kind of display: the picture's size, its rows
// in the device bitmap or as indices with the picture's own colour map, and
// the failure texts the load thread shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "readers/loaders.h"
#include "tests/readers/row_reader_harness.h"
#include "tests/support/pcd_writer.h"
#include "tests/support/test_env.h"

namespace {

using namespace testing_support;

Ycc Scene(double u, double v) {
  return {static_cast<int>(20 + 170 * u * (1 - v) + 30 * v), static_cast<int>(90 + 120 * v),
          static_cast<int>(200 - 110 * u)};
}

const PcdLayeredPack& Layered() {
  static const PcdLayeredPack pack = MakeLayeredPcd(Scene, 1);
  return pack;
}

class PcdLoader : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) { return m_home.WriteFile(name, bytes); }
  TempHome m_home;
};

// Largest per-channel difference between two top-first RGB pictures.
int LargestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int largest = a.size() == b.size() ? 0 : 256;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

TEST_F(PcdLoader, TrueColourDisplaysGetTheRgbPicture) {
  const std::string path = Write("Scene.PCD", WritePcd(Layered().pack));
  struct Case {
    DisplayModel model;
    int level;
    int tolerance;  // the display's own precision
  } cases[] = {
      {DisplayModel::Rgb24(1024, 768), 2, 0}, {DisplayModel::Rgb32(1280, 1024), 2, 0},
      {DisplayModel::Rgb32(640, 480), 1, 0},  {DisplayModel::Rgb24(1600, 1200), 3, 0},
      {DisplayModel::Rgb16(1024, 768), 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model.bitsPerPixel);
    SCOPED_TRACE(c.model.screenWidth);
    const DecodedPicture p = DecodePicture(LoadPcd, path, c.model);
    ASSERT_TRUE(p.ok) << p.message;
    const PcdFullPlanes& expected = Layered().expected[c.level];
    EXPECT_EQ(p.width, expected.width);
    EXPECT_EQ(p.height, expected.height);
    EXPECT_TRUE(p.hasPixels);
    EXPECT_FALSE(p.palette);
    EXPECT_TRUE(p.bitsNull);
    EXPECT_LE(LargestDifference(p.rgb, PcdExpectedRgb(expected, 0)), c.tolerance);
  }
}

TEST_F(PcdLoader, PortraitPictureIsDeliveredUpright) {
  PcdPack pack = Layered().pack;
  pack.orientationByte = 1;
  const DecodedPicture p =
      DecodePicture(LoadPcd, Write("portrait.pcd", WritePcd(pack)), DisplayModel::Rgb24(1280, 1024));
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.width, 512);
  EXPECT_EQ(p.height, 768);
  EXPECT_EQ(LargestDifference(p.rgb, PcdExpectedRgb(Layered().expected[2], 1)), 0);
}

TEST_F(PcdLoader, TwoHundredFiftySixColourDisplaysGetIndicesAndTheirOwnMap) {
  const std::string path = Write("scene.pcd", WritePcd(Layered().pack));
  struct Case {
    DisplayModel model;
    bool palette;
  } cases[] = {
      {DisplayModel::Palette8(1024, 768), true},
      // Only the colour count decides: 8 bits without a settable palette
      // still get indices, but no logical palette.
      {DisplayModel{8, false, 1024, 768}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.palette);
    const DecodedPicture p = DecodePicture(LoadPcd, path, c.model);
    ASSERT_TRUE(p.ok) << p.message;
    EXPECT_EQ(p.width, 768);
    EXPECT_EQ(p.height, 512);
    EXPECT_EQ(p.palette, c.palette);
    ASSERT_FALSE(p.bitsNull);
    EXPECT_EQ(p.stride, 768);
    EXPECT_EQ(p.rowsDone, 512);
    // Through the header's colour table the picture stays close to its RGB
    // decode (a smooth scene in 256 boxes of the 5-bit cube).
    const std::vector<std::uint8_t> rgb = PcdExpectedRgb(Layered().expected[2], 0);
    long long total = 0;
    for (std::size_t i = 0; i < rgb.size(); ++i) total += std::abs(p.rgb[i] - rgb[i]);
    EXPECT_LT(total / static_cast<long long>(rgb.size()), 6);
  }
}

TEST_F(PcdLoader, FailuresLeaveTheirTextAndNoPixels) {
  const std::string good = WritePcd(Layered().pack);
  std::string noSignature = good;
  noSignature[2048] = 'p';
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty.pcd", "", "Invalid format for PCD file."},
      {"nosig.pcd", noSignature, "Invalid format for PCD file."},
      {"text.pcd", "this is not a picture", "Invalid format for PCD file."},
      {"cut.pcd", good.substr(0, kPcdBaseOffset + 4096), "PCD Loader Error #3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const DisplayModel& model : {DisplayModel::Rgb24(1024, 768), DisplayModel::Palette8(1024, 768)}) {
      const DecodedPicture p = DecodePicture(LoadPcd, Write(c.name, c.bytes), model);
      EXPECT_FALSE(p.ok);
      EXPECT_EQ(p.message, c.message);
      EXPECT_FALSE(p.hasPixels);
      EXPECT_TRUE(p.headerNull);
      EXPECT_TRUE(p.bitsNull);
    }
  }
}

TEST_F(PcdLoader, CorruptFourBaseCodeStillLoads) {
  PcdPack pack = Layered().pack;
  // Row 200 breaks off after 700 codes with a code that is not in the table.
  pack.fourBase->rows[200].values.resize(700);
  pack.fourBase->rows[200].trailingBits = "1111";  // no code starts with 1
  const DecodedPicture p =
      DecodePicture(LoadPcd, Write("corrupt.pcd", WritePcd(pack)), DisplayModel::Rgb32(1600, 1200));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.width, 1536);
  EXPECT_EQ(p.height, 1024);
  // Rows 0..199 and the start of row 200 are corrected; row 201 is still
  // the upsampled Base.
  const std::vector<std::uint8_t> full = PcdExpectedRgb(Layered().expected[3], 0);
  const std::size_t row = 1536 * 3;
  EXPECT_TRUE(std::equal(p.rgb.begin(), p.rgb.begin() + 200 * row + 700 * 3, full.begin()));
  EXPECT_FALSE(std::equal(p.rgb.begin() + 201 * row, p.rgb.begin() + 202 * row, full.begin() + 201 * row));
  EXPECT_EQ(p.message, "PCD Loader Error #9");
}

}  // namespace

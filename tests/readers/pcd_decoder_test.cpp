// The Photo CD decoder on image packs written by the tests' writer: the
// resolution choice, every level up to 16Base, orientation, and the failure
// texts and numbers, including residual passes that stop midway.
#include "readers/pcd_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "document/load_errors.h"
#include "tests/support/pcd_writer.h"

namespace {

using namespace testing_support;

struct Decoded {
  std::unique_ptr<PhotoCdImage> image;
  std::string message;
};

// Decodes from a heap block of exactly the file's size, so any read past
// the end is caught by the address sanitizer.
Decoded Decode(const std::string& file, int screenWidth, int screenHeight, const char* messageBefore = "") {
  std::vector<BYTE> bytes(file.begin(), file.end());
  char buffer[kLoadMessageLength];
  std::snprintf(buffer, sizeof buffer, "%s", messageBefore);
  auto image = DecodePhotoCdData(bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size()), screenWidth,
                                 screenHeight, false, buffer);
  return {std::move(image), buffer};
}

std::vector<std::uint8_t> Rgb(const PhotoCdImage& image) {
  return {image.pixels, image.pixels + static_cast<std::size_t>(image.width) * image.height * 3};
}

// Smooth ramps with a ripple, so every level differs from its upsampled
// neighbour and the residuals carry real corrections.
Ycc Scene(double u, double v) {
  return {static_cast<int>(30 + 180 * u * v + 25 * std::sin(40 * u) * std::cos(30 * v)), static_cast<int>(100 + 90 * u),
          static_cast<int>(80 + 100 * v)};
}

const PcdLayeredPack& Layered4Base() {
  static const PcdLayeredPack pack = MakeLayeredPcd(Scene, 1);
  return pack;
}

const PcdLayeredPack& Layered16Base() {
  static const PcdLayeredPack pack = MakeLayeredPcd(Scene, 2);
  return pack;
}

// Counts how many pixels differ between two RGB pictures.
std::size_t Differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); i += 3) {
    if (std::memcmp(&a[i], &b[i], 3) != 0) ++n;
  }
  return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) / 3;
}

TEST(PcdResolution, LargestLevelThatFitsTheScreen) {
  struct Case {
    int screenWidth, screenHeight;
    bool turned;
    int resolution, width, height;
  } cases[] = {
      {1024, 768, false, 0, 768, 512},
      {1280, 1024, false, 0, 768, 512},
      {640, 480, false, -1, 384, 256},
      {1600, 1200, false, 1, 1536, 1024},
      {1280, 1024, true, 0, 512, 768},
      {3200, 2400, false, 2, 3072, 2048},
      {300, 200, false, -2, 192, 128},
      {100, 50, false, -2, 192, 128},
      {100, 50, true, -2, 128, 192},
      {767, 2000, false, -1, 384, 256},
      {0, 0, false, -2, 192, 128},
      // Screens of more than twice 16Base still get 16Base, not Base/16.
      {7680, 4320, false, 2, 3072, 2048},
      {10000, 10000, true, 2, 2048, 3072},
  };
  for (const Case& c : cases) {
    const PhotoCdLevel level = ChoosePhotoCdLevel(c.screenWidth, c.screenHeight, c.turned);
    SCOPED_TRACE(std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
    EXPECT_EQ(level.resolution, c.resolution);
    EXPECT_EQ(level.width, c.width);
    EXPECT_EQ(level.height, c.height);
  }
}

TEST(PcdDecoder, PlainAndResidualLevelsDecodeExactly) {
  const PcdLayeredPack& layered = Layered4Base();
  const std::string file = WritePcd(layered.pack);
  struct Case {
    int screenWidth, screenHeight, level;
  } cases[] = {{300, 200, 0}, {640, 480, 1}, {1024, 768, 2}, {1600, 1200, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Decoded d = Decode(file, c.screenWidth, c.screenHeight);
    ASSERT_TRUE(d.image);
    const PcdFullPlanes& expected = layered.expected[c.level];
    EXPECT_EQ(d.image->width, expected.width);
    EXPECT_EQ(d.image->height, expected.height);
    EXPECT_EQ(d.image->colorCount, 0);
    EXPECT_EQ(Differences(Rgb(*d.image), PcdExpectedRgb(expected, 0)), 0u);
    EXPECT_STREQ(d.message.c_str(), "");
  }
}

TEST(PcdDecoder, SixteenBaseDecodesExactly) {
  const PcdLayeredPack& layered = Layered16Base();
  Decoded d = Decode(WritePcd(layered.pack), 3200, 2400);
  ASSERT_TRUE(d.image);
  ASSERT_EQ(d.image->width, 3072);
  ASSERT_EQ(d.image->height, 2048);
  EXPECT_EQ(Differences(Rgb(*d.image), PcdExpectedRgb(layered.expected[4], 0)), 0u);
  EXPECT_STREQ(d.message.c_str(), "");
}

TEST(PcdDecoder, OrientationTurnsPortraitPictures) {
  // Base/16 with a distinct luma at every pixel shows where each one went.
  PcdPack pack;
  pack.base16 = SamplePcdLevel(192, 128, [](double u, double v) {
    return Ycc{static_cast<int>(u * 192) + static_cast<int>(v * 128) / 2, static_cast<int>(60 + 100 * v), 137};
  });
  PcdFullPlanes stored = {192, 128, pack.base16->y, UpsamplePcdPlane(pack.base16->c1, 192, 128),
                          UpsamplePcdPlane(pack.base16->c2, 192, 128)};
  struct Case {
    std::uint8_t byte;
    int orientation;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 2}, {0xFC, 0}, {0xFD, 1}, {0xFE, 0}, {0xFF, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.byte});
    pack.orientationByte = c.byte;
    Decoded d = Decode(WritePcd(pack), 200, 200);
    ASSERT_TRUE(d.image);
    EXPECT_EQ(d.image->width, c.orientation == 0 ? 192 : 128);
    EXPECT_EQ(d.image->height, c.orientation == 0 ? 128 : 192);
    EXPECT_EQ(Differences(Rgb(*d.image), PcdExpectedRgb(stored, c.orientation)), 0u);
  }
}

TEST(PcdDecoder, TurnedPictureTilesCoverEveryPixel) {
  // Base at 768 x 512 is six by four tiles; every pixel must land once.
  const PcdLayeredPack& layered = Layered4Base();
  PcdPack pack = layered.pack;
  pack.orientationByte = 3;
  Decoded d = Decode(WritePcd(pack), 1280, 1024);
  ASSERT_TRUE(d.image);
  EXPECT_EQ(d.image->width, 512);
  EXPECT_EQ(d.image->height, 768);
  EXPECT_EQ(Differences(Rgb(*d.image), PcdExpectedRgb(layered.expected[2], 2)), 0u);
}

TEST(PcdDecoder, BadHeadersAreInvalidFormat) {
  const std::string good = WritePcd(Layered4Base().pack);
  auto with = [&](std::size_t offset, char byte) {
    std::string f = good;
    f[offset] = byte;
    return f;
  };
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty file", ""},
      {"first byte not 0xFF", with(0, '\xFE')},
      {"32nd byte not 0xFF", with(31, '\0')},
      {"signature missing", with(2048, 'X')},
      {"signature's last letter", with(2054, 'X')},
      {"cut inside sector 0", good.substr(0, 2047)},
      {"sector 1 short", good.substr(0, 4095)},
      {"only the 32 marker bytes", good.substr(0, 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d = Decode(c.file, 1024, 768, "an earlier text");
    EXPECT_FALSE(d.image);
    EXPECT_EQ(d.message, "Invalid format for PCD file.");
  }
}

TEST(PcdDecoder, FileCutInsidePlainPlanesIsError3) {
  const std::string good = WritePcd(Layered4Base().pack);
  struct Case {
    std::size_t cut;
    int screenWidth, screenHeight;
  } cases[] = {
      {kPcdBaseOffset + 1000, 1024, 768},       // inside the Base planes
      {kPcd4BaseSectionOffset - 1, 1024, 768},  // one byte short of Base
      {kPcdBaseOffset - 1, 1600, 1200},         // 4Base needs Base first
      {kPcdBase4Offset + 500, 640, 480},        // inside Base/4
      {kPcdBase16Offset, 300, 200},             // Base/16 not there at all
      {4096, 300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    Decoded d = Decode(good.substr(0, c.cut), c.screenWidth, c.screenHeight);
    EXPECT_FALSE(d.image);
    EXPECT_EQ(d.message, "PCD Loader Error #3");
  }
  // A file that ends exactly after the needed planes is complete.
  EXPECT_TRUE(Decode(good.substr(0, kPcd4BaseSectionOffset), 1024, 768).image);
}

// The 4Base pass of the layered pack with one change; the expected result is
// the upsampled Base with the rows before the fault corrected.
struct Faulty4Base {
  PcdPack pack;
  PcdFullPlanes expected;
};

// Rows 0..faultRow - 1 are whole; row faultRow has `codesBefore` codes, then
// the section as `change` leaves it.
Faulty4Base Make4BaseFault(int faultRow, int codesBefore, const std::function<void(PcdResidualSection&)>& change) {
  const PcdLayeredPack& layered = Layered4Base();
  Faulty4Base f{layered.pack, layered.expected[3]};
  const PcdLevelPlanes& base = *layered.pack.base;
  const PcdPlane upsampled = UpsamplePcdPlane(base.y, 1536, 1024);
  for (int r = faultRow; r < 1024; ++r) {
    for (int c = r == faultRow ? codesBefore : 0; c < 1536; ++c) {
      f.expected.y[r * 1536 + c] = upsampled[r * 1536 + c];
    }
  }
  PcdResidualSection& section = *f.pack.fourBase;
  if (faultRow < 1024) section.rows[faultRow].values.resize(codesBefore);
  change(section);
  return f;
}

TEST(PcdDecoder, FailedResidualPassKeepsTheRowsCorrectedSoFar) {
  struct Case {
    const char* what;
    int faultRow, codesBefore;
    std::function<void(PcdResidualSection&)> change;
    const char* message;
  } cases[] = {
      {"undefined code in a 12-bit table", 300, 100,
       [](PcdResidualSection& s) { s.rows[300].trailingBits = "100000000000"; }, "PCD Loader Error #9"},
      {"undefined code in a 16-bit table", 512, 7,
       [](PcdResidualSection& s) {
         s.tables = {PcdValueTable(14)};
         s.rows[512].trailingBits = "1000000000000000";
       },
       "PCD Loader Error #10"},
      {"too many codes in a row", 10, 1536, [](PcdResidualSection& s) { s.rows[10].values.push_back(0); },
       "PCD Loader Error #8"},
      {"a chroma row without a table", 600, 1536,
       [](PcdResidualSection& s) {
         PcdResidualRow chroma;
         chroma.componentCode = 2;
         chroma.row = 5;
         chroma.values.assign(768, 100);
         s.rows.insert(s.rows.begin() + 601, chroma);
       },
       "PCD Loader Error #6"},
      {"an ending sync past the height", 1024, 0, [](PcdResidualSection& s) { s.endRow = 1025; },
       "PCD Loader Error #7"},
      // The zero padding behind the last row reads as one code too many.
      {"no ending sync", 1024, 0, [](PcdResidualSection& s) { s.endRow = -1; }, "PCD Loader Error #8"},
      {"a code longer than 16 bits in the table", 0, 0, [](PcdResidualSection& s) { s.tables[0][17].length = 17; },
       "PCD Loader Error #4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Faulty4Base f = Make4BaseFault(c.faultRow, c.codesBefore, c.change);
    Decoded d = Decode(WritePcd(f.pack), 1600, 1200);
    ASSERT_TRUE(d.image);
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.image->width, 1536);
    EXPECT_EQ(Differences(Rgb(*d.image), PcdExpectedRgb(f.expected, 0)), 0u);
  }
}

TEST(PcdDecoder, ResidualSectionCutShortStillLoads) {
  const std::string full = WritePcd(Layered4Base().pack);
  const std::size_t section = kPcd4BaseSectionOffset;
  struct Case {
    std::size_t size;
    const char* message;
  } cases[] = {
      {section, "PCD Loader Error #11"},  // a Base-only pack: the tables lie past the end
      {section + 2048, "PCD Loader Error #11"},
      {section + 4 * 2048, "PCD Loader Error #5"},  // the table sector is missing or short
      {section + 4 * 2048 + 100, "PCD Loader Error #5"},
      {section + 5 * 2048 - 1, "PCD Loader Error #5"},
      {section + 5 * 2048, "PCD Loader Error #11"},  // tables read, no data sector
      {section + 5 * 2048 + 2047, "PCD Loader Error #11"},
      {section + 6 * 2048, "PCD Loader Error #11"},  // one data sector, no ending sync
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size - section);
    Decoded d = Decode(full.substr(0, c.size), 1600, 1200);
    ASSERT_TRUE(d.image);
    EXPECT_EQ(d.image->width, 1536);
    EXPECT_EQ(d.message, c.message);
  }
  // One data sector of 16384 bits holds row 0 (40 + 1536 x 9 bits) and the
  // start of row 1; a code is applied only while 24 bits are still pending
  // before it, which allows 273 codes of row 1.
  Decoded d = Decode(full.substr(0, section + 6 * 2048), 1600, 1200);
  const Faulty4Base expected = Make4BaseFault(1, 273, [](PcdResidualSection&) {});
  EXPECT_EQ(Differences(Rgb(*d.image), PcdExpectedRgb(expected.expected, 0)), 0u);
}

TEST(PcdDecoder, FirstSyncIsSoughtInStepsOfItsOwnWidth) {
  struct Case {
    std::string lead;
    int firstRowFound;
  } cases[] = {{"", 0},
               {std::string(3, '\0'), 0},
               {std::string(300, '\x12'), 0},
               // 16 bits off: row r's sync lies 16 + 16r bits in, first a
               // multiple of 24 for row 2; rows 0 and 1 stay upsampled.
               {std::string(2, '\0'), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lead.size());
    PcdPack pack = Layered4Base().pack;
    pack.fourBase->leadingBytes = c.lead;
    PcdFullPlanes expected = Layered4Base().expected[3];
    const PcdPlane upsampled = UpsamplePcdPlane(Layered4Base().pack.base->y, 1536, 1024);
    std::copy_n(upsampled.begin(), c.firstRowFound * 1536, expected.y.begin());
    Decoded d = Decode(WritePcd(pack), 1600, 1200);
    ASSERT_TRUE(d.image);
    EXPECT_EQ(d.message, "");
    EXPECT_EQ(Differences(Rgb(*d.image), PcdExpectedRgb(expected, 0)), 0u);
  }
}

TEST(PcdDecoder, RowsMayComeInAnyOrderAndClampAtTheEnds) {
  const PcdLayeredPack& layered = Layered4Base();
  PcdPack pack = layered.pack;
  PcdFullPlanes expected = layered.expected[3];
  PcdResidualSection& s = *pack.fourBase;
  std::reverse(s.rows.begin(), s.rows.end());
  // A second pass over row 7 that pushes every pixel far past both ends.
  PcdResidualRow up{0, 7, std::vector<std::int8_t>(1536, 127), ""};
  PcdResidualRow down{0, 8, std::vector<std::int8_t>(1536, -128), ""};
  s.rows.push_back(up);
  s.rows.push_back(up);
  s.rows.push_back(down);
  s.rows.push_back(down);
  for (int c = 0; c < 1536; ++c) {
    expected.y[7 * 1536 + c] = 255;
    expected.y[8 * 1536 + c] = 0;
  }
  Decoded d = Decode(WritePcd(pack), 1600, 1200);
  ASSERT_TRUE(d.image);
  EXPECT_EQ(d.message, "");
  EXPECT_EQ(Differences(Rgb(*d.image), PcdExpectedRgb(expected, 0)), 0u);
}

TEST(PcdDecoder, FailedSixteenBasePassKeepsFourBase) {
  const PcdLayeredPack& layered = Layered16Base();
  PcdPack pack = layered.pack;
  // Component code 1 has a table in no pass.
  PcdResidualRow invalid{1, 0, {}, ""};
  pack.sixteenBase->rows.insert(pack.sixteenBase->rows.begin(), invalid);
  Decoded d = Decode(WritePcd(pack), 3200, 2400);
  ASSERT_TRUE(d.image);
  EXPECT_EQ(d.message, "PCD Loader Error #6");
  // The 4Base result upsampled once more.
  const PcdFullPlanes& four = layered.expected[3];
  const PcdFullPlanes up = {3072, 2048, UpsamplePcdPlane(four.y, 3072, 2048), UpsamplePcdPlane(four.c1, 3072, 2048),
                            UpsamplePcdPlane(four.c2, 3072, 2048)};
  EXPECT_EQ(Differences(Rgb(*d.image), PcdExpectedRgb(up, 0)), 0u);
}

TEST(PcdDecoder, SixteenBaseWithoutItsSectionStillLoads) {
  // A pack that ends after 4Base, decoded for a screen that wants 16Base.
  PcdPack pack = Layered4Base().pack;
  Decoded d = Decode(WritePcd(pack), 3200, 2400);
  ASSERT_TRUE(d.image);
  EXPECT_EQ(d.image->width, 3072);
  EXPECT_EQ(d.message, "PCD Loader Error #11");
}

}  // namespace

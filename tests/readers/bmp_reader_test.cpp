// BMP reader: the refusals in their order with their texts, the classic
// header sizes, colour tables and gaps, row order and padding, absurd sizes.
#include <gtest/gtest.h>

#include <random>

#include "document/picture_output.h"
#include "readers/loaders.h"
#include "tests/readers/row_reader_harness.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_env.h"

using namespace testing_support;

namespace {

// The products wrap at 256: entry 100 is {44, 155, 76}. The second value differs for every index
// up to 255, so two indices never share a colour, and no entry is black, which keeps black free to
// mark an index outside the table.
std::vector<BmpColor> Palette(int n) {
  std::vector<BmpColor> p;
  for (int i = 0; i < n; i++) {
    p.push_back(
        {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 11)});
  }
  return p;
}

// The seed is fixed and the standard defines mt19937's output, so a failing case fails with the
// same bytes on every run. A limit of 16 gives values 0 to 15, for indices that must stay inside a
// 16-entry table.
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed, int limit = 256) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(gen() % limit);
  return v;
}

// An 8-bit file of the given indices (top row first).
BmpFile Bmp8(int width, int height, const std::vector<std::uint8_t>& indices, int tableSize = 256) {
  // The indices must hold at least width * height values, since the rows are cut from them by
  // iterator with no check.
  BmpFile f;
  f.bitCount = 8;
  f.width = width;
  f.height = height;
  f.colorTable = Palette(tableSize);
  // A full table is declared as 0, which in a BMP header stands for all 256 entries at 8 bits; a
  // shorter one gives its real count.
  f.colorsUsed = tableSize == 256 ? 0 : tableSize;
  for (int y = 0; y < height; y++) {
    f.rows.emplace_back(indices.begin() + y * width, indices.begin() + (y + 1) * width);
  }
  return f;
}

// The depth is not set here but left at BmpFile's default, unlike in Bmp8.
BmpFile Bmp24(int width, int height, const std::vector<std::uint8_t>& rgb) {
  BmpFile f;
  f.width = width;
  f.height = height;
  f.rows = BmpRowsFromRgb(rgb, width, height);
  return f;
}

class BmpReaderTest : public ::testing::Test {
 protected:
  // The bytes go through a real file, at the same path on each call, so a test can load many files
  // in turn but should not expect an earlier one to remain.
  DecodedPicture Load(const std::string& bytes, const DisplayModel& model = DisplayModel::Rgb32()) {
    const std::string path = home.Path("picture.bmp").string();
    WriteBytes(path, bytes);
    return DecodePicture(LoadBmp, path, model);
  }
  TempHome home;
};

TEST_F(BmpReaderTest, RefusesEachBadFileWithItsText) {
  const auto pixels = RandomBytes(4 * 3, 1);
  // Starts from a valid 4x3 file and makes one change before the bytes are written out, so the
  // text that comes back belongs to that fault alone.
  auto with = [&](auto change) {
    BmpFile f = Bmp8(4, 3, pixels);
    change(f);
    return f.Bytes();
  };
  // 54 header bytes, a 1024-byte table and three 4-byte rows make 1090 bytes. The cuts below fall
  // by that layout: 13 is one short of the 14-byte file header, 30 leaves 16 of the 40 info header
  // bytes, and 54 + 500 ends inside the table.
  const std::string good = Bmp8(4, 3, pixels).Bytes();
  const std::string kDepthText = "Only 1-, 2-, 4-, 8-, 16-, 24- and 32-bit BMP files are supported";
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"empty file", "", "Premature end of input file"},
      {"file header cut short", good.substr(0, 13), "Premature end of input file"},
      {"info header cut short", good.substr(0, 30), "Premature end of input file"},
      {"not BM", with([](BmpFile& f) { f.signature = "BA"; }), "Not a BMP file - does not start with BM"},
      {"header size 8", with([](BmpFile& f) { f.headerSize = 8; }), "Invalid BMP file: bad header length"},
      {"header size 100", with([](BmpFile& f) { f.headerSize = 100; }), "Invalid BMP file: bad header length"},
      {"header size 20", with([](BmpFile& f) { f.headerSize = 20; }), "Invalid BMP file: bad header length"},
      {"5 bits", with([](BmpFile& f) { f.bitCount = 5; }), kDepthText},
      {"12 bits", with([](BmpFile& f) { f.bitCount = 12; }), kDepthText},
      {"64 bits", with([](BmpFile& f) { f.bitCount = 64; }), kDepthText},
      {"16 bits, OS/2 header", with([](BmpFile& f) {
         // 16 is among the depths the text lists, yet with the 12-byte header it must be refused
         // with that same text.
         f.headerSize = 12;
         f.bitCount = 16;
       }),
       kDepthText},
      {"2 planes", with([](BmpFile& f) { f.planes = 2; }), "Invalid BMP file: biPlanes not equal to 1"},
      {"2 planes, OS/2 header", with([](BmpFile& f) {
         f.headerSize = 12;
         f.planes = 2;
       }),
       "Invalid BMP file: biPlanes not equal to 1"},
      {"JPEG-compressed", with([](BmpFile& f) { f.compression = 4; }), "Sorry, compressed BMPs not yet supported"},
      {"RLE4 on 8 bits", with([](BmpFile& f) { f.compression = 2; }), "Sorry, compressed BMPs not yet supported"},
      {"257 colours", with([](BmpFile& f) { f.colorsUsed = 257; }), "Unsupported BMP colormap format"},
      {"pixels before the end of the headers", with([](BmpFile& f) { f.offBits = 40; }),
       "Invalid BMP file: bad header length"},
      {"pixels inside the colour table", with([](BmpFile& f) { f.offBits = 54 + 100; }),
       "Invalid BMP file: bad header length"},
      {"colour table cut short", good.substr(0, 54 + 500), "Premature end of input file"},
      {"gap cut short", with([](BmpFile& f) {
         // The table ends at 1078 and the pixels are declared to start at 1088, but nothing
         // follows the table, so the file ends where the gap should be.
         f.rows.clear();
         f.offBits = 54 + 1024 + 10;
       }),
       "Premature end of input file"},
      {"pixel rows cut short", good.substr(0, good.size() - 1), "Premature end of input file"},
      {"width 0", with([](BmpFile& f) {
         f.width = 0;
         f.rows.clear();
       }),
       "The picture has no pixels (its width or height is 0)"},
      {"height 0", with([](BmpFile& f) {
         f.height = 0;
         f.rows.clear();
       }),
       "The picture has no pixels (its width or height is 0)"},
      {"negative width", with([](BmpFile& f) { f.width = -4; }), "Invalid BMP file: the picture is too wide"},
      {"row sizes beyond 32 bits", with([](BmpFile& f) {
         // At 3 bytes a pixel the row takes 2,415,919,104 bytes, more than the 2,147,483,647 a
         // signed 32-bit number holds. The table goes because a 24-bit file has none here.
         f.bitCount = 24;
         f.colorTable.clear();
         f.width = 0x30000000;
       }),
       "Invalid BMP file: the picture is too wide"},
      {"top-down, rows cut short", with([](BmpFile& f) {
         // A negative height means rows stored top first, so this declares three rows and keeps
         // two. The expected text is the one for a short file: the sign itself is no reason to
         // refuse.
         f.height = -3;
         f.rows.pop_back();
       }),
       "Premature end of input file"},
      {"absurd height for the file", with([](BmpFile& f) { f.height = 0x7FFFFFFF; }), "Premature end of input file"},
      {"absurd width and height", with([](BmpFile& f) {
         // One 8-bit row of 268,435,456 bytes still fits 32 bits, so the width passes and the
         // short file is what must be reported, although the whole picture would be 2^56 bytes.
         f.width = 0x10000000;
         f.height = 0x10000000;
       }),
       "Premature end of input file"},
  };
  for (const Case& c : cases) {
    // Each fault must give the same text on a direct-colour and on a palette display, and leave no
    // bits behind.
    for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
      const DecodedPicture p = Load(c.bytes, model);
      EXPECT_FALSE(p.ok) << c.what;
      EXPECT_EQ(p.message, c.text) << c.what;
      EXPECT_TRUE(p.bitsNull) << c.what;
    }
  }
}

// The widths vary the padding to a multiple of 4 bytes: 24-bit rows of 3, 5 and 130 pixels take 9,
// 15 and 390 bytes and so need 3, 1 and 2 more. A reader that ignored it would shift the rows
// after the first.
TEST_F(BmpReaderTest, HeaderSizesAndDepthsDecodeExactlyOnBothDisplays) {
  struct Case {
    int headerSize, bitCount, width, height;
  } cases[] = {{40, 24, 3, 2}, {40, 8, 3, 2},  {12, 24, 5, 4}, {12, 8, 5, 4},     {64, 24, 7, 3},
               {64, 8, 7, 3},  {40, 24, 1, 1}, {40, 8, 1, 1},  {40, 24, 130, 61}, {40, 8, 129, 67}};
  unsigned seed = 10;
  for (const Case& c : cases) {
    const std::size_t n = static_cast<std::size_t>(c.width) * c.height;
    BmpFile f;
    std::vector<std::uint8_t> expected;
    if (c.bitCount == 24) {
      const auto rgb = RandomBytes(3 * n, seed++);
      f = Bmp24(c.width, c.height, rgb);
      expected = rgb;
    } else {
      const auto indices = RandomBytes(n, seed++);
      f = Bmp8(c.width, c.height, indices);
      expected = BmpColorsOf(indices, Palette(256));
    }
    // Set before Bytes() is called, since the header size also moves the table and the pixels.
    f.headerSize = c.headerSize;
    for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
      const DecodedPicture p = Load(f.Bytes(), model);
      ASSERT_TRUE(p.ok) << c.headerSize << "/" << c.bitCount << ": " << p.message;
      EXPECT_EQ(p.width, c.width);
      EXPECT_EQ(p.height, c.height);
      // Only an 8-bit file on a palette display gives index rows; a 24-bit
      // one goes into a device bitmap in the system palette's colours.
      EXPECT_EQ(p.palette, c.bitCount == 8 && model.hasPalette);
      if (p.palette) {
        EXPECT_EQ(p.rowsDone, c.height);
      }
      // A 24-bit file on the palette display is left out: its colours have been fitted to the
      // system palette and need not equal the source, so only success and size are checked for it.
      if (p.palette || !model.hasPalette) {
        EXPECT_EQ(p.rgb, expected) << c.headerSize << "/" << c.bitCount << " " << c.width << "x" << c.height;
      }
    }
  }
}

TEST_F(BmpReaderTest, ColourCountAndGapDecideWhereThePixelsStart) {
  const auto indices = RandomBytes(6 * 2, 3, 16);
  // biClrUsed 16: a 16-entry table, the pixels follow it at once.
  const BmpFile sixteen = Bmp8(6, 2, indices, 16);
  const DecodedPicture p16 = Load(sixteen.Bytes(), DisplayModel::Rgb32());
  ASSERT_TRUE(p16.ok) << p16.message;
  EXPECT_EQ(p16.rgb, BmpColorsOf(indices, Palette(16)));
  // biClrUsed 0 means 256 entries, even when fewer are meant: the 16 entries
  // and 960 bytes of what follows are read as the table.
  BmpFile zero = sixteen;
  zero.colorsUsed = 0;
  // 16 entries of 4 bytes and 960 more make 1024, a full table's length, so the pixels start where
  // such a table ends. The indices stay below 16 and never touch the filler entries.
  zero.gap = std::string(960, '\x7F');
  const DecodedPicture p0 = Load(zero.Bytes(), DisplayModel::Rgb32());
  ASSERT_TRUE(p0.ok) << p0.message;
  EXPECT_EQ(p0.rgb, BmpColorsOf(indices, Palette(16)));
  // A 24-bit file with a colour table in its gap skips it unread.
  const auto rgb = RandomBytes(3 * 3 * 2, 4);
  BmpFile skipped = Bmp24(3, 2, rgb);
  // Pixels taken straight after the headers would all come out as 0x55, so the match below depends
  // on going to the declared start.
  skipped.gap = std::string(1024, '\x55');
  const DecodedPicture p24 = Load(skipped.Bytes());
  ASSERT_TRUE(p24.ok) << p24.message;
  EXPECT_EQ(p24.rgb, rgb);
}

TEST_F(BmpReaderTest, IndexBeyondAShortTableIsBlackOnBothDisplays) {
  // 0 to 3 lie inside the four-entry table; 200 and 255 lie beyond it.
  const std::vector<std::uint8_t> indices = {0, 1, 2, 3, 200, 255};
  const auto table = Palette(4);
  for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
    const DecodedPicture p = Load(Bmp8(6, 1, indices, 4).Bytes(), model);
    ASSERT_TRUE(p.ok) << p.message;
    EXPECT_EQ(p.rgb, BmpColorsOf(indices, table));
  }
}

TEST_F(BmpReaderTest, FivePixelWideEightBitRowsOnBothDisplays) {
  const auto indices = RandomBytes(5 * 3, 8);
  const DecodedPicture indexed = Load(Bmp8(5, 3, indices).Bytes(), DisplayModel::Palette8());
  ASSERT_TRUE(indexed.ok);
  // Five index bytes are rounded up to the next multiple of 4. The three bytes over, at 5 to 7 of
  // each row, must be zero and not whatever the storage held.
  EXPECT_EQ(indexed.stride, 8);
  EXPECT_EQ(indexed.indices, indices);
  for (int row = 0; row < 3; row++) {
    for (int k = 5; k < 8; k++) EXPECT_EQ(indexed.bits[static_cast<std::size_t>(row * 8 + k)], 0);
  }
  const DecodedPicture rgb = Load(Bmp8(5, 3, indices).Bytes(), DisplayModel::Rgb24());
  ASSERT_TRUE(rgb.ok);
  EXPECT_EQ(rgb.rgb, BmpColorsOf(indices, Palette(256)));
}

TEST_F(BmpReaderTest, PicturesBeyondTheStorageLimitFailWithTheirSize) {
  // The limit outlives the test, so it is put back at the end. The checks in between are EXPECTs,
  // which let the function run on to that line even when they fail.
  const std::int64_t saved = GetPictureStorageLimit();
  SetPictureStorageLimit(1000);
  for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
    // 40x30 takes 3600 bytes at three a pixel and 1200 even at one, so the limit of 1000 is
    // exceeded on both displays.
    const DecodedPicture p = Load(Bmp24(40, 30, RandomBytes(40 * 30 * 3, 2)).Bytes(), model);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.message, "Not enough memory for a picture of 40x30 pixels");
    EXPECT_TRUE(p.headerNull);
  }
  SetPictureStorageLimit(saved);
}

TEST_F(BmpReaderTest, EveryPrefixOfAFileFailsCleanly) {
  BmpFile f = Bmp8(7, 5, RandomBytes(35, 5), 20);
  f.gap = "gap!";
  const std::string whole = f.Bytes();
  // The cuts pass through the headers, the 20-entry table, the gap and the rows; the whole file is
  // not loaded. Rows of 7 are padded to 8, so the longest prefix lacks just a padding byte and
  // must still fail.
  for (std::size_t n = 0; n < whole.size(); n++) {
    const DecodedPicture p = Load(whole.substr(0, n), n % 2 ? DisplayModel::Palette8() : DisplayModel::Rgb32());
    EXPECT_FALSE(p.ok) << n;
    EXPECT_EQ(p.message, "Premature end of input file") << n;
  }
}

TEST_F(BmpReaderTest, FileEndingAtAPageBoundaryIsNotReadPast) {
  // 54 header bytes, a 1024-byte table and 3018 bytes of a gap end exactly
  // at 4096 where the rows should start.
  BmpFile f = Bmp8(16, 16, RandomBytes(256, 6));
  f.gap = std::string(4096 - 54 - 1024, '\0');
  // Cuts off the 256 bytes of rows, leaving a header whose pixel start equals the file's length.
  // Were the file memory-mapped, bytes past its end but inside the last page would read as zeros;
  // ending on a 4096-byte page leaves no such slack to hide an overrun.
  const std::string file = f.Bytes().substr(0, 4096);
  const DecodedPicture p = Load(file, DisplayModel::Palette8());
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.message, "Premature end of input file");
}

}  // namespace

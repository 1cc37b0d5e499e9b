// GIF reader: small files built byte by byte, refusals and warnings with
// their texts, the LZW corner cases, interlacing, and both output forms.
#include <gtest/gtest.h>

#include <random>

#include "document/picture_output.h"
#include "readers/loaders.h"
#include "tests/readers/row_reader_harness.h"
#include "tests/support/gif_writer.h"
#include "tests/support/test_env.h"

using namespace testing_support;

namespace {

// Red differs for each index up to 255, so a wrong index shows up as a wrong colour. Green and
// blue wrap at 8 bits; entry 2 is {253, 14, 26}.
std::vector<GifColor> GreyMap(int n) {
  std::vector<GifColor> map;
  for (int i = 0; i < n; i++) {
    const auto v = static_cast<std::uint8_t>(255 - i);
    map.push_back({v, static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13)});
  }
  return map;
}

// Turns pixel values into three bytes each, red first, with black for a value that has no map
// entry.
std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& values, const std::vector<GifColor>& map) {
  std::vector<std::uint8_t> rgb;
  for (std::uint8_t v : values) {
    const GifColor c = v < map.size() ? map[v] : GifColor{0, 0, 0};
    rgb.insert(rgb.end(), {c.r, c.g, c.b});
  }
  return rgb;
}

// The same seed gives the same values on each run, so a failure can be repeated.
std::vector<std::uint8_t> RandomValues(std::size_t n, int colors, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> v(n);
  // Runs make the LZW table grow long strings as well as short ones.
  for (std::size_t i = 0; i < n; i++) {
    v[i] = (i > 0 && gen() % 3 == 0) ? v[i - 1] : static_cast<std::uint8_t>(gen() % colors);
  }
  return v;
}

// A one-image GIF of the given code sequence (minimum code size 2, 4-entry map).
std::string GifOfCodes(int width, int height, const std::vector<int>& codes, const std::string& tail = "") {
  // The codes are packed as given, with no LZW encoding step, so a test can place undefined codes,
  // early end codes or missing ones exactly where it wants them.
  GifFile f;
  f.width = width;
  f.height = height;
  f.globalMap = GreyMap(4);
  f.minimumCodeSize = 2;
  f.imageData = GifSubBlocks(PackGifCodes(codes, 2)) + tail;
  return f.Bytes();
}

class GifReaderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes, const std::string& name = "picture.gif") {
    const std::string path = home.Path(name).string();
    WriteBytes(path, bytes);
    return path;
  }
  // Each call writes the bytes to the same file name, replacing the file of the call before, and
  // decodes it for the given display.
  DecodedPicture Load(const std::string& bytes, const DisplayModel& model = DisplayModel::Rgb32()) {
    return DecodePicture(LoadGif, Write(bytes), model);
  }
  TempHome home;
};

// The literals are 0 to 3, so the first string a stream defines gets code 6.
constexpr int kClear = 4;  // minimum code size 2
constexpr int kEnd = 5;

TEST_F(GifReaderTest, RefusesBrokenFilesWithTheirTexts) {
  GifFile noImage;
  // A graphic control extension with four data bytes, its zero count and then the trailer. The
  // zero is added as a separate string because a literal would end there.
  noImage.beforeImage = "!\xF9\x04\x01\x02\x03\x04" + std::string(1, '\0') + ";";
  GifFile codeSize1;
  codeSize1.minimumCodeSize = 1;
  GifFile codeSize12;
  codeSize12.minimumCodeSize = 12;
  GifFile empty;
  empty.width = 0;
  // At code size 8 the clear code is 256 and the end code 257, so the data itself is well formed
  // and the width alone is at fault.
  empty.imageData = GifSubBlocks(PackGifCodes({256, 257}, 8));
  const std::string whole = MakeGif(3, 2, {0, 1, 2, 3, 0, 1}, GreyMap(4));
  GifFile unterminated;  // 8 pixels wanted, codes for 4, and the file ends
  unterminated.width = 8;
  unterminated.globalMap = GreyMap(4);
  unterminated.minimumCodeSize = 2;
  // The three 3-bit codes fill 9 bits of two bytes. The 7 padding bits read as a 3-bit 0 and, once
  // the width has grown, a 4-bit 0, which makes 4 values of the 8 wanted. The last argument leaves
  // out the closing zero count.
  unterminated.imageData = GifSubBlocks(PackGifCodes({kClear, 1, 2}, 2), 255, false);
  unterminated.trailer = false;
  // Cases that need bytes after a zero pass an explicit length, since a plain literal ends at its
  // first zero.
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"empty file", "", "Not a GIF file"},
      {"shorter than the signature", "GIF8", "Not a GIF file"},
      {"other signature", "PNG89a\x01\x00\x01\x00\x00\x00\x00", "Not a GIF file"},
      {"screen descriptor cut short", "GIF89a\x01\x00\x01", "Premature end of input file"},
      {"global map cut short", std::string("GIF89a\x01\x00\x01\x00\x81\x00\x00\x01\x02\x03", 16),
       "Premature end of input file"},
      {"trailer before any image", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14),
       "Too few images in GIF file"},
      {"only extensions and the trailer", noImage.Bytes().substr(0, 13) + noImage.beforeImage,
       "Too few images in GIF file"},
      {"extension cut short", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00!\x01\x05\x01", 17),
       "Premature end of input file"},
      {"image descriptor cut short", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00", 16),
       "Premature end of input file"},
      {"minimum code size 1", codeSize1.Bytes(), "Bogus GIF codesize 1"},
      {"minimum code size 12", codeSize12.Bytes(), "Bogus GIF codesize 12"},
      {"data ends without the zero-length sub-block", unterminated.Bytes(), "Premature end of input file"},
      {"sub-block cut short", whole.substr(0, whole.size() - 4), "Premature end of input file"},
      {"width 0", empty.Bytes(), "The picture has no pixels (its width or height is 0)"},
  };
  for (const Case& c : cases) {
    // Both displays must refuse with the same text, although they store their pixels in different
    // forms.
    for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
      const DecodedPicture p = Load(c.bytes, model);
      EXPECT_FALSE(p.ok) << c.what;
      EXPECT_EQ(p.message, c.text) << c.what;
      // Rows made stay for the picture's Release; none without pixels.
      EXPECT_EQ(p.bitsNull, !(p.hasPixels && p.palette)) << c.what;
    }
  }
}

TEST_F(GifReaderTest, WarningsLetTheLoadFinishAndKeepTheFirstText) {
  GifFile stray;
  stray.width = 2;
  stray.globalMap = GreyMap(4);
  stray.minimumCodeSize = 2;
  stray.beforeImage = std::string("\x00", 1);
  // Code 7 comes while 6 is the next free code, so it warns, but only after the stray zero byte
  // before the image has given its own warning. The first text must survive the second.
  stray.imageData = GifSubBlocks(PackGifCodes({kClear, 1, 7, kEnd}, 2));  // 7 > nextFreeCode
  // In the third case 1 is followed by the undefined 7, which expands to 1, 1, and then by 2. In
  // the fourth the end code is read as a corrupt 0, and the missing second pixel becomes 0 as
  // well.
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::uint8_t> values;
    std::string text;
  } cases[] = {
      {"end code before the last pixel",
       GifOfCodes(4, 1, {kClear, 1, 2, kEnd}),
       {1, 2, 0, 0},
       "Premature end of GIF image"},
      // The zero bits padding the last byte decode as two more 0 values.
      {"sub-blocks exhausted", GifOfCodes(8, 1, {kClear, 3, 2}), {3, 2, 0, 0, 0, 0, 0, 0}, "Ran out of GIF bits"},
      {"code above nextFreeCode, decoding goes on",
       GifOfCodes(4, 1, {kClear, 1, 7, 2, kEnd}),
       {1, 1, 1, 2},
       "Corrupt data in GIF file"},
      {"end code straight after a clear", GifOfCodes(2, 1, {kClear, kEnd}), {0, 0}, "Corrupt data in GIF file"},
      {"stray byte first, then corrupt data", stray.Bytes(), {1, 1}, "Bogus char 0x00 in GIF file, ignoring"},
  };
  for (const Case& c : cases) {
    const DecodedPicture p = Load(c.bytes);
    EXPECT_TRUE(p.ok) << c.what;
    EXPECT_EQ(p.message, c.text) << c.what;
    // Missing pixels take value 0, which shows as entry 0 of the map, {255, 0, 0}, and not as
    // black.
    EXPECT_EQ(p.rgb, Expected(c.values, GreyMap(4))) << c.what;
  }
}

TEST_F(GifReaderTest, LzwCornerCases) {
  // In the third case 6 is the string 2, 3, and 8 equals the next free code, so it gives 2, 3, 2.
  // In the fourth, 6 after the second clear means 3, 3; had the old string survived, it would give
  // 1, 2. The row is full after the first of those two values.
  struct Case {
    const char* what;
    int width;
    std::vector<int> codes;
    std::vector<std::uint8_t> values;
  } cases[] = {
      {"two clear codes in a row are one", 2, {kClear, kClear, 1, 2, kEnd}, {1, 2}},
      {"a code equal to nextFreeCode", 3, {kClear, 1, 6, kEnd}, {1, 1, 1}},
      {"a string of a string", 7, {kClear, 2, 3, 6, 8, kEnd}, {2, 3, 2, 3, 2, 3, 2}},
      {"a clear code in the middle forgets the old strings", 4, {kClear, 1, 2, kClear, 3, 6, kEnd}, {1, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
      const DecodedPicture p = Load(GifOfCodes(c.width, 1, c.codes), model);
      EXPECT_TRUE(p.ok) << c.what;
      EXPECT_EQ(p.rgb, Expected(c.values, GreyMap(4))) << c.what;
    }
  }
}

TEST_F(GifReaderTest, CodeSize11IsAccepted) {
  GifFile f;
  f.width = 3;
  f.globalMap = GreyMap(4);
  f.minimumCodeSize = 11;
  // With 11 the clear code is 2048 and the end code 2049, and codes are 12 bits wide from the
  // start, the widest the format allows. Size 12 is refused in the test of broken files.
  f.imageData = GifSubBlocks(PackGifCodes({2048, 3, 1, 2, 2049}, 11));
  const DecodedPicture p = Load(f.Bytes());
  EXPECT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.rgb, Expected({3, 1, 2}, GreyMap(4)));
}

TEST_F(GifReaderTest, VersionOtherThan87aOr89aIsReadSilently) {
  GifFile f;
  f.version = "90a";
  f.width = 2;
  f.globalMap = GreyMap(4);
  f.minimumCodeSize = 2;
  f.aspect = 17;  // non-square pixels: traced only
  f.imageData = GifSubBlocks(PackGifCodes({kClear, 1, 3, kEnd}, 2));
  const DecodedPicture p = Load(f.Bytes());
  EXPECT_TRUE(p.ok);
  // An empty message shows that neither the version nor the aspect byte counts as a warning.
  EXPECT_EQ(p.message, "");
  EXPECT_EQ(p.rgb, Expected({1, 3}, GreyMap(4)));
}

TEST_F(GifReaderTest, RandomPicturesDecodeExactlyOnBothDisplays) {
  // The shapes include single pixels and columns, widths that are not multiples of 4, and heights
  // that leave the interlace passes with uneven numbers of rows.
  struct Case {
    int width, height, colors;
    bool interlaced;
  } cases[] = {{1, 1, 2, false},     {5, 3, 4, false},   {37, 29, 256, false}, {300, 200, 256, false},
               {301, 199, 17, true}, {8, 17, 256, true}, {1, 9, 2, true},      {640, 48, 128, false}};
  unsigned seed = 1;
  for (const Case& c : cases) {
    const auto values = RandomValues(static_cast<std::size_t>(c.width) * c.height, c.colors, seed++);
    // GIF maps hold a power of two entries, so 17 colours need a map of 32.
    int mapSize = 2;
    while (mapSize < c.colors) mapSize *= 2;
    const auto map = GreyMap(mapSize);
    const std::string bytes = MakeGif(c.width, c.height, values, map, c.interlaced);
    for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
      const DecodedPicture p = Load(bytes, model);
      ASSERT_TRUE(p.ok) << c.width << "x" << c.height << ": " << p.message;
      EXPECT_EQ(p.message, "");
      EXPECT_EQ(p.width, c.width);
      EXPECT_EQ(p.height, c.height);
      EXPECT_EQ(p.rgb, Expected(values, map)) << c.width << "x" << c.height;
      if (p.palette) {
        // Comparing indices as well as colours catches a loader that renumbers values but still
        // shows the right picture.
        EXPECT_EQ(p.indices, values);
        EXPECT_EQ(p.rowsDone, c.height);  // the sink counts whole bands only
      }
    }
  }
}

TEST_F(GifReaderTest, InterlacedFiveRowsComeOutInPictureOrder) {
  // Stored order is rows 0, 4, 2, 1, 3; row r holds value r.
  const std::vector<std::uint8_t> stored = {0, 0, 4, 4, 2, 2, 1, 1, 3, 3};
  GifFile f;
  f.width = 2;
  f.height = 5;
  f.interlaced = true;
  f.globalMap = GreyMap(8);
  f.minimumCodeSize = 3;
  // The rows are encoded in the order listed above, so the stored order rests on that literal
  // alone.
  f.imageData = GifSubBlocks(PackGifCodes(LzwEncodeGif(stored, 3), 3));
  const DecodedPicture p = Load(f.Bytes());
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.rgb, Expected({0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, GreyMap(8)));
}

TEST_F(GifReaderTest, LocalMapReplacesTheFirstEntriesOfTheGlobalOne) {
  GifFile f;
  f.width = 3;
  f.globalMap = GreyMap(256);
  // Four local entries cover values 0 to 3. Value 200 lies beyond them and keeps its global
  // colour.
  f.localMap = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  f.minimumCodeSize = 8;
  f.imageData = GifSubBlocks(PackGifCodes({256, 2, 200, 3, 257}, 8));
  const DecodedPicture rgb = Load(f.Bytes());
  ASSERT_TRUE(rgb.ok) << rgb.message;
  // Entry 200 is {55, 120, 40}: 255 - 200, then 1400 and 2600 cut to 8 bits.
  const GifColor g = GreyMap(256)[200];
  EXPECT_EQ(rgb.rgb, (std::vector<std::uint8_t>{7, 8, 9, g.r, g.g, g.b, 10, 11, 12}));
  // On a palette display the indices are kept; the palette has the 4 local colours.
  const DecodedPicture indexed = Load(f.Bytes(), DisplayModel::Palette8());
  ASSERT_TRUE(indexed.palette);
  EXPECT_EQ(indexed.indices, (std::vector<std::uint8_t>{2, 200, 3}));
  // The first pixel has value 2, which must take the local colour here too.
  EXPECT_EQ(std::vector<std::uint8_t>(indexed.rgb.begin(), indexed.rgb.begin() + 3),
            (std::vector<std::uint8_t>{7, 8, 9}));
}

TEST_F(GifReaderTest, ValuesBeyondTheMapAreBlack) {
  // A 2-entry map with code size 2: values 2 and 3 have no colour; no map at all likewise.
  GifFile f;
  f.width = 3;
  f.globalMap = {{10, 20, 30}, {40, 50, 60}};
  f.minimumCodeSize = 2;
  f.imageData = GifSubBlocks(PackGifCodes({kClear, 1, 3, 2, kEnd}, 2));
  for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
    const DecodedPicture p = Load(f.Bytes(), model);
    ASSERT_TRUE(p.ok);
    // Value 1 takes the second entry; 3 and 2 have none and come out black.
    EXPECT_EQ(p.rgb, (std::vector<std::uint8_t>{40, 50, 60, 0, 0, 0, 0, 0, 0}));
  }
  // Without a map the RGB output is black throughout, and a palette display gets no palette.
  f.globalMap.clear();
  const DecodedPicture noMap = Load(f.Bytes());
  ASSERT_TRUE(noMap.ok);
  EXPECT_EQ(noMap.rgb, std::vector<std::uint8_t>(9, 0));
  EXPECT_FALSE(Load(f.Bytes(), DisplayModel::Palette8()).palette);
}

TEST_F(GifReaderTest, FivePixelWideRowsArePaddedWithZeros) {
  const std::vector<std::uint8_t> values = {1, 2, 3, 1, 2, 3, 3, 3, 1, 1};
  const std::string bytes = MakeGif(5, 2, values, GreyMap(4));
  const DecodedPicture indexed = Load(bytes, DisplayModel::Palette8());
  ASSERT_TRUE(indexed.ok);
  // Five one-byte pixels are rounded up to a multiple of 4, so each row takes 8 bytes and two rows
  // take 16.
  ASSERT_EQ(indexed.stride, 8);
  ASSERT_EQ(indexed.bits.size(), 16u);
  for (int row = 0; row < 2; row++) {
    for (int k = 5; k < 8; k++) EXPECT_EQ(indexed.bits[static_cast<std::size_t>(row * 8 + k)], 0);
  }
  // Bottom-up: the top picture row is stored last.
  EXPECT_EQ(std::vector<std::uint8_t>(indexed.bits.begin() + 8, indexed.bits.begin() + 13),
            (std::vector<std::uint8_t>{1, 2, 3, 1, 2}));
  const DecodedPicture rgb = Load(bytes, DisplayModel::Rgb24());
  ASSERT_TRUE(rgb.ok);
  // The comparison covers 30 bytes, three for each of the 10 pixels, so row padding must not leak
  // into the result.
  EXPECT_EQ(rgb.rgb, Expected(values, GreyMap(4)));
}

// The rows that arrived stay for the picture's Release on the UI thread: a
// view may be drawing them while the load thread fails.
TEST_F(GifReaderTest, FailureInTheRowLoopOnAPaletteDisplayKeepsTheRowsForRelease) {
  const auto values = RandomValues(64 * 64, 256, 7);
  const std::string whole = MakeGif(64, 64, values, GreyMap(256));
  // The headers and the 768-byte map take about 800 bytes, and random values of 256 colours
  // compress badly, so half the file still holds some rows but not all of them.
  const DecodedPicture p = Load(whole.substr(0, whole.size() / 2), DisplayModel::Palette8());
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.message, "Premature end of input file");
  EXPECT_TRUE(p.hasPixels);
  EXPECT_FALSE(p.bitsNull);
  EXPECT_FALSE(p.headerNull);
  // The cut must fall inside the row loop; no rows or all 64 would mean that another path was
  // tested.
  EXPECT_GT(p.rowsDone, 0);
  EXPECT_LT(p.rowsDone, 64);
}

TEST_F(GifReaderTest, EveryPrefixOfAFileFailsCleanlyOrLoads) {
  const auto values = RandomValues(23 * 11, 16, 3);
  for (bool interlaced : {false, true}) {
    GifFile f;
    f.width = 23;
    f.height = 11;
    f.interlaced = interlaced;
    f.globalMap = GreyMap(16);
    f.localMap = GreyMap(8);
    f.minimumCodeSize = 4;
    // The literal is split because the letters a, b and c are hex digits and would otherwise be
    // read as part of the escape before them.
    f.beforeImage =
        "!\xFE\x03"
        "abc" +
        std::string(1, '\0');
    const auto stored = interlaced ? InterlaceRows(values, 23, 11) : values;
    // Small sub-blocks of 40 bytes place many count bytes in the file, so cuts fall on counts as
    // well as inside data.
    f.imageData = GifSubBlocks(PackGifCodes(LzwEncodeGif(stored, 4), 4), 40);
    const std::string whole = f.Bytes();
    for (std::size_t n = 0; n < whole.size(); n++) {
      // Odd lengths go to the palette display and even ones to the RGB display, which covers both
      // without loading each prefix twice.
      const DecodedPicture p = Load(whole.substr(0, n), n % 2 ? DisplayModel::Palette8() : DisplayModel::Rgb32());
      // A prefix may still load. If it fails, it must do so with one of these two texts, whatever
      // part was cut.
      if (!p.ok) {
        EXPECT_TRUE(p.message == "Premature end of input file" || p.message == "Not a GIF file")
            << n << ": " << p.message;
      }
    }
  }
}

TEST_F(GifReaderTest, FileEndingAtAPageBoundaryIsNotReadPast) {
  // Sub-blocks of the image fill the file up to exactly 4096 bytes; the
  // reader then needs the next count byte, which lies beyond the end.
  const auto values = RandomValues(200 * 200, 256, 11);
  std::string whole = MakeGif(200, 200, values, GreyMap(256));
  ASSERT_GT(whole.size(), 4096u);
  // Find a sub-block boundary and pad with an extension so it falls on 4096.
  GifFile f;
  f.width = 200;
  f.height = 200;
  f.globalMap = GreyMap(256);
  f.minimumCodeSize = 8;
  f.imageData = GifSubBlocks(PackGifCodes(LzwEncodeGif(values, 8), 8), 255);
  // Signature and screen descriptor take 13 bytes, the global map 768, the image descriptor 10 and
  // the code size 1: 792 in all.
  const std::size_t headerBytes = 13 + 768 + 10 + 1;  // up to the code size byte
  // Each full sub-block is a count byte and 255 data bytes. (4096 - 792) / 256 gives 12 blocks,
  // which end at 3864 and leave 232 bytes to pad.
  const std::size_t blocks = (4096 - headerBytes) / 256;
  const std::size_t end = headerBytes + blocks * 256;
  std::size_t padding = 4096 - end;  // an extension of 3 + n bytes
  ASSERT_GE(padding, 3u);
  // Two bytes introduce the extension, then come a count byte, the filler and a zero count. For
  // 232 bytes the filler is 228 long; for exactly 3 there is no data sub-block at all.
  f.beforeImage =
      "!\x01" +
      (padding > 3 ? std::string(1, static_cast<char>(padding - 4)) + std::string(padding - 4, 'x') : std::string()) +
      std::string(1, '\0');
  ASSERT_EQ(f.beforeImage.size(), padding);
  // The cut falls right after a complete sub-block, so the next read is of a count byte at offset
  // 4096.
  const std::string file = f.Bytes().substr(0, 4096);
  for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
    const DecodedPicture p = Load(file, model);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.message, "Premature end of input file");
  }
}

TEST_F(GifReaderTest, PicturesBeyondTheStorageLimitFailWithTheirSize) {
  const std::int64_t saved = GetPictureStorageLimit();
  // The limit outlives this test, so it is put back at the end. The checks in the loop are EXPECT
  // and not ASSERT, which would return before that happens. 100x60 needs 6000 bytes even at one
  // byte a pixel, over the 5000 allowed.
  SetPictureStorageLimit(5000);
  const auto values = RandomValues(100 * 60, 4, 13);
  for (bool interlaced : {false, true}) {
    // The interlaced array is refused before the decode, the pixel buffer or
    // device bitmap of either kind after the header is made (and freed).
    for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
      const DecodedPicture p = Load(MakeGif(100, 60, values, GreyMap(4), interlaced), model);
      EXPECT_FALSE(p.ok);
      EXPECT_EQ(p.message, "Not enough memory for a picture of 100x60 pixels");
      EXPECT_FALSE(p.hasPixels);
      EXPECT_TRUE(p.bitsNull);
      EXPECT_TRUE(p.headerNull);
    }
  }
  SetPictureStorageLimit(saved);
  // The same picture loads once the old limit is back, so the refusals above came from the limit.
  EXPECT_TRUE(Load(MakeGif(100, 60, values, GreyMap(4), true)).ok);
}

TEST_F(GifReaderTest, AbortBeforeTheFirstRowLoadsNothingButSucceeds) {
  const std::string bytes = MakeGif(9, 9, RandomValues(81, 4, 5), GreyMap(4));
  const DecodedPicture p =
      DecodePicture(LoadGif, Write(bytes), DisplayModel::Palette8(), [](LoadContext& c) { c.m_bAbort = TRUE; });
  // An abort is not a failure: the load reports success and has its pixels, but no row is counted
  // as done.
  EXPECT_TRUE(p.ok);
  EXPECT_TRUE(p.hasPixels);
  EXPECT_EQ(p.rowsDone, 0);
}

TEST_F(GifReaderTest, AbortDuringTheRowLoopKeepsTheRowsReadSoFar) {
  const int width = 16, height = 400;
  const auto values = RandomValues(static_cast<std::size_t>(width) * height, 256, 9);
  const auto map = GreyMap(256);
  // The sink writes its first band under the bitmap lock: holding the lock
  // stops the loader at row 40 until the abort flag is set.
  const DecodedPicture p = DecodePicture(
      LoadGif, Write(MakeGif(width, height, values, map)), DisplayModel::Rgb32(),
      [](LoadContext& c) { EnterCriticalSection(&c.m_bitmapLock); },
      [](LoadContext& c) {
        // The pause gives the loader time to reach the lock. The flag is set before the lock is
        // released, so the loader finds it as soon as it can go on.
        Sleep(500);
        c.m_bAbort = TRUE;
        LeaveCriticalSection(&c.m_bitmapLock);
      });
  EXPECT_TRUE(p.ok);
  ASSERT_GT(p.rowsDone, 0);
  ASSERT_LT(p.rowsDone, height);
  const auto expected = Expected(values, map);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  // Rows past rowsDone are left out of the comparison, since nothing was promised for them.
  EXPECT_EQ(
      std::vector<std::uint8_t>(p.rgb.begin(), p.rgb.begin() + static_cast<std::ptrdiff_t>(p.rowsDone * rowBytes)),
      std::vector<std::uint8_t>(expected.begin(),
                                expected.begin() + static_cast<std::ptrdiff_t>(p.rowsDone * rowBytes)));
}

// A tiny file claiming a huge picture: the codes its bytes hold could not
// expand to the pixels it declares, so it is refused before anything is
// made for it. A one-colour picture, the most any encoder compresses,
// still loads; an interlaced picture's whole-image array counts with its
// rows against the storage limit.
TEST_F(GifReaderTest, DeclaredPixelsTheCodesCannotReachFailBeforeAnythingIsMade) {
  GifFile bomb;  // 64 bytes declaring 32109 x 32109
  bomb.width = 32109;
  bomb.height = 32109;
  bomb.globalMap = GreyMap(4);
  bomb.minimumCodeSize = 2;
  // From 6 on, each code equals the next free one and adds one value to the string before it. The
  // lengths are 1 and then 2 to 9, so the stream yields 45 values for a declared 1,030,987,881.
  bomb.imageData = GifSubBlocks(PackGifCodes({kClear, 1, 6, 7, 8, 9, 10, 11, 12, 13, kEnd}, 2));
  for (bool interlaced : {false, true}) {
    bomb.interlaced = interlaced;
    for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
      const DecodedPicture p = Load(bomb.Bytes(), model);
      EXPECT_FALSE(p.ok);
      EXPECT_EQ(p.message, "Not enough memory for a picture of 32109x32109 pixels");
      EXPECT_FALSE(p.hasPixels);
      EXPECT_TRUE(p.headerNull);
    }
  }

  // The opposite case: 1.8 million equal pixels compress very strongly, and the check on declared
  // pixels must still let them through.
  for (bool interlaced : {false, true}) {
    const DecodedPicture p =
        Load(MakeGif(1500, 1200, std::vector<std::uint8_t>(1500 * 1200, 1), GreyMap(4), interlaced),
             DisplayModel::Palette8());
    EXPECT_TRUE(p.ok) << p.message;
    EXPECT_EQ(p.width, 1500);
  }

  const std::int64_t saved = GetPictureStorageLimit();
  SetPictureStorageLimit(9000);  // 100x60 takes 6000 bytes of rows, and 6000 more interlaced
  const auto values = RandomValues(100 * 60, 4, 13);
  // Without interlacing the 6000 bytes fit under 9000; the interlaced load below needs 12000 and
  // must fail.
  EXPECT_TRUE(Load(MakeGif(100, 60, values, GreyMap(4)), DisplayModel::Palette8()).ok);
  const DecodedPicture p = Load(MakeGif(100, 60, values, GreyMap(4), true), DisplayModel::Palette8());
  // The old limit is restored before the checks, so their outcome cannot affect later tests.
  SetPictureStorageLimit(saved);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.message, "Not enough memory for a picture of 100x60 pixels");
}

}  // namespace

// The PNG core on bytes in memory: every colour type and bit depth, with and
// without transparency and interlacing, against PIL's reading of the same
// files (16-bit ones against their own samples, which PIL truncates), the
// palette as indices, and a table of damaged files.
#include "readers/png_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "readers/pixel_forms.h"
#include "tests/readers/row_reader_harness.h"
#include "tests/support/exif_writer.h"
#include "tests/support/memory_sink.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_env.h"

using namespace testing_support;

namespace {

// The result points into s, so s must outlive its use. A temporary string passed inside a
// DecodePng call lives until that full expression ends, which is long enough.
PictureBytes BytesOf(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// One picture variant. colorType holds PNG's own codes: 0 grey, 2 RGB, 3 palette, 4 grey with
// alpha, 6 RGB with alpha.
struct PngCase {
  int colorType;
  int bitDepth;
  bool transparency;  // a tRNS chunk
};

// A pattern that reaches 0 and the top value of every channel, alpha too.
std::uint16_t SampleAt(std::uint32_t x, std::uint32_t y, int c, int bits) {
  // Pixel (3, 2), channel 1 gives 21 + 26 + 29 + 6 = 82, hence 82 at 8 bits and 0 at 1 bit. The
  // sum peaks at 1319 in this picture, so 16-bit samples are multiplied to make the high byte vary
  // too: 82 becomes 58430.
  const std::uint32_t v = x * 7 + y * 13 + static_cast<std::uint32_t>(c) * 29 + x * y;
  return static_cast<std::uint16_t>(bits == 16 ? (v * 2311U) & 0xFFFFU : v % (1U << bits));
}

// At 1, 2 and 4 bits a row of 37 pixels also ends inside a byte: 37 bits are four bytes and five
// bits.
constexpr std::uint32_t kWidth = 37;  // odd, past a checker square, every Adam7 pass non-empty
constexpr std::uint32_t kHeight = 21;

PngPicture MakePicture(const PngCase& k, bool interlaced) {
  PngPicture p;
  p.width = kWidth;
  p.height = kHeight;
  p.colorType = k.colorType;
  p.bitDepth = k.bitDepth;
  p.interlaced = interlaced;
  const int channels = ChannelsOfPngColorType(k.colorType);
  // Zero for anything but a palette picture, which the sample loop below uses as its test. At 8
  // bits the palette stops at 200 entries, so it is shorter than the depth allows.
  const int entries = k.colorType == 3 ? std::min(1 << k.bitDepth, 200) : 0;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < channels; ++c) {
        const std::uint16_t v = SampleAt(x, y, c, k.bitDepth);
        // Keeps each index inside the palette: at 8 bits 230 becomes 30. At lower depths the
        // sample is already below the entry count and stays as it is.
        p.samples.push_back(entries ? static_cast<std::uint16_t>(v % entries) : v);
      }
  // The casts wrap modulo 256, so entry 7 has red 259 - 256 = 3. Green falls by one per entry, so
  // no two entries share a colour and a wrong index shows up as a wrong pixel.
  for (int i = 0; i < entries; ++i)
    p.palette.push_back(
        {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * i)});
  if (k.transparency && k.colorType == 3) {
    // Alpha is given for the first half of the palette, rounded up: 100 of 200 entries, 1 of 2.
    // PNG treats entries beyond the end of tRNS as opaque, so this covers the short chunk as well.
    for (int i = 0; i < (entries + 1) / 2; ++i) p.paletteAlpha.push_back(static_cast<std::uint8_t>(i * 97));
  } else if (k.transparency) {
    // Copying the colour of an existing pixel guarantees that at least one pixel matches it. In
    // RGB the offset is (2 x 37 + 3) x 3 = 231. A grey picture repeats its single sample in all
    // three places.
    const std::size_t at = (std::size_t{2} * kWidth + 3) * channels;  // pixel (3, 2) goes clear
    p.clearColor = {p.samples[at], p.samples[at + (channels > 1 ? 1 : 0)], p.samples[at + (channels > 1 ? 2 : 0)]};
  }
  return p;
}

// Red, green, blue, alpha at 8 bits to the picture over the checkerboard.
std::vector<std::uint8_t> OverChecker(const std::vector<std::uint8_t>& rgba) {
  // The input must hold kWidth x kHeight pixels of four bytes, because the loop takes its extent
  // from those constants and not from the vector. The row number is passed on because the
  // checkerboard depends on it.
  std::vector<std::uint8_t> rgb(rgba.size() / 4 * 3);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    pixel_forms::CompositeRowOverChecker(rgba.data() + std::size_t{y} * kWidth * 4, kWidth, y,
                                         rgb.data() + std::size_t{y} * kWidth * 3);
  return rgb;
}

// A picture's own samples, scaled to 8 bits, over the checkerboard.
std::vector<std::uint8_t> ExpectedFromSamples(const PngPicture& p) {
  // Meant for pictures that store colours, not palette indices: a one-channel sample is taken as
  // grey. PilReadsItRight sends no palette picture here.
  const int bits = p.bitDepth;
  const std::uint16_t opaque = static_cast<std::uint16_t>((1U << bits) - 1U);
  const int channels = ChannelsOfPngColorType(p.colorType);
  std::vector<std::uint8_t> rgba;
  for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; ++i) {
    const std::uint16_t* s = &p.samples[i * channels];
    const bool grey = channels <= 2;
    const std::uint16_t rgb[3] = {s[0], grey ? s[0] : s[1], grey ? s[0] : s[2]};
    // Compared at the full depth, before scaling. Two 16-bit samples that differ only slightly can
    // scale to the same 8-bit value, and then a pixel that should stay opaque would turn clear.
    const bool clear = p.clearColor && rgb[0] == (*p.clearColor)[0] &&
                       (grey || (rgb[1] == (*p.clearColor)[1] && rgb[2] == (*p.clearColor)[2]));
    const std::uint16_t alpha = channels == 2 || channels == 4 ? s[channels - 1] : (clear ? 0 : opaque);
    for (const std::uint16_t v : rgb) rgba.push_back(pixel_forms::ScaleSample(v, bits));
    rgba.push_back(pixel_forms::ScaleSample(alpha, bits));
  }
  return OverChecker(rgba);
}

// PIL truncates 16-bit samples, and matches a grey picture's clear value
// against samples it has already scaled up from 1, 2 or 4 bits.
bool PilReadsItRight(const PngPicture& p) {
  // Of the cases below this leaves out the 16-bit ones and grey at 1 and 4 bits with a clear
  // value. Grey at 8 bits with a clear value still goes to PIL.
  return p.bitDepth != 16 && !(p.colorType == 0 && p.bitDepth < 8 && p.clearColor);
}

// All fixtures are written first so that a single Python run can convert them; the decoder is then
// compared file by file.
TEST(PngReaderTest, EveryColourTypeAndDepthDecodesToTheReferencePixels) {
  const std::string python = FindPythonWithPil();
  if (python.empty()) GTEST_SKIP() << "no python3 with PIL (package python3-pil)";
  const std::vector<PngCase> cases = {
      {0, 1, false}, {0, 1, true},  {0, 2, false}, {0, 4, true},   {0, 8, false},  {0, 8, true},  {0, 16, false},
      {0, 16, true}, {2, 8, false}, {2, 8, true},  {2, 16, false}, {2, 16, true},  {3, 1, false}, {3, 2, true},
      {3, 4, false}, {3, 8, false}, {3, 8, true},  {4, 8, false},  {4, 16, false}, {6, 8, false}, {6, 16, false},
  };
  TempHome home;
  std::vector<std::string> pilFiles;
  std::vector<std::pair<PngPicture, std::string>> fixtures;
  for (const PngCase& k : cases)
    for (const bool interlaced : {false, true}) {
      const PngPicture p = MakePicture(k, interlaced);
      const std::string name = "t" + std::to_string(k.colorType) + "-" + std::to_string(k.bitDepth) +
                               (k.transparency ? "-trns" : "") + (interlaced ? "-adam7" : "") + ".png";
      fixtures.emplace_back(p, home.WriteFile(name, WritePng(p)));
      if (PilReadsItRight(p)) pilFiles.push_back(fixtures.back().second);
    }
  // The script sits in single quotes for the shell, so its own strings use double quotes. The line
  // breaks are real ones, which Python needs for the loop. Each file's RGBA bytes go to the same
  // path with .rgba added.
  std::string command = python +
                        " -c 'import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
                        "    open(f + \".rgba\", \"wb\").write(Image.open(f).convert(\"RGBA\").tobytes())'";
  for (const std::string& f : pilFiles) command += " '" + f + "'";
  ASSERT_TRUE(RunCommand(command));

  for (const auto& [picture, path] : fixtures) {
    SCOPED_TRACE(path);
    std::vector<std::uint8_t> expected;
    if (!PilReadsItRight(picture)) {
      expected = ExpectedFromSamples(picture);
    } else {
      const std::string rgba = ReadBytes(path + ".rgba");
      expected = OverChecker(std::vector<std::uint8_t>(rgba.begin(), rgba.end()));
    }
    const std::string png = ReadBytes(path);
    MemorySink sink;
    ASSERT_TRUE(DecodePng(BytesOf(png), sink)) << sink.error;
    EXPECT_EQ(sink.width, kWidth);
    EXPECT_EQ(sink.height, kHeight);
    EXPECT_EQ(sink.rows, static_cast<int>(kHeight));
    // Transparency rules out indices, since blending with the checkerboard yields colours outside
    // the palette. This sink did not ask for indices, so even an indexed picture is compared as
    // RGB.
    EXPECT_EQ(sink.indexed, picture.colorType == 3 && picture.paletteAlpha.empty());
    EXPECT_EQ(sink.pixels, expected);
  }
}

TEST(PngReaderTest, APaletteWithoutTransparencyGivesItsIndicesAndColourMap) {
  for (const int bits : {1, 2, 4, 8}) {
    for (const bool interlaced : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (interlaced ? " bits, interlaced" : " bits"));
      const PngPicture p = MakePicture({3, bits, false}, interlaced);
      const std::string png = WritePng(p);
      MemorySink sink(true);
      ASSERT_TRUE(DecodePng(BytesOf(png), sink)) << sink.error;
      ASSERT_TRUE(sink.WantsIndices());
      EXPECT_EQ(sink.colorCount, static_cast<int>(p.palette.size()));
      // Runs over all 256 slots, not just the palette, so the unused ones must read zero: at 1 bit
      // that is slots 2 to 255.
      for (std::size_t i = 0; i < 256; ++i) {
        const bool inPalette = i < p.palette.size();
        EXPECT_EQ(sink.colorMap[0][i], inPalette ? p.palette[i][0] : 0) << i;
        EXPECT_EQ(sink.colorMap[2][i], inPalette ? p.palette[i][2] : 0) << i;
      }
      // Indices arrive unpacked, one byte per pixel, whatever the depth: 37 x 21 = 777 bytes even
      // at 1 bit.
      EXPECT_EQ(sink.pixels, std::vector<std::uint8_t>(p.samples.begin(), p.samples.end()));
    }
  }
}

TEST(PngReaderTest, AnExifChunkTellsTheCamerasOrientation) {
  PngPicture p = MakePicture({2, 8, false}, false);
  const struct {
    std::string exif;
    int orientation;
  } cases[] = {{"", 1}, {ExifOrientationBlock(6), 6}, {ExifOrientationBlock(8, true), 8}};
  for (const auto& c : cases) {
    p.exif = c.exif;
    MemorySink sink;
    ASSERT_TRUE(DecodePng(BytesOf(WritePng(p)), sink)) << sink.error;
    EXPECT_EQ(sink.orientation, c.orientation);
    // Orientations 6 and 8 mean a quarter turn, yet the rows still number 21 and not 37: the
    // decoder reports the orientation and leaves the turning to others.
    EXPECT_EQ(sink.rows, static_cast<int>(p.height));
  }
}

TEST(PngReaderTest, RowsReachTheSinkAsTheyDecodeAndTheSinkCanStop) {
  // Noise, so that the compressed rows span several chunks.
  PngPicture p;
  p.width = 300;
  p.height = 200;
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < std::size_t{3} * p.width * p.height; ++i) {
    // A fixed seed makes the same noise on every run. The top byte is used because the low bits of
    // such a generator repeat after short periods.
    seed = seed * 1103515245U + 12345U;
    p.samples.push_back(static_cast<std::uint16_t>(seed >> 24));
  }
  const std::string png = WritePng(p);
  // Cut inside the picture data: the rows before the cut came, then the failure.
  MemorySink cut;
  EXPECT_FALSE(DecodePng(BytesOf(png.substr(0, png.size() * 2 / 3)), cut));
  EXPECT_GT(cut.rows, 0);
  EXPECT_LT(cut.rows, static_cast<int>(p.height));
  EXPECT_FALSE(cut.error.empty());

  for (const bool interlaced : {false, true}) {
    const std::string file = WritePng(MakePicture({6, 8, false}, interlaced));
    MemorySink stopping;
    stopping.stopAfterRows = 5;
    // A sink that stops early is no failure: the call returns true, leaves no error text and
    // delivers no row past the fifth, interlaced or not.
    EXPECT_TRUE(DecodePng(BytesOf(file), stopping)) << stopping.error;
    EXPECT_EQ(stopping.rows, 5);
    EXPECT_EQ(stopping.error, "");
  }
}

TEST(PngReaderTest, DamagedAndOversizedFilesFailWithTheirText) {
  const std::string good = WritePng(MakePicture({2, 8, false}, false));
  std::string badCrc = good;
  // Eight signature bytes, four of length, four of type and four of width come first, so byte 20
  // is the height's highest byte.
  badCrc[20] ^= 1;  // the height, under IHDR's checksum
  std::string badData = good;
  // The file's last 16 bytes are the picture data's checksum and the 12-byte IEND chunk, so 30
  // from the end lies before both.
  badData[good.size() - 30] ^= 0x55;  // inside the compressed rows
  // 8 bits of grey per pixel: a hundred-byte file cannot code 100000 x 100000.
  const std::string bomb = WithPngSize(WritePng(MakePicture({0, 8, false}, false)), 100000, 100000);
  struct Case {
    const char* what;
    std::string bytes;
    // How much the sink agrees to store. The picture needs 37 x 21 x 3 = 2331 bytes as RGB, so 1
    // << 30 is ample and 1000 is refused. The huge picture gets a limit far above its needs, so
    // its refusal has to come from the decoder.
    std::int64_t byteLimit;
    const char* error;  // empty: any text the library gives
  };
  const std::vector<Case> cases = {
      {"empty", "", 1 << 30, ""},
      {"not a PNG", "GIF89a not a png at all", 1 << 30, ""},
      {"signature only", good.substr(0, 8), 1 << 30, ""},
      {"header cut", good.substr(0, 20), 1 << 30, ""},
      {"header checksum", badCrc, 1 << 30, ""},
      {"no picture data", good.substr(0, 33), 1 << 30, ""},
      {"corrupt picture data", badData, 1 << 30, ""},
      {"zero width", WithPngSize(good, 0, kHeight), 1 << 30, ""},
      {"a tiny file claiming a huge picture", bomb, std::int64_t{1} << 62,
       "Not enough memory for a picture of 100000x100000 pixels"},
      {"past the storage limit", good, 1000, "storage refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySink sink(false, c.byteLimit);
    EXPECT_FALSE(DecodePng(BytesOf(c.bytes), sink));
    if (*c.error) {
      EXPECT_EQ(sink.error, c.error);
    } else {
      EXPECT_FALSE(sink.error.empty());
    }
  }
  // The loop above has already checked the failure and its text, so the result is ignored here and
  // only the count of begins matters.
  MemorySink bombSink;
  DecodePng(BytesOf(bomb), bombSink);
  EXPECT_EQ(bombSink.begins, 0);  // refused before anything was made for it
}

}  // namespace

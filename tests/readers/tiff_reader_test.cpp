// The TIFF core against tiff2rgba on files PIL, ImageMagick and tiffcp
// write: every kind of page in strips and tiles and in each compression,
// the Orientation tag, palette pages as indices, and bad files failing.
#include "readers/tiff_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/bad_files.h"
#include "tests/support/memory_sink.h"
#include "tests/support/reference_tools.h"
#include "tests/support/test_env.h"

namespace {

using testing_support::MemorySink;
using testing_support::RunTool;
using testing_support::TempHome;

// PIL draws a picture of `mode` (ramps, edges, and an alpha ramp where the
// mode has alpha) and saves it uncompressed.
bool DrawWithPil(const TempHome& home, const std::string& mode, int width, int height, const std::string& path) {
  // Red ramps across and green ramps down, each reaching 255 at the far edge: at width 37, x = 36
  // gives 255 * 36 // 36. Blue flips between 50 and 230 in blocks of 5 by 3, and alpha takes 17
  // steps from 0 to 255. Width and height must be at least 2, since the ramps divide by one less
  // than each.
  const std::string script =
      "from PIL import Image\n"
      "import sys\n"
      "mode, w, h, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]\n"
      "rgba = Image.new('RGBA', (w, h))\n"
      "rgba.putdata([(255 * x // (w - 1), 255 * y // (h - 1), 50 if (x // 5 + y // 3) % 2 else 230,\n"
      "               255 * ((x + 2 * y) % 17) // 16) for y in range(h) for x in range(w)])\n"
      "if mode == 'I;16':\n"
      "    im = Image.new('I;16', (w, h))\n"
      "    im.putdata([(65535 * x * y) // ((w - 1) * (h - 1)) for y in range(h) for x in range(w)])\n"
      "elif mode == 'P':\n"
      "    im = rgba.convert('RGB').quantize(colors=40)\n"
      "else:\n"
      "    im = rgba.convert(mode)\n"
      "im.save(path, compression='raw')\n";
  // Paths and mode go in single quotes through the shell, so none of them may hold a single quote.
  // The script file is written again on each call.
  return RunTool("/usr/bin/python3 '" + home.WriteFile("draw.py", script) + "' '" + mode + "' " +
                 std::to_string(width) + " " + std::to_string(height) + " '" + path + "'");
}

// tiff2rgba's RGBA, premultiplied as libtiff gives it, over the
// checkerboard: the pixels a core must give.
std::vector<std::uint8_t> Reference(const TempHome& home, const std::string& tiff) {
  // Returns an empty vector when a tool fails, which then shows up as a mismatch with the decoded
  // pixels. Both work files have fixed names in `home`, so each call replaces the ones before.
  const std::string rgba = home.Path("reference.tif").string();
  const std::string raw = home.Path("reference.raw").string();
  // Without compression the strips of the output are the RGBA samples themselves, which lets the
  // script below copy them out by offset (tag 273) and byte count (tag 279).
  if (!RunTool("tiff2rgba -c none '" + tiff + "' '" + rgba + "'")) return {};
  // The strips' bytes as they stand: PIL would undo the premultiplying.
  const std::string script =
      "from PIL import Image\n"
      "import sys\n"
      "im = Image.open(sys.argv[1])\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "out = b''.join(data[o:o + n] for o, n in zip(im.tag_v2[273], im.tag_v2[279]))\n"
      "open(sys.argv[2], 'wb').write(bytes([im.width % 256, im.width // 256]) + out)\n";
  if (!RunTool("/usr/bin/python3 '" + home.WriteFile("strips.py", script) + "' '" + rgba + "' '" + raw + "'"))
    return {};
  const std::vector<std::uint8_t> bytes = testing_support::ReadFileBytes(raw);
  if (bytes.size() < 2) return {};
  // The script puts the width in front of the samples, low byte first: 37 arrives as 37, 0. The
  // width is needed to turn a running pixel number back into a column and a row.
  const std::uint32_t width = bytes[0] | (bytes[1] << 8);
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 2; i + 3 < bytes.size(); i += 4) {
    const std::size_t pixel = (i - 2) / 4;
    // Squares are 8 pixels wide and high, and the sum of the two square numbers picks the shade:
    // pixel (8, 0) gives 1 and so 0x99, pixel (8, 8) gives 2 and so 0xCC.
    const std::uint32_t ground =
        (((pixel % width) / 8 + (pixel / width) / 8) & 1U) == 0 ? 0xCC : 0x99;  // the checkerboard
    const std::uint32_t alpha = bytes[i + 3];
    // The colour already carries its alpha, so only the ground is weighted. With colour 100, alpha
    // 128 and ground 204 the sum is 25500 + 25908 + 127, and dividing by 255 gives 202. The 127
    // rounds to nearest, and the min holds a colour greater than its alpha within a byte. At alpha
    // 255 the colour comes through unchanged.
    for (int c = 0; c < 3; ++c)
      rgb.push_back(
          static_cast<std::uint8_t>(std::min(255U, (bytes[i + c] * 255U + ground * (255U - alpha) + 127U) / 255U)));
  }
  return rgb;
}

// The size of 37 by 150 leaves partial pieces at the edges. Tiles of 16 by 16 need three columns,
// the last with 5 pixels of picture, and ten rows, the last with 6 lines. Strips of 7 rows end
// with one of 3.
TEST(TiffReader, DecodesAsTiff2rgbaDoes) {
  TempHome home;
  struct Case {
    const char* mode;    // PIL's, or "RGB16"/"RGBA16" written by ImageMagick
    const char* tiffcp;  // how tiffcp stores it ("" keeps the writer's file)
    int orientation;     // set on the copy
  } cases[] = {
      {"RGB", "", 1},
      {"RGB", "-c lzw -r 5", 1},
      {"RGB", "-c zip -t -w 16 -l 16", 1},
      {"RGB", "-c packbits -r 7", 3},
      {"RGB", "-c jpeg -r 16", 1},  // YCbCr, subsampled
      {"RGB", "-c jpeg:r -t -w 16 -l 16", 4},
      {"RGBA", "-c lzw -r 5", 1},
      {"RGBA", "-c zip -t -w 32 -l 16", 3},
      {"L", "-c packbits", 1},
      {"I;16", "-c zip -r 9", 1},
      {"1", "-c g3 -r 5", 1},
      {"1", "-c g4", 4},
      {"P", "-c lzw -t -w 16 -l 16", 1},  // a tiled palette page: as RGB
      {"CMYK", "-c lzw", 1},
      {"RGB16", "-c zip -r 5", 1},
      {"RGBA16", "-c lzw -r 5", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.tiffcp + " orientation " + std::to_string(c.orientation));
    const std::string source = home.Path("source.tif").string();
    const std::string tiff = home.Path("stored.tif").string();
    const std::string mode = c.mode;
    // PIL's RGB and RGBA modes hold 8 bits a channel, so the 16-bit sources start as PNG files and
    // convert turns them into TIFF.
    if (mode == "RGB16" || mode == "RGBA16") {
      const std::string png = home.Path("source.png").string();
      ASSERT_TRUE(testing_support::WritePng(testing_support::TestPattern(37, 150, mode == "RGB16" ? 3 : 4, 16), png));
      ASSERT_TRUE(RunTool("convert '" + png + "' -depth 16 -compress none '" + source + "'"));
    } else {
      ASSERT_TRUE(DrawWithPil(home, mode, 37, 150, source));
    }
    // tiffcp stores the uncompressed source again in the layout and compression under test. With
    // empty options it still makes the copy, so the steps below find stored.tif in every case.
    ASSERT_TRUE(RunTool("tiffcp " + std::string(c.tiffcp) + " '" + source + "' '" + tiff + "'"));
    // Tag 274 is Orientation. It is set after tiffcp has written the copy, and only the tag
    // changes: the stored pixels stay in their order, so the reader has to do the turning.
    if (c.orientation != 1) {
      ASSERT_TRUE(RunTool("tiffset -s 274 " + std::to_string(c.orientation) + " '" + tiff + "'"));
    }
    MemorySink sink;
    ASSERT_TRUE(DecodeTiff(testing_support::ReadFileBytes(tiff), sink)) << sink.error;
    // The orientations in the table are 1, 3 and 4, none of which swaps the sides, so one width
    // and height serve all cases.
    EXPECT_EQ(sink.width, 37U);
    EXPECT_EQ(sink.height, 150U);
    EXPECT_TRUE(sink.warning.empty()) << sink.warning;
    std::string where;
    // The reference is made from the stored copy, not from the source. For the JPEG cases both
    // sides thus start from the same lossy data and can be held to no difference at all.
    EXPECT_EQ(testing_support::CountDifferences(sink.pixels, Reference(home, tiff), 0, where), 0U) << where;
  }
}

// A palette page in strips keeps its palette: indices for a palette
// display, its colours for the others, and tiff2rgba's colours either way.
TEST(TiffReader, PalettePagesAreIndexed) {
  TempHome home;
  const std::string tiff = home.Path("palette.tif").string();
  const std::string packed = home.Path("palette4.tif").string();
  ASSERT_TRUE(DrawWithPil(home, "P", 37, 70, tiff));
  ASSERT_TRUE(RunTool("tiffcp -c lzw -r 5 '" + tiff + "' '" + packed + "'"));
  const std::string four = home.Path("four.tif").string();
  // Sixteen colours at 4 bits put two pixels in a byte. A row of 37 pixels takes 19 bytes, with
  // half of the last one unused.
  ASSERT_TRUE(RunTool("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + tiff +
                      "').quantize(colors=16); im.save('" + four + "', compression='packbits', bits=4)\""));
  for (const std::string& file : {tiff, packed, four}) {
    SCOPED_TRACE(file);
    const std::vector<std::uint8_t> expected = Reference(home, file);
    // The same file is decoded once for a sink that wants indices and once for one that wants
    // colours. The page counts as indexed both times, but stores 2590 bytes in the first case and
    // 7770 in the second.
    for (bool indices : {true, false}) {
      MemorySink sink(indices);
      ASSERT_TRUE(DecodeTiff(testing_support::ReadFileBytes(file), sink)) << sink.error;
      EXPECT_TRUE(sink.indexed);
      EXPECT_EQ(sink.pixels.size(), std::size_t{37} * 70 * (indices ? 1 : 3));
      std::vector<std::uint8_t> shown;
      for (std::uint32_t y = 0; y < sink.height; ++y) {
        for (std::uint32_t x = 0; x < sink.width; ++x) {
          // RgbAt gives one 0xRRGGBB value whichever form the sink holds. Splitting it into bytes
          // lets both forms be compared with the same RGB reference.
          const std::uint32_t rgb = sink.RgbAt(x, y);
          shown.insert(shown.end(), {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                     static_cast<std::uint8_t>(rgb)});
        }
      }
      std::string where;
      EXPECT_EQ(testing_support::CountDifferences(shown, expected, 0, where), 0U) << where;
    }
  }
}

// Six pixels a, b, c over d, e, f, shown as each of the eight orientations
// says, true colour and palette.
TEST(TiffReader, ShowsEachOrientationUpright) {
  TempHome home;
  const std::string source = home.Path("six.tif").string();
  ASSERT_TRUE(
      RunTool("/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (3, 2)); "
              "im.putdata([(255,0,0),(0,255,0),(0,0,255),(255,255,0),(0,255,255),(255,0,255)]); "
              "im.save('" +
              source + "', compression='raw')\""));
  // Letters stand for places in this table, a for 0 up to f for 5, so a shown letter minus 'a'
  // picks its colour.
  const std::uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  // Indexed by the tag's value, with an empty entry for 0 because orientations start at 1. Each
  // string lists the upright picture row by row: for 6, "daebfc" at width 2 reads da, eb, fc,
  // which is the original turned a quarter clockwise.
  const char* shown[9] = {"", "abcdef", "cbafed", "fedcba", "defabc", "adbecf", "daebfc", "fcebda", "cfbead"};
  for (const char* mode : {"RGB", "P"}) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::string(mode) + " orientation " + std::to_string(orientation));
      const std::string tiff = home.Path("oriented.tif").string();
      ASSERT_TRUE(RunTool("/usr/bin/python3 -c \"from PIL import Image; Image.open('" + source + "').convert('" + mode +
                          "').save('" + tiff + "', compression='raw')\""));
      ASSERT_TRUE(RunTool("tiffset -s 274 " + std::to_string(orientation) + " '" + tiff + "'"));
      MemorySink sink(true);
      ASSERT_TRUE(DecodeTiff(testing_support::ReadFileBytes(tiff), sink)) << sink.error;
      EXPECT_EQ(sink.indexed, std::string(mode) == "P");
      // Orientations 5 to 8 swap rows and columns, so the 3 by 2 picture comes out 2 by 3. The
      // size is asserted because the loop below finds its columns and rows from it.
      const bool turned = orientation >= 5;
      ASSERT_EQ(sink.width, turned ? 2U : 3U);
      ASSERT_EQ(sink.height, turned ? 3U : 2U);
      // With orientation 6 and i = 3, the pixel is column 1 of row 1. The letter there is b, so
      // pure green is expected.
      for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(sink.RgbAt(i % sink.width, i / sink.width), colours[shown[orientation][i] - 'a']) << "pixel " << i;
    }
  }
}

TEST(TiffReader, BadFilesFailWithTheirText) {
  TempHome home;
  const std::string plain = home.Path("plain.tif").string();
  const std::string huge = home.Path("huge.tif").string();
  ASSERT_TRUE(DrawWithPil(home, "RGB", 40, 150, plain));
  ASSERT_TRUE(RunTool("tiffcp -c lzw '" + plain + "' '" + huge + "'"));
  // Tags 256 and 257 are the width and the height. Only the claim grows, to 3.6 billion pixels,
  // while the strips still hold a picture of 40 by 150.
  ASSERT_TRUE(RunTool("tiffset -s 256 60000 '" + huge + "' && tiffset -s 257 60000 '" + huge + "'"));
  const std::vector<std::uint8_t> file = testing_support::ReadFileBytes(plain);
  // The 8 bytes of "header only" are a whole TIFF header whose directory is gone. In the last
  // entry the file is sound, but its 18000 bytes of RGB pixels do not fit the limit of 1000.
  const std::vector<testing_support::BadFile> files = {
      {"empty", {}, 1 << 30, "Cannot read TIFF header"},
      {"garbage", std::vector<std::uint8_t>(300, 0x5A), 1 << 30, "Not a TIFF"},
      {"header only", std::vector<std::uint8_t>(file.begin(), file.begin() + 8), 1 << 30, ""},
      {"a huge size in a small file", testing_support::ReadFileBytes(huge), 1 << 30,
       "Not enough memory for a picture of 60000x60000 pixels"},
      {"more than the storage", file, 1000, "storage refused"},
  };
  testing_support::ExpectEachFails(DecodeTiff, files);
}

// A file cut in its pixels shows the rows it had, and says why it stopped.
TEST(TiffReader, ACutFileShowsWhatItHad) {
  TempHome home;
  const std::string plain = home.Path("plain.tif").string();
  const std::string strips = home.Path("strips.tif").string();
  ASSERT_TRUE(DrawWithPil(home, "RGB", 40, 300, plain));
  // Strips of 8 rows make 38 separate pieces of the 300 rows, so whole strips lie ahead of the
  // damage and can still be decoded.
  ASSERT_TRUE(RunTool("tiffcp -c lzw -r 8 '" + plain + "' '" + strips + "'"));
  // The zeroed span runs from the middle to 600 bytes before the end, so the file must be longer
  // than 1200 bytes or the range would run backwards.
  std::vector<std::uint8_t> file = testing_support::ReadFileBytes(strips);
  // tiffcp writes the directory after the strips: keep it, lose the second half of the strips.
  std::fill(file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2), file.end() - 600, 0);
  MemorySink sink;
  // Damage in the pixels is not a failure here, unlike the bad files above: the decode returns
  // true, the row count stops between 0 and 300, and the reason arrives as a warning.
  EXPECT_TRUE(DecodeTiff(file, sink)) << sink.error;
  EXPECT_GT(sink.rows, 0);
  EXPECT_LT(sink.rows, 300);
  EXPECT_FALSE(sink.warning.empty());
}

}  // namespace

// GIF and BMP files written by other software (ImageMagick's convert and
// Python's PIL), made at test time: the decoded pixels equal those writers'
// own reading of the same files.
#include <gtest/gtest.h>

#include "readers/loaders.h"
#include "readers/pixel_forms.h"
#include "tests/readers/row_reader_harness.h"
#include "tests/support/test_env.h"

using namespace testing_support;

namespace {

// Both members are paths of files on disk. The second holds bare RGB bytes with no header, so its
// length alone tells how many pixels the writer saw.
struct Written {
  std::string file;    // the picture
  std::string pixels;  // the writer's own reading: RGB, top row first
};

// Decodes the same file for a 32-bit and for an 8-bit palette display and holds both results
// against one reference. An ASSERT here returns only from this helper, so the caller's loop still
// goes on to its next file.
void ExpectSameAsWriter(PictureLoader loader, const Written& w) {
  const std::string expected = ReadBytes(w.pixels);
  // An empty reference would leave nothing to compare with, so it stops the check before any
  // decode.
  ASSERT_FALSE(expected.empty()) << w.pixels;
  for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
    const DecodedPicture p = DecodePicture(loader, w.file, model);
    ASSERT_TRUE(p.ok) << w.file << ": " << p.message;
    EXPECT_EQ(p.message, "") << w.file;
    // The sizes must agree before the comparison below: std::equal is given no end for `expected`
    // and would read past it if it were shorter.
    ASSERT_EQ(p.rgb.size(), expected.size()) << w.file;
    // True-colour rows on a palette display show in the system palette's colours.
    if (model.hasPalette && !p.palette) continue;
    // The reference is held in a std::string, whose char may be signed: a byte of 200 would then
    // read as -56 and never equal the decoded 200 without the cast.
    EXPECT_TRUE(std::equal(p.rgb.begin(), p.rgb.end(), expected.begin(),
                           [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
        << w.file << " on " << model.bitsPerPixel << " bits";
  }
}

bool HaveConvert() { return RunCommand("convert -version"); }

// Each case: convert's options, the output's name glued to the last one
// (a format prefix such as BMP3: or a blank).
struct ImageMagickCase {
  const char* name;
  // Pasted straight in front of the quoted output path, so the ending matters: "BMP3:" and
  // '/dir/true.bmp' join into the one shell word BMP3:/dir/true.bmp, while a trailing blank leaves
  // the path a word of its own.
  const char* options;
};

// Writes each case into one temporary directory, which lasts until every decode is done. A convert
// command that fails ends the whole list, as its ASSERT returns from this function.
void ExpectImageMagickPixels(PictureLoader load, std::initializer_list<ImageMagickCase> cases) {
  TempHome home;
  const std::string dir = home.Root().string();
  for (const ImageMagickCase& c : cases) {
    const Written w{dir + "/" + c.name, dir + "/" + c.name + ".rgb"};
    ASSERT_TRUE(RunCommand("convert " + std::string(c.options) + "'" + w.file + "'")) << c.name;
    // The reference is read back from the written file, not taken from the plasma source, so
    // whatever the colour reduction changed is in both sides of the comparison. At depth 8 the
    // rgb: form is three bytes a pixel.
    ASSERT_TRUE(RunCommand("convert '" + w.file + "' -depth 8 'rgb:" + w.pixels + "'")) << c.name;
    ExpectSameAsWriter(load, w);
  }
}

TEST(RowReaderInteropTest, ImageMagickGifsDecodeToItsPixels) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed (package imagemagick)";
  ExpectImageMagickPixels(LoadGif,
                          {
                              {"plasma.gif", "-seed 7 -size 173x91 plasma:fractal -colors 200 "},
                              {"interlaced.gif", "-seed 8 -size 97x203 plasma:fractal -colors 256 -interlace GIF "},
                              {"few.gif", "-seed 9 -size 31x17 plasma:fractal -colors 5 "},
                              {"big.gif", "-seed 10 -size 640x480 plasma:fractal -colors 256 "},
                          });
}

TEST(RowReaderInteropTest, ImageMagickBmpsDecodeToItsPixels) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed (package imagemagick)";
  // None of these widths fills a row to the 4-byte boundary BMP rows end on: 35 true-colour pixels
  // take 105 bytes and are stored in 108, and 61 palette indices are stored in 64.
  ExpectImageMagickPixels(
      LoadBmp,
      {
          {"true.bmp", "-seed 3 -size 35x17 plasma:fractal -type TrueColor -compress None BMP3:"},
          {"palette.bmp", "-seed 4 -size 61x33 plasma:fractal -colors 100 -type Palette -compress None BMP3:"},
          {"os2-true.bmp", "-seed 5 -size 19x23 plasma:fractal -type TrueColor -compress None BMP2:"},
          {"os2-palette.bmp", "-seed 6 -size 45x9 plasma:fractal -colors 70 -type Palette -compress None BMP2:"},
      });
}

// What convert writes by default today: the V5 header, run lengths for a
// palette it is asked to compress, 4 and 1 bits for few colours, bit masks
// for alpha (composited over the checkerboard here).
TEST(RowReaderInteropTest, ImageMagicksCurrentBmpsDecodeToItsPixels) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed (package imagemagick)";
  // The small depths also end inside a byte: 29 pixels of 4 bits need 14.5 bytes, and 43 pixels of
  // 1 bit need 5 bytes and 3 bits, before the padding to 4 bytes.
  ExpectImageMagickPixels(
      LoadBmp, {
                   {"v5-true.bmp", "-seed 11 -size 37x19 plasma:fractal -type TrueColor BMP:"},
                   {"v5-rle8.bmp", "-seed 12 -size 64x41 plasma:fractal -colors 60 -type Palette -compress RLE BMP:"},
                   {"v5-16.bmp", "-seed 13 -size 29x13 plasma:fractal -colors 16 -type Palette -compress None BMP:"},
                   {"v5-bilevel.bmp", "-seed 14 -size 43x21 plasma:fractal -monochrome BMP:"},
               });
  TempHome home;
  const std::string file = home.Path("alpha.bmp").string();
  const std::string rgba = home.Path("alpha.rgba").string();
  // The second gradient becomes the alpha channel, so the picture goes from opaque at the top to
  // clear at the bottom and meets the values between on the way.
  ASSERT_TRUE(
      RunCommand("convert -size 41x23 gradient:red-blue \\( -size 41x23 gradient:white-black \\) "
                 "-alpha off -compose CopyOpacity -composite BMP:'" +
                 file + "'"));
  ASSERT_TRUE(RunCommand("convert '" + file + "' -depth 8 'rgba:" + rgba + "'"));
  const std::string theirs = ReadBytes(rgba);
  // The loop below walks 23 rows of 164 bytes by pointer, so the reference must hold all 3772
  // bytes first.
  ASSERT_EQ(theirs.size(), std::size_t{41 * 23 * 4});
  std::vector<std::uint8_t> expected(41 * 23 * 3);
  for (std::uint32_t y = 0; y < 23; y++) {
    // convert gives plain RGBA, so the checkerboard is laid under it here. The row number goes
    // along with the pixels because the pattern changes down the picture as well as across.
    pixel_forms::CompositeRowOverChecker(reinterpret_cast<const std::uint8_t*>(theirs.data()) + 41 * 4 * y, 41, y,
                                         &expected[41 * 3 * y]);
  }
  const DecodedPicture p = DecodePicture(LoadBmp, file, DisplayModel::Rgb32());
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.rgb, expected);
}

TEST(RowReaderInteropTest, PilGifsAndBmpsDecodeToItsPixels) {
  const std::string python = FindPythonWithPil();
  if (python.empty()) GTEST_SKIP() << "no python3 with PIL (package python3-pil)";
  TempHome home;
  const std::string dir = home.Root().string();
  const std::string script = dir + "/write.py";
  // The PPM is split at its first three newlines only. Pixel bytes may themselves be 10, and a
  // split without that limit would cut the picture short at the first of them.
  WriteBytes(script, R"(import random, sys
from PIL import Image
d = sys.argv[1]
rnd = random.Random(5)
def save(im, name, **kw):
    im.save(d + '/' + name, **kw)
    Image.open(d + '/' + name).convert('RGB').save(d + '/' + name + '.ppm')
    with open(d + '/' + name + '.ppm', 'rb') as f:
        data = f.read()
    # P6 header: magic, width, height, maxval, then the RGB bytes
    parts = data.split(b'\n', 3)
    with open(d + '/' + name + '.rgb', 'wb') as f:
        f.write(parts[3])
def paletted(w, h, colours):
    im = Image.new('P', (w, h))
    im.putpalette([rnd.randrange(256) for _ in range(3 * colours)])
    im.putdata([min(colours - 1, (x * y + rnd.randrange(3)) % colours) for y in range(h) for x in range(w)])
    return im
save(paletted(123, 45, 256), 'seq.gif', interlace=0)
save(paletted(67, 89, 256), 'inter.gif', interlace=1)
save(paletted(40, 30, 16), 'small.gif', interlace=0)
save(paletted(77, 21, 256), 'p.bmp')
rgb = Image.new('RGB', (53, 29))
rgb.putdata([(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(53 * 29)])
save(rgb, 'rgb.bmp')
)");
  // The script writes all five pictures and their .rgb references in one run, so both loops below
  // depend on it having succeeded.
  ASSERT_TRUE(RunCommand(python + " '" + script + "' '" + dir + "'"));
  for (const char* name : {"seq.gif", "inter.gif", "small.gif"}) {
    ExpectSameAsWriter(LoadGif, {dir + "/" + name, dir + "/" + name + ".rgb"});
  }
  for (const char* name : {"p.bmp", "rgb.bmp"}) {
    ExpectSameAsWriter(LoadBmp, {dir + "/" + name, dir + "/" + name + ".rgb"});
  }
}

}  // namespace

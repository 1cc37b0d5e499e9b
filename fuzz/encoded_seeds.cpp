// Seeds written by ImageMagick, tiffcp, avifenc, heif-enc, cjxl and PIL from the
// tests' pattern pictures.
#include "fuzz/encoded_seeds.h"

#include <vector>

#include "tests/support/reference_tools.h"

namespace {

using testing_support::RunTool;

// One row of a corpus table. The pattern is written as a PNG with `channels` and `bits`, then
// `command` turns it into the seed called `name`, whose ending also tells convert which format to
// write.
struct Seed {
  const char* name;
  int channels;
  int bits;
  const char* command;  // the encoder's command: %in is a PNG of the pattern, %out the seed
};

// Puts `with` in place of each `what`, which must not be empty, since an empty string is found at
// every position.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  // The search goes on behind the inserted text, so a path that itself holds `what` is not
  // replaced again and the loop ends.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The rows run one after another because they share one pattern.png, written anew for each row's
// channels and depth and removed afterwards.
void Write(const std::vector<Seed>& seeds, const std::string& folder) {
  for (const Seed& seed : seeds) {
    const std::string png = folder + "/pattern.png";
    testing_support::WritePng(testing_support::TestPattern(24, 16, seed.channels, seed.bits), png);
    // The quotes belong to the replacement, so a suffix in a command still joins the path:
    // %out.src becomes '.../seed-tiles-turned.tif'.src, one word to the shell. The folder itself
    // must hold no single quote.
    const std::string out = "'" + folder + "/seed-" + seed.name + "'";
    RunTool(Replace(Replace(seed.command, "%in", "'" + png + "'"), "%out", out));
    // With -f, rm does not complain when one of the two files was not written.
    RunTool("rm -f '" + png + "' '" + png + ".raw'");
  }
}

// PIL writes the animated PNG: rolled copies of the pattern, each disposal
// and blend.
const std::vector<Seed> kPngSeeds = {
    {"animated.png", 4, 8,
     "/usr/bin/python3 -c 'import sys\nfrom PIL import Image, ImageChops\n"
     "a = Image.open(sys.argv[1]).convert(\"RGBA\")\n"
     "a.save(sys.argv[2], save_all=True, append_images=[ImageChops.offset(a, 3, 1), ImageChops.offset(a, 0, 4)],"
     " disposal=[0, 1, 2], blend=[0, 1, 0], duration=[40, 60, 80], loop=2)' %in %out"},
};

// Tag 274 is the orientation, and 6 asks for a quarter turn. With 16 x 16 tiles the 24 pixels of
// width take two tiles, the second only half used. The rm after ';' runs even when an earlier step
// failed.
const std::vector<Seed> kTiffSeeds = {
    {"rgb.tif", 3, 8, "convert %in -compress none %out"},
    {"lzw-alpha.tif", 4, 8, "convert %in -compress lzw %out"},
    {"zip-16.tif", 3, 16, "convert %in -depth 16 -compress zip %out"},
    {"jpeg.tif", 3, 8, "convert %in -compress jpeg -quality 60 %out"},
    {"packbits-grey.tif", 3, 8, "convert %in -colorspace gray -compress rle %out"},
    {"g4.tif", 3, 8, "convert %in -monochrome -compress group4 %out"},
    {"palette.tif", 3, 8, "convert %in -colors 16 -type palette -compress lzw %out"},
    {"cmyk.tif", 3, 8, "convert %in -colorspace cmyk -compress lzw %out"},
    {"tiles-turned.tif", 3, 8,
     "convert %in -compress none %out.src && tiffcp -c zip -t -w 16 -l 16 %out.src %out && tiffset -s 274 6 %out "
     "; rm -f %out.src"},
};

// The 10-bit seed starts from a 16-bit pattern, so its low bits carry real detail. The sequence's
// second frame is the pattern rolled by 3 and 1.
const std::vector<Seed> kAvifSeeds = {
    {"lossless.avif", 3, 8, "avifenc -l %in %out"},
    {"alpha-10.avif", 4, 16, "avifenc -d 10 -y 420 --min 20 --max 30 %in %out"},
    {"turned.avif", 3, 8, "avifenc -d 8 --min 30 --max 40 --irot 1 --imir 1 %in %out"},
    {"sequence.avif", 4, 8,
     "convert %in -roll +3+1 %out.2.png && avifenc -l --timescale 10 %in %out.2.png %out ; rm -f %out.2.png"},
};

const std::vector<Seed> kHeifSeeds = {
    {"plain.heic", 3, 8, "heif-enc -q 50 -o %out %in"},
    {"alpha.heic", 4, 8, "heif-enc -q 50 -o %out %in"},
    {"deep.heic", 3, 16, "heif-enc -b 10 -q 50 -o %out %in"},
};

// The animated seed goes through a GIF, which hands cjxl both frames, their delay and the loop
// count in one input.
const std::vector<Seed> kJxlSeeds = {
    {"lossless.jxl", 3, 8, "cjxl -d 0 %in %out"},
    {"alpha.jxl", 4, 8, "cjxl -d 1.5 %in %out"},
    {"deep.jxl", 3, 16, "cjxl -d 1 %in %out"},
    {"animated.jxl", 3, 8,
     "convert %in -roll +3+1 %out.2.png && convert -delay 10 %in %out.2.png -loop 2 %out.gif && "
     "cjxl -d 0 %out.gif %out ; rm -f %out.2.png %out.gif"},
};

}  // namespace

// The result tells only whether `reader` has a table here; it does not report how the commands
// fared.
bool WriteEncodedSeeds(const std::string& reader, const std::string& folder) {
  if (reader == "tiff")
    Write(kTiffSeeds, folder);
  else if (reader == "png")
    Write(kPngSeeds, folder);
  else if (reader == "avif")
    Write(kAvifSeeds, folder);
  else if (reader == "heif")
    Write(kHeifSeeds, folder);
  else if (reader == "jxl")
    Write(kJxlSeeds, folder);
  else
    return false;
  return true;
}

// Seeds written by ImageMagick, tiffcp, avifenc, heif-enc and cjxl from the
// tests' pattern pictures.
#include "fuzz/encoded_seeds.h"

#include <vector>

#include "tests/support/reference_tools.h"

namespace {

using testing_support::RunTool;

struct Seed {
  const char* name;
  int channels;
  int bits;
  const char* command;  // the encoder's command: %in is a PNG of the pattern, %out the seed
};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

void Write(const std::vector<Seed>& seeds, const std::string& folder) {
  for (const Seed& seed : seeds) {
    const std::string png = folder + "/pattern.png";
    testing_support::WritePng(testing_support::TestPattern(24, 16, seed.channels, seed.bits), png);
    const std::string out = "'" + folder + "/seed-" + seed.name + "'";
    RunTool(Replace(Replace(seed.command, "%in", "'" + png + "'"), "%out", out));
    RunTool("rm -f '" + png + "' '" + png + ".raw'");
  }
}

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

const std::vector<Seed> kAvifSeeds = {
    {"lossless.avif", 3, 8, "avifenc -l %in %out"},
    {"alpha-10.avif", 4, 16, "avifenc -d 10 -y 420 --min 20 --max 30 %in %out"},
    {"turned.avif", 3, 8, "avifenc -d 8 --min 30 --max 40 --irot 1 --imir 1 %in %out"},
};

const std::vector<Seed> kHeifSeeds = {
    {"plain.heic", 3, 8, "heif-enc -q 50 -o %out %in"},
    {"alpha.heic", 4, 8, "heif-enc -q 50 -o %out %in"},
    {"deep.heic", 3, 16, "heif-enc -b 10 -q 50 -o %out %in"},
};

const std::vector<Seed> kJxlSeeds = {
    {"lossless.jxl", 3, 8, "cjxl -d 0 %in %out"},
    {"alpha.jxl", 4, 8, "cjxl -d 1.5 %in %out"},
    {"deep.jxl", 3, 16, "cjxl -d 1 %in %out"},
};

}  // namespace

bool WriteEncodedSeeds(const std::string& reader, const std::string& folder) {
  if (reader == "tiff")
    Write(kTiffSeeds, folder);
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

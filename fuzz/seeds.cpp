// miravel-fuzz-seeds READER FOLDER: writes a small seed corpus for a fuzz
// target with the tests' fixture writers (gif, bmp, jpeg or pcd) or the
// formats' own encoders (tiff, avif, heif, jxl).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/encoded_seeds.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/gif_writer.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/pcd_writer.h"

using namespace testing_support;

namespace {

void Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::ofstream(folder + "/seed-" + name, std::ios::binary) << bytes;
}

std::vector<std::uint8_t> Pattern(int n, int colors) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; i++) v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 + i / 5) % colors);
  return v;
}

void GifSeeds(const std::string& folder) {
  std::vector<GifColor> map;
  for (int i = 0; i < 256; i++) map.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7});
  const std::vector<GifColor> small(map.begin(), map.begin() + 4);
  Write(folder, "seq.gif", MakeGif(13, 7, Pattern(91, 4), small));
  Write(folder, "interlaced.gif", MakeGif(9, 21, Pattern(189, 200), map, true));
  Write(folder, "wide-codes.gif", MakeGif(64, 64, Pattern(4096, 256), map));
  GifFile local;
  local.width = 5;
  local.height = 3;
  local.globalMap = map;
  local.localMap = small;
  local.minimumCodeSize = 2;
  local.beforeImage =
      std::string("!\xF9\x04\x01\x00\x00\x00", 7) + std::string(1, '\0') + "!\xFE\x02hi" + std::string(1, '\0');
  local.imageData = GifSubBlocks(PackGifCodes(LzwEncodeGif(Pattern(15, 4), 2), 2), 3);
  Write(folder, "local-map.gif", local.Bytes());
}

void BmpSeeds(const std::string& folder) {
  std::vector<BmpColor> table;
  for (int i = 0; i < 256; i++) table.push_back({static_cast<std::uint8_t>(i), 3, static_cast<std::uint8_t>(255 - i)});
  for (int headerSize : {12, 40, 64}) {
    for (int bits : {8, 24}) {
      BmpFile f;
      f.headerSize = headerSize;
      f.bitCount = bits;
      f.width = 5;
      f.height = 3;
      if (bits == 8) {
        f.colorTable = headerSize == 12 ? table : std::vector<BmpColor>(table.begin(), table.begin() + 16);
        f.colorsUsed = headerSize == 12 ? 0 : 16;
      }
      const auto pixels = Pattern(15 * (bits / 8), bits == 8 ? 16 : 256);
      for (int y = 0; y < 3; y++) {
        const int n = 5 * (bits / 8);
        f.rows.emplace_back(pixels.begin() + y * n, pixels.begin() + (y + 1) * n);
      }
      Write(folder, std::to_string(headerSize) + "-" + std::to_string(bits) + ".bmp", f.Bytes());
    }
  }
}

void JpegSeeds(const std::string& folder) {
  Write(folder, "baseline.jpg", EncodeJpeg(PhotoLikePicture(19, 11)));
  Write(folder, "progressive.jpg", EncodeJpeg(PhotoLikePicture(16, 9, 2), 75, true));
  Write(folder, "grey.jpg", EncodeJpeg(SolidPicture(8, 8, {128})));
  Write(folder, "cmyk.jpg", EncodeJpeg(SolidPicture(9, 5, {10, 20, 30, 40})));
}

// The first byte picks the whole-pack layout on a 1024x768 screen.
void PcdSeeds(const std::string& folder) {
  PcdPack pack;
  pack.base16 = UniformPcdLevel(192, 128, {140, 150, 120});
  pack.base4 = UniformPcdLevel(384, 256, {140, 150, 120});
  pack.base = UniformPcdLevel(768, 512, {140, 150, 120});
  Write(folder, "base.pcd", std::string(1, '\x02') + WritePcd(pack));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: miravel-fuzz-seeds READER FOLDER\n");
    return 2;
  }
  const std::string reader = argv[1];
  if (reader == "gif") GifSeeds(argv[2]);
  if (reader == "bmp") BmpSeeds(argv[2]);
  if (reader == "jpeg") JpegSeeds(argv[2]);
  if (reader == "pcd") PcdSeeds(argv[2]);
  WriteEncodedSeeds(reader, argv[2]);
  return 0;
}

// miravel-fuzz-seeds READER FOLDER: writes a small seed corpus for a fuzz
// target with the tests' fixture writers (gif, bmp, jpeg, pcd, png),
// libwebp's encoder (webp) or the formats' own encoders (tiff, avif, heif,
// jxl).
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/encoded_seeds.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/exif_writer.h"
#include "tests/support/gif_writer.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/pcd_writer.h"
#include "tests/support/png_writer.h"

using namespace testing_support;

namespace {

// Binary mode keeps newline bytes in the picture data as they are. The folder must exist already,
// as opening a stream creates none.
void Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  std::ofstream(folder + "/seed-" + name, std::ios::binary) << bytes;
}

// Repeatable sample values below `colors`, which may be 256 at most to fit a byte. The i / 5 term
// breaks the plain cycle: with 4 colours the values start 0, 3, 2, 1, 0, 0, 3.
std::vector<std::uint8_t> Pattern(int n, int colors) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; i++) v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 + i / 5) % colors);
  return v;
}

void GifSeeds(const std::string& folder) {
  std::vector<GifColor> map;
  for (int i = 0; i < 256; i++) map.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7});
  const std::vector<GifColor> small(map.begin(), map.begin() + 4);
  // The pattern's length must be width times height: 13 x 7 = 91 here, 9 x 21 = 189 in the next.
  Write(folder, "seq.gif", MakeGif(13, 7, Pattern(91, 4), small));
  Write(folder, "interlaced.gif", MakeGif(9, 21, Pattern(189, 200), map, true));
  Write(folder, "wide-codes.gif", MakeGif(64, 64, Pattern(4096, 256), map));
  GifFile local;
  local.width = 5;
  local.height = 3;
  local.globalMap = map;
  local.localMap = small;
  // Two bits cover the local map's four colours; the same 2 has to go to the LZW encoder and the
  // code packer below.
  local.minimumCodeSize = 2;
  // A graphic control extension and then a comment extension, each closed by a zero byte. The
  // explicit length 7 is needed because the literal holds zeros, at which a plain conversion would
  // stop.
  local.beforeImage =
      std::string("!\xF9\x04\x01\x00\x00\x00", 7) + std::string(1, '\0') + "!\xFE\x02hi" + std::string(1, '\0');
  local.imageData = GifSubBlocks(PackGifCodes(LzwEncodeGif(Pattern(15, 4), 2), 2), 3);
  Write(folder, "local-map.gif", local.Bytes());
  // Frames at offsets, with each disposal, a transparent index, a local map
  // and an interlaced one, looping.
  std::vector<GifFrameSpec> frames;
  // Frame 0 covers the whole 16 x 12 canvas and the others are 7 x 5 patches inside it. The last
  // one, at left 4 and top 7, ends exactly on the bottom edge (7 + 5 = 12).
  for (int i = 0; i < 5; i++) {
    GifFrameSpec f;
    f.left = i == 0 ? 0 : i;
    f.top = i == 0 ? 0 : 2 * i - 1;
    f.width = i == 0 ? 16 : 7;
    f.height = i == 0 ? 12 : 5;
    f.values = Pattern(f.width * f.height, 4);
    // The five frames get disposals 0, 1, 2, 3 and 0.
    f.disposal = i % 4;
    // Index 2 occurs in the four-colour pattern, so the odd frames really have see-through pixels;
    // -1 stands for none.
    f.transparent = i % 2 == 1 ? 2 : -1;
    f.interlaced = i == 4;
    if (i == 3) f.localMap = small;
    frames.push_back(f);
  }
  Write(folder, "animated.gif", MakeAnimatedGif(16, 12, small, frames, 0));
}

void BmpSeeds(const std::string& folder) {
  std::vector<BmpColor> table;
  for (int i = 0; i < 256; i++) table.push_back({static_cast<std::uint8_t>(i), 3, static_cast<std::uint8_t>(255 - i)});
  // 12 is the core header, 40 the info header and 64 the OS/2 2.x header.
  for (int headerSize : {12, 40, 64}) {
    for (int bits : {8, 24}) {
      BmpFile f;
      f.headerSize = headerSize;
      f.bitCount = bits;
      f.width = 5;
      f.height = 3;
      if (bits == 8) {
        // The 12-byte header has no field for the number of colours, so its table must hold all
        // 256. The longer ones declare a short table of 16, and the pattern below stays under 16
        // to fit it.
        f.colorTable = headerSize == 12 ? table : std::vector<BmpColor>(table.begin(), table.begin() + 16);
        f.colorsUsed = headerSize == 12 ? 0 : 16;
      }
      const auto pixels = Pattern(15 * (bits / 8), bits == 8 ? 16 : 256);
      for (int y = 0; y < 3; y++) {
        const int n = 5 * (bits / 8);
        // Cuts the flat pattern into rows of n bytes: 5 at 8 bits, 15 at 24 bits.
        f.rows.emplace_back(pixels.begin() + y * n, pixels.begin() + (y + 1) * n);
      }
      Write(folder, std::to_string(headerSize) + "-" + std::to_string(bits) + ".bmp", f.Bytes());
    }
  }
}

// The files today's programs write: larger headers, masks, small palettes,
// run lengths, top-down rows.
void ModernBmpSeeds(const std::string& folder) {
  // Masks stand in the order red, green, blue and, where there is one, alpha.
  const std::vector<std::uint32_t> m565 = {0xF800, 0x07E0, 0x001F};
  const std::vector<std::uint32_t> m8888 = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  struct Seed {
    const char* name;
    int headerSize, bits;
    std::uint32_t compression;
    std::vector<std::uint32_t> masks;
    bool topDown;
  } seeds[] = {
      {"v5-32-alpha", 124, 32, 3, m8888, false},
      {"v4-16-565", 108, 16, 3, m565, true},
      {"40-32-alphafields", 40, 32, 6, m8888, false},
      {"56-16-555", 56, 16, 0, {}, false},
      {"40-1", 40, 1, 0, {}, false},
      {"40-2", 40, 2, 0, {}, true},
      {"v5-4", 124, 4, 0, {}, false},
      {"40-rle8", 40, 8, 1, {}, false},
      {"v4-rle4", 108, 4, 2, {}, false},
  };
  for (const Seed& s : seeds) {
    BmpFile f;
    f.headerSize = s.headerSize;
    f.bitCount = s.bits;
    f.compression = s.compression;
    f.masks = s.masks;
    f.width = 7;
    // A negative height is how a BMP says that its rows run from the top down.
    f.height = s.topDown ? -5 : 5;
    if (s.bits <= 8) {
      const int colors = 1 << s.bits;
      // The table is full for the depth, so no index can miss it. The first component wraps in its
      // byte from entry 29 on (261 becomes 5), which does no harm to a seed.
      for (int i = 0; i < colors; i++) f.colorTable.push_back({static_cast<std::uint8_t>(i * 9), 40, 200});
      const auto indices = Pattern(35, colors);
      if (s.compression == 1 || s.compression == 2) {
        // A delta in the middle, so the escape is in the corpus.
        std::string codes = BmpRunLength(indices, 7, 5, s.compression == 2);
        // Zero and 2 are the delta escape, followed by 2 columns and 1 row to skip. It goes in
        // front of the codes, so all of them are shifted by that much. The length 4 is given
        // because the literal begins with a zero byte.
        codes.insert(0, std::string("\0\2\2\1", 4));
        f.pixelData = codes;
      } else {
        f.rows = BmpPackIndexRows(indices, 7, 5, s.bits);
      }
    } else {
      f.rows = BmpMaskedRows(Pattern(7 * 5 * 4, 256), 7, 5, s.bits, s.masks.empty() ? m565 : s.masks);
    }
    Write(folder, std::string(s.name) + ".bmp", f.Bytes());
  }
}

void JpegSeeds(const std::string& folder) {
  Write(folder, "baseline.jpg", EncodeJpeg(PhotoLikePicture(19, 11)));
  Write(folder, "progressive.jpg", EncodeJpeg(PhotoLikePicture(16, 9, 2), 75, true));
  Write(folder, "grey.jpg", EncodeJpeg(SolidPicture(8, 8, {128})));
  Write(folder, "cmyk.jpg", EncodeJpeg(SolidPicture(9, 5, {10, 20, 30, 40})));
  // Orientation 6 asks for a quarter turn, which swaps the sides of the 13 x 7 picture on display.
  Write(folder, "exif-turned.jpg", WithExifOrientation(EncodeJpeg(PhotoLikePicture(13, 7, 3)), 6, true));
  // Large enough to be decoded in strips between its restart markers.
  testing_support::JpegCoding restarts;
  restarts.restartRows = 1;
  Write(folder, "restarts.jpg", EncodeJpeg(PhotoLikePicture(256, 288, 3), restarts));
}

// The first byte picks the whole-pack layout on a 1024x768 screen.
void PcdSeeds(const std::string& folder) {
  // Three levels, each twice as wide and high as the one before, all in the same uniform colour.
  PcdPack pack;
  pack.base16 = UniformPcdLevel(192, 128, {140, 150, 120});
  pack.base4 = UniformPcdLevel(384, 256, {140, 150, 120});
  pack.base = UniformPcdLevel(768, 512, {140, 150, 120});
  // 2 in bits 0-2 chooses the screen; bits 3 to 5 stay clear, which means no palette and a whole
  // decode. The fuzz target takes this byte off before decoding the rest.
  Write(folder, "base.pcd", std::string(1, '\x02') + WritePcd(pack));
}

void PngSeeds(const std::string& folder) {
  struct Form {
    int colorType, bitDepth;
    bool interlaced;
  };
  // Colour type 0 is grey, 2 RGB, 3 palette, 4 grey with alpha and 6 RGB with alpha. Type and
  // depth make up the file name, so a new form needs a pair not yet listed or it overwrites a
  // seed.
  for (const Form f : {Form{0, 1, false}, Form{0, 16, true}, Form{2, 8, false}, Form{3, 2, true}, Form{3, 8, false},
                       Form{4, 8, true}, Form{6, 8, false}, Form{6, 16, false}}) {
    PngPicture p;
    p.width = 19;
    p.height = 11;
    p.colorType = f.colorType;
    p.bitDepth = f.bitDepth;
    p.interlaced = f.interlaced;
    // Pattern yields bytes, so the range is capped at 256 values and 16-bit samples stay between 0
    // and 255.
    const auto pattern = Pattern(19 * 11 * ChannelsOfPngColorType(f.colorType), 1 << std::min(f.bitDepth, 8));
    p.samples.assign(pattern.begin(), pattern.end());
    if (f.colorType == 3) {
      for (int i = 0; i < (1 << f.bitDepth); ++i) p.palette.push_back({static_cast<std::uint8_t>(i * 3), 9, 200});
      // Two alpha values for four colours: PNG lets the list be shorter than the palette and takes
      // the remaining entries as opaque.
      if (f.bitDepth == 2) p.paletteAlpha = {0, 128};
    }
    if (f.colorType == 0 && f.bitDepth == 1) p.clearColor = {{1, 1, 1}};
    if (f.colorType == 2) p.exif = ExifOrientationBlock(8);
    Write(folder, std::to_string(f.colorType) + "-" + std::to_string(f.bitDepth) + ".png", WritePng(p));
  }
}

// Lowest byte first, as RIFF and WebP fields are stored: 300 becomes 2C 01 00. Bits above the 24th
// are dropped.
void Put24(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 3; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void Put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A RIFF chunk; `tag` must have four characters. The size field leaves out the byte that pads an
// odd payload: 5 bytes of payload say 5 but take 14 in all, with tag, size and padding.
std::string Chunk(const char* tag, const std::string& payload) {
  std::string out(tag, 4);
  Put32(out, static_cast<std::uint32_t>(payload.size()));
  out += payload;
  if (payload.size() % 2 != 0) out.push_back('\0');
  return out;
}

// Three lossless frames of 8 x 6 at offsets on a 12 x 10 canvas, blended and
// not, disposed and not, looping twice: the container put together by hand
// around the encoder's bitstreams.
std::string AnimatedWebp() {
  std::string frames;
  for (std::uint32_t f = 0; f < 3; f++) {
    // A different number of colours for each frame keeps the three pictures from being alike.
    const std::vector<std::uint8_t> rgba = Pattern(8 * 6 * 4, 200 + static_cast<int>(f));
    std::uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), 8, 6, 8 * 4, &encoded);
    // The bitstream's own chunk, after the 12 bytes of its file header.
    const std::string bitstream(reinterpret_cast<const char*>(encoded) + 12, size - 12);
    WebPFree(encoded);
    std::string frame;
    // Offsets are stored halved, so only even ones exist. Frame 2 stores 2 and 2, which puts it at
    // 4, 4; its 8 x 6 pixels then end exactly at the canvas corner, 12, 10.
    Put24(frame, f * 2 / 2);  // x / 2
    Put24(frame, f);          // y / 2
    // Width and height are stored less one, as are the canvas sides in the header below.
    Put24(frame, 8 - 1);
    Put24(frame, 6 - 1);
    // Durations of 40, 70 and 100 milliseconds.
    Put24(frame, 40 + 30 * f);
    frame.push_back(static_cast<char>(f % 2 == 0 ? 0x01 : 0x02));  // dispose / do not blend
    frames += Chunk("ANMF", frame + bitstream);
  }
  std::string header;
  header.push_back(0x12);  // animation and alpha
  header.append(3, '\0');
  Put24(header, 12 - 1);
  Put24(header, 10 - 1);
  std::string anim;
  // The background colour, stored as blue, green, red, alpha: the bytes 99 66 33 FF.
  Put32(anim, 0xFF336699u);
  // The loop count, 2, as a 16-bit number with its low byte first.
  anim.push_back(2);
  anim.push_back(0);
  // The order matters: VP8X has to be the first chunk, and ANIM has to come before the frames.
  const std::string body = "WEBP" + Chunk("VP8X", header) + Chunk("ANIM", anim) + frames;
  std::string file = "RIFF";
  // The RIFF size counts from "WEBP" on, without the 8 bytes of the tag and the size itself.
  Put32(file, static_cast<std::uint32_t>(body.size()));
  return file + body;
}

void WebpSeeds(const std::string& folder) {
  Write(folder, "animated.webp", AnimatedWebp());
  const std::vector<std::uint8_t> rgba = Pattern(23 * 13 * 4, 256);
  using Encoder = std::size_t (*)(const std::uint8_t*, int, int, int, std::uint8_t**);
  // The lambdas give libwebp's functions one signature, fixing the lossy quality at 60. The RGB
  // encoders read the same buffer at three bytes a pixel, so the stride of 23 * 4 = 92 becomes 69.
  const std::pair<const char*, Encoder> encoders[] = {
      {"lossless.webp", WebPEncodeLosslessRGBA},
      {"lossless-rgb.webp", [](const std::uint8_t* p, int w, int h, int s,
                               std::uint8_t** out) { return WebPEncodeLosslessRGB(p, w, h, s * 3 / 4, out); }},
      {"lossy-alpha.webp", [](const std::uint8_t* p, int w, int h, int s,
                              std::uint8_t** out) { return WebPEncodeRGBA(p, w, h, s, 60, out); }},
      {"lossy.webp", [](const std::uint8_t* p, int w, int h, int s,
                        std::uint8_t** out) { return WebPEncodeRGB(p, w, h, s * 3 / 4, 60, out); }},
  };
  for (const auto& [name, encode] : encoders) {
    std::uint8_t* out = nullptr;
    const std::size_t size = encode(rgba.data(), 23, 13, 23 * 4, &out);
    Write(folder, name, std::string(reinterpret_cast<const char*>(out), size));
    // The encoder allocates the output, so it goes back through libwebp's own free, after Write
    // has its copy.
    WebPFree(out);
  }
}

}  // namespace

// Each reader name is compared in turn and the encoded seeds are tried for every name, so png gets
// both its fixture files and PIL's animated one. A false from there is normal for gif or bmp and
// is not looked at.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: miravel-fuzz-seeds READER FOLDER\n");
    return 2;
  }
  const std::string reader = argv[1];
  if (reader == "gif") GifSeeds(argv[2]);
  if (reader == "bmp") {
    BmpSeeds(argv[2]);
    ModernBmpSeeds(argv[2]);
  }
  if (reader == "jpeg") JpegSeeds(argv[2]);
  if (reader == "pcd") PcdSeeds(argv[2]);
  if (reader == "png") PngSeeds(argv[2]);
  if (reader == "webp") WebpSeeds(argv[2]);
  WriteEncodedSeeds(reader, argv[2]);
  return 0;
}

// BMP files as today's programs write them: the larger info headers, bit
// masks, 1- to 4-bit palettes, run lengths, top-down rows and alpha, against
// the pixels ImageMagick decodes from the same files; and the malformed ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>

#include "readers/bmp_pixels.h"
#include "readers/bmp_reader.h"
#include "readers/pixel_forms.h"
#include "tests/readers/row_reader_harness.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/memory_sink.h"
#include "tests/support/test_env.h"

using namespace testing_support;

namespace {

// Values of the header's compression field. 3 and 6 say that channel masks describe the pixels,
// and 6 adds an alpha mask to a 40-byte header.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// The factors 37, 13 and 71 are odd, so even over 256 entries no channel value repeats, and a
// wrong index shows as a wrong colour. Entry 1 is 42, 237, 80.
std::vector<BmpColor> Palette(int n) {
  std::vector<BmpColor> p;
  for (int i = 0; i < n; i++) {
    // The casts wrap on purpose: from entry 20 on, 250 - i * 13 is negative, and -10 becomes 246.
    p.push_back({static_cast<std::uint8_t>(i * 37 + 5), static_cast<std::uint8_t>(250 - i * 13),
                 static_cast<std::uint8_t>(i * 71 + 9)});
  }
  return p;
}

// Indices below `limit` in short runs and stretches of noise, so run-length
// data hold runs and literals alike.
std::vector<std::uint8_t> Indices(std::size_t n, unsigned seed, int limit) {
  // The standard fixes this generator's sequence, so a seed gives the same picture on each run.
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> v;
  while (v.size() < n) {
    // About a third of the draws ask for a run of 1 to 9 equal indices and the rest add a single
    // one. Neighbouring draws may also be equal and lengthen a run.
    const std::size_t run = gen() % 3 == 0 ? 1 + gen() % 9 : 1;
    v.insert(v.end(), run, static_cast<std::uint8_t>(gen() % limit));
  }
  // The last run may go past n, so the excess is cut off.
  v.resize(n);
  return v;
}

// One draw a byte, keeping its low 8 bits.
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(gen());
  return v;
}

// The same picture through ImageMagick: red, green, blue (and alpha) a pixel.
std::optional<std::string> ImageMagickDecode(const std::string& path, const std::string& out, bool alpha) {
  const std::string format = alpha ? "rgba" : "rgb";
  // The raw output has no header and -depth 8 gives one byte a sample, so a 13 x 11 picture comes
  // back as 429 bytes, or 572 with alpha. A command that fails gives nullopt.
  if (!RunCommand("convert '" + path + "' -depth 8 " + format + ":'" + out + "' 2>/dev/null")) return std::nullopt;
  return ReadBytes(out);
}

// Without the tool, the decoded pixels are still held against those Build worked out; just the
// comparison with the reference drops out.
bool HaveImageMagick() { return RunCommand("command -v convert >/dev/null 2>&1"); }

// One row of the variants table, filled by position: a new field in the middle would shift the
// values of the rows below.
struct Variant {
  const char* what;
  // The header size picks the kind of header: 12 is OS/2, 40 the plain info header, 52 and 56 add
  // masks, 108 is V4 and 124 V5.
  int headerSize, bitCount;
  std::uint32_t compression;
  bool topDown;
  std::vector<std::uint32_t> masks;  // red, green, blue (alpha)
  bool alpha;                        // the file's masks give alpha
  bool referenceReads;               // ImageMagick decodes this variant
};

// A file with the pixels expected from it. Palette variants fill indices and rgb, 24-bit ones fill
// rgb alone, and 16- and 32-bit ones fill rgba and the rgb derived from it.
struct Built {
  BmpFile file;
  std::vector<std::uint8_t> rgb;   // what the picture shows
  std::vector<std::uint8_t> rgba;  // what it holds before the checkerboard (alpha)
  std::vector<std::uint8_t> indices;
};

// Makes the picture from the seed first, then both the file and the expected pixels from it, in
// three branches: palette indices, plain 24-bit bytes, and samples packed under masks. The last
// one has to reduce its expectation to what the file can hold.
Built Build(const Variant& v, int width, int height, unsigned seed) {
  Built b;
  BmpFile& f = b.file;
  f.headerSize = v.headerSize;
  f.bitCount = v.bitCount;
  f.compression = v.compression;
  f.width = width;
  // A negative height marks rows stored top first. The helpers below get the positive height
  // either way, so the expected pixels don't depend on the direction.
  f.height = v.topDown ? -height : height;
  f.masks = v.masks;
  const std::size_t n = static_cast<std::size_t>(width) * height;
  if (v.bitCount <= 8) {
    // Indices cover the full table, 2 entries at 1 bit and 256 at 8 bits, so no index falls
    // outside it here.
    const int colors = 1 << v.bitCount;
    f.colorTable = Palette(colors);
    b.indices = Indices(n, seed, colors);
    b.rgb = BmpColorsOf(b.indices, f.colorTable);
    // Run lengths go into pixelData as one stream of codes, while the other layouts are given as
    // separate rows.
    if (v.compression == kRle8 || v.compression == kRle4) {
      f.pixelData = BmpRunLength(b.indices, width, height, v.compression == kRle4);
    } else {
      f.rows = BmpPackIndexRows(b.indices, width, height, v.bitCount);
    }
    return b;
  }
  // 24-bit samples are stored whole, so the random bytes are themselves the expected picture.
  if (v.bitCount == 24) {
    b.rgb = RandomBytes(3 * n, seed);
    f.rows = BmpRowsFromRgb(b.rgb, width, height);
    return b;
  }
  b.rgba = RandomBytes(4 * n, seed);
  // Without masks the format fixes the layout: 5-5-5 with the top bit unused at 16 bits, 8-8-8
  // with the top byte unused at 32.
  const std::vector<std::uint32_t> masks = v.masks.empty()
                                               ? (v.bitCount == 16 ? std::vector<std::uint32_t>{0x7C00, 0x03E0, 0x001F}
                                                                   : std::vector<std::uint32_t>{0xFF0000, 0xFF00, 0xFF})
                                               : v.masks;
  // A fourth mask is held back when the variant doesn't read alpha. Taking the first three relies
  // on a masks list of at least three entries.
  f.rows = BmpMaskedRows(b.rgba, width, height, v.bitCount,
                         v.alpha ? masks : std::vector<std::uint32_t>(masks.begin(), masks.begin() + 3));
  // The samples as the file holds them, back at 8 bits.
  for (std::size_t i = 0; i < n; i++) {
    for (std::size_t c = 0; c < 4; c++) {
      // A fourth channel that is absent or unused gets mask 0, has no bits, and ends up as 255
      // below: an opaque pixel.
      const std::uint32_t mask = c < masks.size() && (c < 3 || v.alpha) ? masks[c] : 0;
      const bmp_pixels::Channel channel = bmp_pixels::ChannelOf(mask);
      // The largest value the channel holds: 31 for 5 bits, 1023 for 10.
      const std::uint32_t max = channel.bits > 0 ? (1U << channel.bits) - 1U : 0;
      // Adding 127 rounds to the nearest step: 200 in a 5-bit channel is (200 * 31 + 127) / 255 =
      // 24. This has to match how BmpMaskedRows rounds, or the expected pixels would differ from
      // those in the file.
      const std::uint32_t stored = (b.rgba[4 * i + c] * max + 127) / 255;
      // The sample is replaced in place, so b.rgba ends as the picture before compositing, which
      // is what ImageMagick's rgba output is compared with.
      b.rgba[4 * i + c] = channel.bits > 0 ? pixel_forms::ScaleSample(stored, channel.bits) : 255;
    }
  }
  b.rgb.resize(3 * n);
  for (int y = 0; y < height; y++) {
    const std::size_t at = static_cast<std::size_t>(y) * width;
    // The row number goes along because the checkerboard's squares depend on it. Pictures without
    // alpha take the same path, as their alpha is 255 and the squares stay hidden.
    pixel_forms::CompositeRowOverChecker(&b.rgba[4 * at], static_cast<std::uint32_t>(width),
                                         static_cast<std::uint32_t>(y), &b.rgb[3 * at]);
  }
  return b;
}

// ImageMagick widens a narrow channel by shifting (and sometimes repeating
// its bits) and narrows a wide one by dropping bits, where the viewer
// rounds: the two agree at the channel's own precision, and within one for
// channels wider than 8 bits.
int SampleBits(const Variant& v, int channel) {
  // Palette colours and 24-bit samples are full bytes, so they are compared exactly.
  if (v.bitCount != 16 && v.bitCount != 32) return 8;
  if (v.masks.empty()) return v.bitCount == 16 ? 5 : 8;
  // The width comes from the mask itself: 5, 6 and 5 bits for m565. A channel past the end of the
  // list counts as mask 0.
  const std::uint32_t mask = static_cast<std::size_t>(channel) < v.masks.size() ? v.masks[channel] : 0;
  return bmp_pixels::ChannelOf(mask).bits;
}

// Compares the bits the file really stored. For a 5-bit channel 197 and 192 agree, as both are 24
// after the shift by 3, while 192 and 191 don't.
bool SameAtPrecision(std::uint8_t ours, std::uint8_t theirs, int bits) {
  // Wide channels have to leave here, since 8 - bits would be a negative shift. The subtraction is
  // done in int, so a negative difference doesn't wrap.
  if (bits > 8) return ours - theirs <= 1 && theirs - ours <= 1;
  return (ours >> (8 - bits)) == (theirs >> (8 - bits));
}

// What the reader's core gives for the bytes, as a sink in memory keeps it.
struct Decoded {
  bool ok = false;
  std::string message;  // the failure's text, else the warning's
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool indexed = false;               // index rows with the file's own palette
  std::vector<std::uint8_t> rgb;      // top row first
  std::vector<std::uint8_t> indices;  // index rows, when asked for and indexed
  bool begun = false;                 // the sink was told the picture's size
};

// indices: ask an indexed picture for index rows, as the palette display does.
Decoded Decode(const std::string& bytes, bool indices = false) {
  MemorySink sink(indices);
  Decoded d;
  d.ok = DecodeBmp(PictureBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), sink);
  // A success may still carry a warning, so the tests check the text as well as ok.
  d.message = d.ok ? sink.warning : sink.error;
  d.width = sink.width;
  d.height = sink.height;
  // Asked after the decode, since the sink's answer depends on the picture: a 24-bit file gives
  // RGB rows even when index rows were requested.
  d.indexed = sink.WantsIndices();
  // Set before the early return, because the malformed files are checked for it after they fail.
  d.begun = sink.begins > 0;
  if (!d.ok) return d;
  for (std::uint32_t y = 0; y < sink.height; y++) {
    for (std::uint32_t x = 0; x < sink.width; x++) {
      // RgbAt gives a pixel as one number with red on top: 0x2AED50 comes apart into 0x2A, 0xED
      // and 0x50. Going through it gives index rows and RGB rows the same form for comparison.
      const std::uint32_t c = sink.RgbAt(x, y);
      d.rgb.insert(d.rgb.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                 static_cast<std::uint8_t>(c)});
    }
  }
  // With index rows the sink's pixels are the indices themselves, one byte a pixel.
  if (d.indexed) d.indices = sink.pixels;
  return d;
}

// Three checks a variant: the RGB decode against Build's pixels, the decode with index rows
// requested, and the reference's pixels where it can read the file.
TEST(BmpVariants, EveryVariantDecodesAsImageMagickDecodesIt) {
  const std::vector<std::uint32_t> m565 = {0xF800, 0x07E0, 0x001F};
  const std::vector<std::uint32_t> m4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
  const std::vector<std::uint32_t> m8888 = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  // Ten bits a channel, more than the 8 shown, so this variant takes the within-one comparison in
  // SameAtPrecision.
  const std::vector<std::uint32_t> m101010 = {0x3FF00000, 0x000FFC00, 0x000003FF};
  const Variant variants[] = {
      {"1-bit", 40, 1, kRgb, false, {}, false, true},
      {"2-bit", 40, 2, kRgb, false, {}, false, false},
      {"4-bit", 40, 4, kRgb, false, {}, false, true},
      {"4-bit, V5 header", 124, 4, kRgb, false, {}, false, true},
      {"1-bit, OS/2 header", 12, 1, kRgb, false, {}, false, true},
      {"4-bit, OS/2 header", 12, 4, kRgb, false, {}, false, true},
      {"8-bit, top-down", 40, 8, kRgb, true, {}, false, true},
      {"8-bit, V4 header", 108, 8, kRgb, false, {}, false, true},
      {"RLE8", 40, 8, kRle8, false, {}, false, true},
      {"RLE8, V4 header", 108, 8, kRle8, false, {}, false, true},
      {"RLE4", 40, 4, kRle4, false, {}, false, true},
      {"RLE4, V5 header", 124, 4, kRle4, false, {}, false, true},
      {"24-bit, top-down", 40, 24, kRgb, true, {}, false, true},
      {"24-bit, V5 header", 124, 24, kRgb, false, {}, false, true},
      {"16-bit 5-5-5", 40, 16, kRgb, false, {}, false, true},
      {"16-bit 5-6-5", 40, 16, kBitFields, false, m565, false, true},
      {"16-bit 5-6-5, 52-byte header", 52, 16, kBitFields, false, m565, false, true},
      {"16-bit 5-6-5, V4 header, top-down", 108, 16, kBitFields, true, m565, false, true},
      {"16-bit 4-4-4-4, 56-byte header", 56, 16, kBitFields, false, m4444, true, true},
      {"32-bit, fourth byte unused", 40, 32, kRgb, false, {}, false, true},
      {"32-bit, V5 header's alpha mask unused", 124, 32, kRgb, false, m8888, false, true},
      {"32-bit 8-8-8", 40, 32, kBitFields, false, {0xFF0000, 0xFF00, 0xFF}, false, true},
      {"32-bit 8-8-8-8, V4 header", 108, 32, kBitFields, false, m8888, true, true},
      {"32-bit 8-8-8-8, V5 header, top-down", 124, 32, kBitFields, true, m8888, true, true},
      {"32-bit 10-10-10", 124, 32, kBitFields, false, m101010, false, true},
      {"32-bit alpha bit fields", 40, 32, kAlphaBitFields, false, m8888, true, false},
      {"16-bit alpha bit fields 4-4-4-4", 40, 16, kAlphaBitFields, false, m4444, true, false},
  };
  const bool reference = HaveImageMagick();
  TempHome home;
  // Seeds follow the order of the table, so a row inserted in the middle changes the pictures of
  // those after it.
  unsigned seed = 30;
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    // At 13 pixels, rows end unevenly: 13 bits at 1 bit, half a byte over at 4 bits, and 39 bytes
    // padded to 40 at 24 bits. That brings partial bytes and row padding into the test.
    const int width = 13;
    const int height = 11;
    const Built b = Build(v, width, height, seed++);
    const std::string bytes = b.file.Bytes();
    const Decoded p = Decode(bytes);
    // A failed ASSERT leaves the whole test, so the variants after it don't run; the trace names
    // the one that failed.
    ASSERT_TRUE(p.ok) << p.message;
    EXPECT_EQ(p.message, "");
    EXPECT_EQ(p.width, static_cast<std::uint32_t>(width));
    EXPECT_EQ(p.height, static_cast<std::uint32_t>(height));
    EXPECT_EQ(p.rgb, b.rgb);
    // Palette pictures keep their own palette on the palette display; the
    // others go into the device bitmap as 24-bit ones do.
    const Decoded indexed = Decode(bytes, true);
    ASSERT_TRUE(indexed.ok) << indexed.message;
    // Up to 8 bits the request for index rows is granted; deeper pictures have no table to keep
    // and fall back to RGB.
    EXPECT_EQ(indexed.indexed, v.bitCount <= 8);
    if (indexed.indexed) {
      EXPECT_EQ(indexed.indices, b.indices);
      EXPECT_EQ(indexed.rgb, b.rgb);
    }
    if (!reference || !v.referenceReads) continue;
    const std::string path = home.Path("picture.bmp").string();
    WriteBytes(path, bytes);
    const auto theirs = ImageMagickDecode(path, home.Path("theirs.raw").string(), v.alpha);
    ASSERT_TRUE(theirs.has_value());
    // With alpha, the decoded picture already lies on the checkerboard, so the reference is
    // compared with the samples before compositing. The check of p.rgb above ties those samples to
    // the reader.
    const std::vector<std::uint8_t> ours = v.alpha ? b.rgba : p.rgb;
    ASSERT_EQ(theirs->size(), ours.size());
    const int channels = v.alpha ? 4 : 3;
    // Counting gives one failure a variant instead of one for each differing sample.
    int differing = 0;
    for (std::size_t i = 0; i < ours.size(); i++) {
      // Samples are interleaved, so the remainder names the channel: sample 5 of an RGB picture is
      // the blue of pixel 1.
      const int bits = SampleBits(v, static_cast<int>(i % channels));
      const auto mine = static_cast<std::uint8_t>(ours[i]);
      const auto its = static_cast<std::uint8_t>((*theirs)[i]);
      if (!SameAtPrecision(mine, its, bits)) ++differing;
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(BmpVariants, AlphaBitFieldsReadAsTheV5HeaderWithTheSameMasks) {
  // No reference decodes this compression: the same pixels under the same
  // masks in a V5 header must give the same picture.
  const std::vector<std::uint32_t> m8888 = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  const Variant alphaFields = {"", 40, 32, kAlphaBitFields, false, m8888, true, false};
  const Variant v5 = {"", 124, 32, kBitFields, false, m8888, true, true};
  // Same size, seed and masks give the same pixel data in both files, so they differ just in the
  // header and the compression value.
  const Decoded a = Decode(Build(alphaFields, 20, 17, 5).file.Bytes());
  const Decoded b = Decode(Build(v5, 20, 17, 5).file.Bytes());
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.rgb, b.rgb);
  // A clear pixel shows the checkerboard's light and dark squares.
  BmpFile clear = Build(v5, 16, 1, 5).file;
  // Sixteen pixels of four zero bytes: with alpha 0 the colour has no weight and the checkerboard
  // alone shows.
  clear.rows = {std::string(16 * 4, '\0')};
  const Decoded c = Decode(clear.Bytes());
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.rgb[0], pixel_forms::kCheckerLight);
  // Sample 24 is the first one of pixel 8, which lies in a dark square while pixel 0 lies in a
  // light one.
  EXPECT_EQ(c.rgb[3 * 8], pixel_forms::kCheckerDark);
}

TEST(BmpVariants, AnEmbeddedColourProfileIsIgnored) {
  const Variant v5 = {"", 124, 24, kRgb, false, {}, false, true};
  Built b = Build(v5, 9, 4, 8);
  // Added after Build, so the expected pixels are those of the file without a profile.
  b.file.profile = std::string(300, '\x5A');
  const Decoded p = Decode(b.file.Bytes());
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.rgb, b.rgb);
}

// Builds the string byte by byte because the codes are full of zeros, and a plain string literal
// would end at the first one.
std::string Codes(std::initializer_list<int> bytes) {
  std::string s;
  for (int c : bytes) s.push_back(static_cast<char>(c));
  return s;
}

// A 4 x 3 run-length picture whose table has no black: what no code sets
// gets the entry one past the table, black on both displays.
BmpFile RunLengthFile(const std::string& codes, bool fourBit = false) {
  BmpFile f;
  f.bitCount = fourBit ? 4 : 8;
  f.compression = fourBit ? kRle4 : kRle8;
  f.width = 4;
  f.height = 3;
  f.colorTable = Palette(3);
  // The header must state the short table: a count of 0 would mean a full one of 16 or 256
  // entries.
  f.colorsUsed = 3;
  f.pixelData = codes;
  return f;
}

// A code that leaves the picture isn't a failure: the decode succeeds with a warning, and pixels
// drawn before it stay. The offending run or literal isn't drawn even in part: after two pixels, a
// run of 3 in a row of 4 leaves the last two black.
TEST(BmpVariants, RunLengthEscapesAndRunsPastTheEdge) {
  const std::string warning = "Corrupt BMP data: a run passes the edge of the picture";
  const int k = 3;  // the black index
  struct Case {
    const char* what;
    BmpFile file;
    // Codes fill the picture from the bottom row up, so the first ones give the last four entries.
    // In the delta case, 1,2 sets the bottom left pixel, 0,2,2,1 moves two right and one up to x =
    // 3, and 1,1 sets the end of the middle row.
    std::vector<std::uint8_t> indices;  // top row first
    std::string message;
  } cases[] = {
      {"rows of runs and literals",
       RunLengthFile(Codes({4, 1, 0, 0, 0, 4, 2, 0, 1, 2, 0, 0, 2, 1, 2, 0, 0, 1})),
       {1, 1, 0, 0, 2, 0, 1, 2, 1, 1, 1, 1},
       ""},
      {"end of line leaves the rest black",
       RunLengthFile(Codes({1, 2, 0, 0, 2, 1, 0, 0, 4, 0, 0, 1})),
       {0, 0, 0, 0, 1, 1, k, k, 2, k, k, k},
       ""},
      {"a delta skips black pixels",
       RunLengthFile(Codes({1, 2, 0, 2, 2, 1, 1, 1, 0, 1})),
       {k, k, k, k, k, k, k, 1, 2, k, k, k},
       ""},
      {"end of picture at once", RunLengthFile(Codes({0, 1})), {k, k, k, k, k, k, k, k, k, k, k, k}, ""},
      {"data end after the last pixel",
       RunLengthFile(Codes({0, 2, 0, 2, 4, 1})),
       {1, 1, 1, 1, k, k, k, k, k, k, k, k},
       ""},
      {"RLE4 runs alternate two pixels",
       RunLengthFile(Codes({3, 0x12, 0, 0, 0, 3, 0x21, 0x00, 0, 1}), true),
       {k, k, k, k, 2, 1, 0, k, 1, 2, 1, k},
       ""},
      {"a run passes the row", RunLengthFile(Codes({2, 1, 3, 2, 0, 1})), {k, k, k, k, k, k, k, k, 1, 1, k, k}, warning},
      {"a literal passes the row",
       RunLengthFile(Codes({0, 5, 1, 1, 1, 1, 1, 0, 0, 1})),
       {k, k, k, k, k, k, k, k, k, k, k, k},
       warning},
      {"a delta passes the row",
       RunLengthFile(Codes({1, 1, 0, 2, 4, 0, 1, 2, 0, 1})),
       {k, k, k, k, k, k, k, k, 1, k, k, k},
       warning},
      {"a delta passes the top",
       RunLengthFile(Codes({1, 1, 0, 2, 0, 3, 1, 2, 0, 1})),
       {k, k, k, k, k, k, k, k, 1, k, k, k},
       warning},
      {"a run after the last row",
       RunLengthFile(Codes({0, 0, 0, 0, 0, 0, 4, 1, 0, 1})),
       {k, k, k, k, k, k, k, k, k, k, k, k},
       warning},
      {"RLE4 run passes the row",
       RunLengthFile(Codes({5, 0x11, 0, 1}), true),
       {k, k, k, k, k, k, k, k, k, k, k, k},
       warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded rgb = Decode(c.file.Bytes());
    ASSERT_TRUE(rgb.ok) << rgb.message;
    EXPECT_EQ(rgb.message, c.message);
    // Index 3 lies past Palette(3), so this relies on BmpColorsOf giving black for it. The index
    // decode below must return the 3 itself.
    EXPECT_EQ(rgb.rgb, BmpColorsOf(c.indices, Palette(3)));
    const Decoded indexed = Decode(c.file.Bytes(), true);
    ASSERT_TRUE(indexed.ok) << indexed.message;
    EXPECT_EQ(indexed.indices, c.indices);
    EXPECT_EQ(indexed.rgb, BmpColorsOf(c.indices, Palette(3)));
  }
}

TEST(BmpVariants, MalformedFilesFailWithTheirText) {
  // Masks must be contiguous, apart from one another and inside the pixel. 0x0FE0 shares bit 11
  // with 0xF800, and 0xF0F0 has a gap.
  const std::string masks = "Invalid BMP file: bad bit-field masks";
  const std::string depth = "Only 1-, 2-, 4-, 8-, 16-, 24- and 32-bit BMP files are supported";
  const std::string compressed = "Sorry, compressed BMPs not yet supported";
  // A 3 x 2 picture with 12 bytes a row, enough even at 32 bits, so what makes the decode fail is
  // the header, not a lack of pixels.
  auto file = [](int bits, std::uint32_t compression, int headerSize = 40, std::vector<std::uint32_t> m = {}) {
    BmpFile f;
    f.headerSize = headerSize;
    f.bitCount = bits;
    f.compression = compression;
    f.width = 3;
    f.height = 2;
    f.masks = std::move(m);
    f.rows.assign(2, std::string(12, '\x11'));
    return f;
  };
  auto masked = [&](int bits, std::vector<std::uint32_t> m, int headerSize = 40) {
    return file(bits, kBitFields, headerSize, std::move(m));
  };
  auto withBits = [&](int bits, std::uint32_t compression, int headerSize = 40) {
    return file(bits, compression, headerSize);
  };
  BmpFile truncatedMasks = masked(16, {0xF800, 0x07E0, 0x001F});
  BmpFile hugeRunLength = RunLengthFile(Codes({0, 1}));
  // 65536 x 65536 is 2^32 pixels, one more than a 32-bit count can hold, and the file has just two
  // bytes of codes.
  hugeRunLength.width = 0x10000;
  hugeRunLength.height = 0x10000;
  // At 4 bytes a pixel this header asks for 1 GiB of rows while the file holds 24 bytes, so the
  // reader has to notice before it asks for storage.
  BmpFile hugeTopDown = masked(32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124);
  hugeTopDown.width = 0x4000;
  hugeTopDown.height = -0x4000;
  BmpFile profileInside = withBits(24, 0, 124);
  // The V5 header ends at byte 138, so an offset of 114 would take header bytes for pixels.
  profileInside.offBits = 14 + 100;
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
    // Cut run-length codes come to light while they are being decoded, after the sink has been
    // told the size, so those three cases set this to false.
    bool beforeStorage = true;  // refused before the sink hears of the picture
  } cases[] = {
      {"masks overlap", masked(16, {0xF800, 0x0FE0, 0x001F}).Bytes(), masks},
      {"red mask zero", masked(16, {0, 0x07E0, 0x001F}).Bytes(), masks},
      {"green mask not contiguous", masked(32, {0xFF0000, 0xF0F0, 0xFF}).Bytes(), masks},
      {"mask beyond a 16-bit pixel", masked(16, {0x1F0000, 0x07E0, 0x001F}).Bytes(), masks},
      {"alpha overlaps blue", masked(32, {0xFF0000, 0xFF00, 0xFF, 0x1FF}, 124).Bytes(), masks},
      {"all masks zero", masked(32, {0, 0, 0}, 108).Bytes(), masks},
      {"masks cut short", truncatedMasks.Bytes().substr(0, 14 + 40 + 6), "Premature end of input file"},
      {"JPEG inside", withBits(24, 4).Bytes(), compressed},
      {"PNG inside", withBits(24, 5, 124).Bytes(), compressed},
      {"RLE8 on 4 bits", withBits(4, kRle8).Bytes(), compressed},
      {"RLE4 on 8 bits", withBits(8, kRle4).Bytes(), compressed},
      {"bit fields on 24 bits", withBits(24, kBitFields).Bytes(), compressed},
      {"OS/2 Huffman", withBits(16, kBitFields, 64).Bytes(), compressed},
      {"CMYK", withBits(32, 11, 108).Bytes(), compressed},
      {"3 bits", withBits(3, 0).Bytes(), depth},
      {"0 bits", withBits(0, 0, 124).Bytes(), depth},
      {"16 bits, OS/2 header", withBits(16, 0, 12).Bytes(), depth},
      {"header size 100", withBits(24, 0, 100).Bytes(), "Invalid BMP file: bad header length"},
      {"header size 48", withBits(24, 0, 48).Bytes(), "Invalid BMP file: bad header length"},
      {"V5 header cut short", withBits(24, 0, 124).Bytes().substr(0, 14 + 100), "Premature end of input file"},
      {"pixels inside the V5 header", profileInside.Bytes(), "Invalid BMP file: bad header length"},
      {"run-length data cut short", RunLengthFile(Codes({4, 1, 0, 0, 4})).Bytes(), "Premature end of input file",
       false},
      {"literal cut short", RunLengthFile(Codes({0, 4, 1, 1})).Bytes(), "Premature end of input file", false},
      {"delta cut short", RunLengthFile(Codes({0, 2, 1})).Bytes(), "Premature end of input file", false},
      {"huge run-length picture", hugeRunLength.Bytes(), "Not enough memory for a picture of 65536x65536 pixels"},
      {"huge top-down picture", hugeTopDown.Bytes(), "Premature end of input file"},
  };
  for (const Case& c : cases) {
    // The display kind must not change the outcome, so both kinds of sink get the same bytes.
    for (bool indices : {false, true}) {
      const Decoded p = Decode(c.bytes, indices);
      EXPECT_FALSE(p.ok) << c.what;
      EXPECT_EQ(p.message, c.text) << c.what;
      if (c.beforeStorage) {
        EXPECT_FALSE(p.begun) << c.what;
      }
    }
  }
}

}  // namespace

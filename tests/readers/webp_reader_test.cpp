// The WebP core on bytes in memory: files made by cwebp and img2webp, lossy,
// lossless and with alpha, against dwebp's reading of the same files; an
// animation's first frame; rows as they decode; a table of damaged files.
#include "readers/webp_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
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

PictureBytes BytesOf(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

bool HaveWebpTools() { return RunCommand("cwebp -version") && RunCommand("dwebp -version"); }

// Noise with smooth parts, red, green, blue and (with alpha) a ramp of alpha
// from clear to opaque.
PngPicture Source(std::uint32_t width, std::uint32_t height, bool alpha, std::uint32_t seed) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colorType = alpha ? 6 : 2;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      seed = seed * 1103515245U + 12345U;
      p.samples.push_back(static_cast<std::uint16_t>(x * 255 / width));
      p.samples.push_back(static_cast<std::uint16_t>(seed >> 24));
      p.samples.push_back(static_cast<std::uint16_t>((x + y) & 0xFF));
      if (alpha) p.samples.push_back(static_cast<std::uint16_t>(y * 255 / (height - 1)));
    }
  return p;
}

// A PAM (dwebp -pam) or PPM (dwebp -ppm) file's samples after its header.
std::vector<std::uint8_t> SamplesOf(const std::string& netpbm, std::size_t count) {
  return std::vector<std::uint8_t>(netpbm.end() - static_cast<std::ptrdiff_t>(count), netpbm.end());
}

std::vector<std::uint8_t> OverChecker(const std::vector<std::uint8_t>& rgba, std::uint32_t width) {
  std::vector<std::uint8_t> rgb(rgba.size() / 4 * 3);
  for (std::uint32_t y = 0; y < rgba.size() / 4 / width; ++y)
    pixel_forms::CompositeRowOverChecker(rgba.data() + std::size_t{y} * width * 4, width, y,
                                         rgb.data() + std::size_t{y} * width * 3);
  return rgb;
}

struct Made {
  TempHome home;
  // cwebp's file from a source picture, with the options given.
  std::string Webp(const std::string& name, const PngPicture& source, const std::string& options) {
    const std::string png = home.WriteFile(name + ".png", WritePng(source));
    const std::string webp = home.Path(name + ".webp").string();
    EXPECT_TRUE(RunCommand("cwebp " + options + " '" + png + "' -o '" + webp + "'")) << name;
    return webp;
  }
};

TEST(WebpReaderTest, LossyLosslessAndAlphaDecodeAsDwebpDoes) {
  if (!HaveWebpTools()) GTEST_SKIP() << "cwebp and dwebp are not installed (package webp)";
  struct Case {
    const char* name;
    bool alpha;
    const char* options;
  };
  const std::vector<Case> cases = {
      {"lossless", false, "-lossless"},
      {"lossless-alpha", true, "-lossless -exact"},
      {"lossy", false, "-q 70"},
      {"lossy-alpha", true, "-q 70 -alpha_q 100"},
      {"lossy-alpha-lossy", true, "-q 50 -alpha_q 40"},
  };
  Made made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PngPicture source = Source(53, 41, c.alpha, 7);
    const std::string webp = made.Webp(c.name, source, c.options);
    const std::string decoded = webp + (c.alpha ? ".pam" : ".ppm");
    ASSERT_TRUE(
        RunCommand(std::string("dwebp ") + (c.alpha ? "-pam" : "-ppm") + " '" + webp + "' -o '" + decoded + "'"));
    const std::size_t pixels = std::size_t{source.width} * source.height;
    const std::string reference = ReadBytes(decoded);
    const std::vector<std::uint8_t> expected =
        c.alpha ? OverChecker(SamplesOf(reference, pixels * 4), source.width) : SamplesOf(reference, pixels * 3);
    MemorySink sink(true);  // a true-colour picture is never asked for indices
    ASSERT_TRUE(DecodeWebp(BytesOf(ReadBytes(webp)), sink)) << sink.error;
    EXPECT_FALSE(sink.indexed);
    EXPECT_EQ(sink.width, source.width);
    EXPECT_EQ(sink.height, source.height);
    EXPECT_EQ(sink.pixels, expected);
  }
}

TEST(WebpReaderTest, AnAnimationShowsItsFirstFrame) {
  if (!RunCommand("img2webp -version")) GTEST_SKIP() << "img2webp is not installed (package webp)";
  Made made;
  const PngPicture first = Source(29, 17, true, 3);
  const std::string a = made.home.WriteFile("a.png", WritePng(first));
  const std::string b = made.home.WriteFile("b.png", WritePng(Source(29, 17, false, 4)));
  const std::string anim = made.home.Path("anim.webp").string();
  ASSERT_TRUE(RunCommand("img2webp -lossless '" + a + "' '" + b + "' -o '" + anim + "'"));
  std::vector<std::uint8_t> rgba;
  for (const std::uint16_t v : first.samples) rgba.push_back(static_cast<std::uint8_t>(v));
  MemorySink sink;
  ASSERT_TRUE(DecodeWebp(BytesOf(ReadBytes(anim)), sink)) << sink.error;
  EXPECT_EQ(sink.pixels, OverChecker(rgba, first.width));
}

TEST(WebpReaderTest, RowsReachTheSinkAsTheyDecodeAndTheSinkCanStop) {
  if (!HaveWebpTools()) GTEST_SKIP() << "cwebp and dwebp are not installed (package webp)";
  Made made;
  for (const char* options : {"-q 90", "-lossless"}) {
    SCOPED_TRACE(options);
    const std::string webp = ReadBytes(made.Webp("big", Source(400, 300, false, 9), options));
    MemorySink cut;
    EXPECT_FALSE(DecodeWebp(BytesOf(webp.substr(0, webp.size() * 2 / 3)), cut));
    EXPECT_GT(cut.rows, 0);
    EXPECT_LT(cut.rows, 300);
    EXPECT_EQ(cut.error, "Premature end of WebP file");
    MemorySink stopping;
    stopping.stopAfterRows = 7;
    EXPECT_TRUE(DecodeWebp(BytesOf(webp), stopping)) << stopping.error;
    EXPECT_EQ(stopping.rows, 7);
  }
}

// Storage of the display's own pixels, as a 24- or 32-bit display's bitmap
// holds them (blue, green, red, and a fourth byte that must be opaque), its
// rows padded past their pixels; what it was told and how it was held.
class DeviceSink : public MemorySink {
 public:
  explicit DeviceSink(int pixelBytes) : m_nPixelBytes(pixelBytes) {}
  DecodeOptions Options() const override {
    DecodeOptions options;
    options.devicePixelBytes = m_nPixelBytes;
    return options;
  }
  bool Begin(const PictureHeader& header) override {
    deviceRows = header.deviceRows;
    stride = std::size_t{header.width} * static_cast<std::size_t>(m_nPixelBytes) + 5;
    storage.assign(stride * header.height, kUntouched);
    return MemorySink::Begin(header);
  }
  std::uint8_t* LockDeviceRows(std::uint32_t first, std::uint32_t, std::ptrdiff_t* rowStride) override {
    ++holds;
    *rowStride = static_cast<std::ptrdiff_t>(stride);
    return storage.data() + first * stride;
  }
  void UnlockDeviceRows() override { --holds; }
  void DeviceRowsDone(std::uint32_t rows) override { published.push_back(rows); }
  // The first `rows` rows as red, green, blue; false when a fourth byte is
  // not opaque or a row's padding was written.
  bool Rgb(std::uint32_t rows, std::vector<std::uint8_t>& rgb) const {
    bool sound = true;
    for (std::size_t y = 0; y < rows; ++y) {
      const std::uint8_t* row = storage.data() + y * stride;
      for (std::size_t x = 0; x < width; ++x, row += m_nPixelBytes) {
        rgb.insert(rgb.end(), {row[2], row[1], row[0]});
        if (m_nPixelBytes == 4) sound = sound && row[3] == 0xFF;
      }
      for (; row < storage.data() + (y + 1) * stride; ++row) sound = sound && *row == kUntouched;
    }
    return sound;
  }

  static constexpr std::uint8_t kUntouched = 0x5A;
  bool deviceRows = false;
  std::size_t stride = 0;
  std::vector<std::uint8_t> storage;
  int holds = 0;  // locks not yet let go
  std::vector<std::uint32_t> published;

 private:
  int m_nPixelBytes;
};

// On a 24- or 32-bit display an opaque picture is decoded into the storage
// itself, in the display's pixels, with the pixels the rows give elsewhere;
// rows are published as they come, and a cut file keeps those it had.
TEST(WebpReaderTest, AnOpaquePictureFillsTheDisplaysOwnPixelsAsItDecodes) {
  if (!HaveWebpTools()) GTEST_SKIP() << "cwebp and dwebp are not installed (package webp)";
  Made made;
  for (const char* options : {"-q 80", "-lossless"}) {
    const std::string webp = ReadBytes(made.Webp("opaque", Source(300, 700, false, 11), options));
    MemorySink rows;
    ASSERT_TRUE(DecodeWebp(BytesOf(webp), rows)) << rows.error;
    for (const int pixelBytes : {3, 4}) {
      SCOPED_TRACE(std::string(options) + ", pixels of " + std::to_string(pixelBytes) + " bytes");
      DeviceSink device(pixelBytes);
      ASSERT_TRUE(DecodeWebp(BytesOf(webp), device)) << device.error;
      EXPECT_TRUE(device.deviceRows);
      EXPECT_EQ(device.rows, 0);
      EXPECT_EQ(device.holds, 0);
      std::vector<std::uint8_t> rgb;
      EXPECT_TRUE(device.Rgb(700, rgb));
      EXPECT_EQ(rgb, rows.pixels);
      ASSERT_GT(device.published.size(), 1U);  // more than once: as they decode
      EXPECT_TRUE(std::is_sorted(device.published.begin(), device.published.end()));
      EXPECT_EQ(device.published.back(), 700U);

      DeviceSink cut(pixelBytes);
      EXPECT_FALSE(DecodeWebp(BytesOf(webp.substr(0, webp.size() / 2)), cut));
      EXPECT_EQ(cut.error, "Premature end of WebP file");
      ASSERT_FALSE(cut.published.empty());
      EXPECT_LT(cut.published.back(), 700U);
      std::vector<std::uint8_t> shown;
      EXPECT_TRUE(cut.Rgb(cut.published.back(), shown));
      EXPECT_TRUE(std::equal(shown.begin(), shown.end(), rows.pixels.begin()));
    }
  }
  DeviceSink withAlpha(4);  // composited over the checkerboard: rows as ever
  ASSERT_TRUE(DecodeWebp(BytesOf(ReadBytes(made.Webp("alpha", Source(30, 20, true, 2), "-lossless"))), withAlpha));
  EXPECT_FALSE(withAlpha.deviceRows);
  EXPECT_EQ(withAlpha.rows, 20);
}

TEST(WebpReaderTest, DamagedAndOversizedFilesFailWithTheirText) {
  if (!HaveWebpTools()) GTEST_SKIP() << "cwebp and dwebp are not installed (package webp)";
  Made made;
  const std::string lossy = ReadBytes(made.Webp("lossy", Source(40, 30, false, 5), "-q 60"));
  const std::string lossless = ReadBytes(made.Webp("lossless", Source(40, 30, false, 6), "-lossless"));
  ASSERT_EQ(lossy.substr(12, 4), "VP8 ");  // a simple file: the frame's size follows its start code
  std::string bomb = lossy;
  for (const std::size_t at : {26, 28}) {
    bomb[at] = static_cast<char>(0xFF);
    bomb[at + 1] = 0x3F;  // 16383, the most a lossy frame can claim
  }
  std::string corrupt = lossless;
  for (std::size_t i = 30; i < corrupt.size(); i += 7) corrupt[i] = static_cast<char>(~corrupt[i]);
  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t byteLimit;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"empty", "", 1 << 30, "Premature end of WebP file"},
      {"not a WebP", "Plain text in a file named as a WebP picture.", 1 << 30, "Invalid WebP file: corrupt bitstream"},
      {"header cut", lossy.substr(0, 24), 1 << 30, "Premature end of WebP file"},
      {"lossy cut", lossy.substr(0, lossy.size() / 2), 1 << 30, "Premature end of WebP file"},
      {"lossless cut", lossless.substr(0, lossless.size() / 2), 1 << 30, "Premature end of WebP file"},
      {"corrupt lossless", corrupt, 1 << 30, "Invalid WebP file: corrupt bitstream"},
      {"a tiny file claiming a huge picture", bomb, std::int64_t{1} << 62,
       "Not enough memory for a picture of 16383x16383 pixels"},
      {"past the storage limit", lossless, 1000, "storage refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySink sink(false, c.byteLimit);
    EXPECT_FALSE(DecodeWebp(BytesOf(c.bytes), sink));
    EXPECT_EQ(sink.error, c.error);
  }
  MemorySink bombSink;
  DecodeWebp(BytesOf(bomb), bombSink);
  EXPECT_EQ(bombSink.begins, 0);  // refused before anything was made for it
}

}  // namespace

namespace {

TEST(WebpReaderTest, AnExifChunkTellsTheCamerasOrientation) {
  if (!HaveWebpTools() || !RunCommand("webpmux -version")) GTEST_SKIP() << "the webp tools are not installed";
  Made made;
  const std::string plain = made.Webp("plain", Source(24, 16, false, 3), "-q 90");
  const std::string exif = made.home.WriteFile("camera.exif", ExifOrientationBlock(6));
  const std::string turned = made.home.Path("turned.webp").string();
  ASSERT_TRUE(RunCommand("webpmux -set exif '" + exif + "' '" + plain + "' -o '" + turned + "'"));
  for (const auto& [path, orientation] : {std::pair{plain, 1}, std::pair{turned, 6}}) {
    MemorySink sink;
    ASSERT_TRUE(DecodeWebp(BytesOf(ReadBytes(path)), sink)) << sink.error;
    EXPECT_EQ(sink.orientation, orientation) << path;
    EXPECT_EQ(sink.rows, 16);
  }
}

}  // namespace

// The formats list: every row reachable by its names and complete; each
// core on bytes in memory gives what its loader shows; the generic loader
// of a new row shapes a core's picture for each display.
#include "readers/formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/display_sink.h"
#include "document/load_context.h"
#include "document/load_errors.h"
#include "document/picture_output.h"
#include "tests/readers/row_reader_harness.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/gif_writer.h"
#include "tests/support/memory_sink.h"
#include "tests/support/pcd_writer.h"
#include "tests/support/test_env.h"

using namespace testing_support;

namespace load_faults {
// The JPEG writer's header and the harness name their results alike.
std::vector<std::uint8_t> PhotoRgb(int width, int height);
// Declared by hand, so a change to the parameters where the function is defined shows up here as a
// link error.
std::string PhotoJpeg(int width, int height);
}  // namespace load_faults

namespace {

// Callers may pass a temporary, such as a substr, because it lives until the end of the full
// expression that contains the core's call.
PictureBytes Bytes(const std::string& file) {
  return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

TEST(PictureFormats, EveryRowIsCompleteAndReachedByEachOfItsNames) {
  std::vector<std::string> fuzzNames;
  for (const PictureFormat& format : PictureFormats()) {
    SCOPED_TRACE(format.fuzzName);
    EXPECT_NE(format.core, nullptr);
    EXPECT_FALSE(SplitFormatList(format.mimeTypes).empty());
    EXPECT_NE(std::string(format.filterName).find(format.filterPatterns), std::string::npos);
    // Compared with the rows before it, so two rows with the same name fail at the second one.
    for (const std::string& name : fuzzNames) EXPECT_NE(name, format.fuzzName);
    fuzzNames.push_back(format.fuzzName);
    const std::vector<std::string> names = SplitFormatList(format.namePatterns);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
      // Also catches an empty name, whose first character reads as the terminating zero.
      EXPECT_EQ(name[0], '.');
      // No earlier pattern shadows it, and the template's filter shows it.
      EXPECT_EQ(ChooseReader("/pictures/a" + name), format.id) << name;
      EXPECT_NE(ImageFilesExtensions().find(name), std::string::npos) << name;
      // A format may list several MIME types; the first is the one its extensions map to.
      EXPECT_EQ(MimeTypeForExtension(name), SplitFormatList(format.mimeTypes).front());
    }
  }
}

// What the build makes from the list (the packaging files, the fuzz
// targets) it reads through scripts/formats: the script must read every row
// as the program does.
TEST(PictureFormats, TheBuildReadsTheRowsAsTheProgramDoes) {
  for (const char* column : {"fuzz", "names", "mime"}) {
    SCOPED_TRACE(column);
    // The source tree: the test data folder is its tests/data.
    std::string root = MIRAVEL_TEST_DATA;
    // Cuts the 11 characters of "/tests/data", so the macro has to end in exactly that, with no
    // slash after it.
    root.resize(root.size() - std::strlen("/tests/data"));
    const std::string command = root + "/scripts/formats " + column;
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    // A line longer than the buffer arrives in pieces that are joined again, so the size sets no
    // limit on a row's length.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // pclose waits for the script and returns its status, so a script that printed the right rows
    // but failed is still caught.
    EXPECT_EQ(pclose(pipe), 0);
    std::string expected;
    for (const PictureFormat& format : PictureFormats()) {
      // Made a string so that == compares the text and not the pointers.
      const std::string c = column;
      // The lists are compared unsplit, one line a format in table order, so the script must keep
      // both separators and order.
      expected += (c == "fuzz" ? format.fuzzName : c == "names" ? format.namePatterns : format.mimeTypes);
      expected += '\n';
    }
    EXPECT_EQ(output, expected);
  }
}

TEST(PictureFormats, MimeTypesByExtensionIgnoreCase) {
  EXPECT_EQ(MimeTypeForExtension(".PCD"), "image/x-photo-cd");
  EXPECT_EQ(MimeTypeForExtension(".jpg"), "image/jpeg");
  EXPECT_EQ(MimeTypeForExtension(".JFIF"), "image/jpeg");
  EXPECT_EQ(MimeTypeForExtension(".txt"), "");
  const std::vector<std::string> all = PictureMimeTypes();
  // Checks the first four alone, so formats added after them don't disturb this test, but one
  // placed before them does.
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 4),
            (std::vector<std::string>{"image/gif", "image/jpeg", "image/x-photo-cd", "image/bmp"}));
}

// A small picture of each of the first formats.
struct Fixture {
  ReaderChoice id;
  const char* name;
  std::string bytes;
};

// The pictures are small, and apart from the PCD one they have odd sizes, so a BMP row of 63 bytes
// needs padding to 64.
std::vector<Fixture> Fixtures() {
  std::vector<GifColor> map;
  for (int i = 0; i < 16; i++)
    map.push_back({static_cast<std::uint8_t>(i * 16), 7, static_cast<std::uint8_t>(255 - i)});
  std::vector<std::uint8_t> values(13 * 7);
  // Stepping by 5 visits all 16 colours before repeating, as 5 and 16 share no factor.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint8_t>((i * 5) % 16);
  BmpFile bmp;
  bmp.width = 21;
  bmp.height = 9;
  bmp.rows = BmpRowsFromRgb(load_faults::PhotoRgb(21, 9), 21, 9);
  // The three levels differ in colour as well as size, so a core and a loader that picked
  // different ones would not match.
  PcdPack pcd;
  pcd.base16 = UniformPcdLevel(192, 128, {140, 150, 120});
  pcd.base4 = UniformPcdLevel(384, 256, {90, 110, 160});
  pcd.base = UniformPcdLevel(768, 512, {60, 150, 120});
  return {{ReaderChoice::Gif, "a.gif", MakeGif(13, 7, values, map, true)},
          {ReaderChoice::Jpeg, "a.jpg", load_faults::PhotoJpeg(21, 9)},
          {ReaderChoice::Pcd, "a.pcd", WritePcd(pcd)},
          {ReaderChoice::Bmp, "a.bmp", bmp.Bytes()}};
}

// Runs the same bytes through the core with a sink in memory and, from a file, through the loader,
// and expects equal pictures, so the two paths can't drift apart.
TEST(PictureFormats, EachCoreOnBytesGivesWhatItsLoaderShows) {
  TempHome home;
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const PictureFormat* format = FindPictureFormat(f.id);
    ASSERT_NE(format, nullptr);
    MemorySink sink;
    ASSERT_TRUE(format->core(Bytes(f.bytes), sink)) << sink.error;
    const std::string path = home.WriteFile(f.name, f.bytes);
    // The tests' display: the screen size the sink's options default to.
    const DecodedPicture shown = DecodePicture(format->loader, path, DisplayModel::Rgb24(1024, 768));
    ASSERT_TRUE(shown.ok) << shown.message;
    EXPECT_EQ(sink.width, static_cast<std::uint32_t>(shown.width));
    EXPECT_EQ(sink.height, static_cast<std::uint32_t>(shown.height));
    EXPECT_EQ(sink.pixels, shown.rgb);
    // A second Begin would restart the sink's picture, so a core has to announce it once.
    EXPECT_EQ(sink.begins, 1);
  }
}

TEST(PictureFormats, CoresReportFailuresAndStopsToTheSink) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const PictureFormat* format = FindPictureFormat(f.id);
    MemorySink failed;
    // Three bytes are too few for a header in these formats: the core must fail with a text and
    // before it sends a row.
    EXPECT_FALSE(format->core(Bytes(f.bytes.substr(0, 3)), failed));
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(failed.rows, 0);
    // This sink turns the picture down, which the core must pass on as a failure without sending
    // rows.
    MemorySink refused(false, 16);
    EXPECT_FALSE(format->core(Bytes(f.bytes), refused));
    EXPECT_EQ(refused.rows, 0);
    if (f.id == ReaderChoice::Pcd) continue;  // decoded whole before any row: all rows go
    MemorySink stopped;
    stopped.stopAfterRows = 2;
    // A stop asked for by the sink is not an error: the core returns true and sends nothing after
    // the second row.
    EXPECT_TRUE(format->core(Bytes(f.bytes), stopped)) << stopped.error;
    EXPECT_EQ(stopped.rows, 2);
  }
}

// A core of a new format: a 40 x 30 picture, true colour (a gradient) or
// indexed (four colours), as the bytes' first byte says; "X" fails.
bool TestCore(PictureBytes bytes, PictureSink& sink) {
  if (bytes.empty() || bytes[0] == 'X') {
    sink.Fail("Not a test picture");
    return false;
  }
  const bool indexed = bytes[0] == 'I';
  // Static, so the pointers handed over in the header stay valid after the core returns. The 252
  // entries not listed are zero.
  static const std::uint8_t kRed[256] = {250, 10, 10, 200};
  static const std::uint8_t kGreen[256] = {10, 250, 10, 200};
  static const std::uint8_t kBlue[256] = {10, 10, 250, 0};
  static const std::uint8_t* const kMap[3] = {kRed, kGreen, kBlue};
  PictureHeader header;
  header.width = 40;
  header.height = 30;
  if (indexed) {
    header.colorMap = kMap;
    header.colorCount = 4;
  }
  if (!sink.Begin(header)) return false;
  // Sized for RGB; index rows use the first 40 bytes.
  std::vector<std::uint8_t> row(40 * 3);
  for (std::uint32_t y = 0; y < 30; ++y) {
    for (std::uint32_t x = 0; x < 40; ++x) {
      // Four bars 10 pixels wide that move by one colour a row: row 0 reads 0, 1, 2, 3 and row 1
      // reads 1, 2, 3, 0.
      const std::uint8_t k = static_cast<std::uint8_t>((x / 10 + y) % 4);
      // Asked after Begin, when the sink knows whether the picture has a colour map.
      if (sink.WantsIndices()) {
        row[x] = k;
      } else if (indexed) {
        for (int c = 0; c < 3; ++c) row[3 * x + c] = kMap[c][k];
      } else {
        // The factors keep the gradient within a byte: at most 39 * 6 = 234 and 29 * 8 = 232.
        row[3 * x] = static_cast<std::uint8_t>(x * 6);
        row[3 * x + 1] = static_cast<std::uint8_t>(y * 8);
        row[3 * x + 2] = 128;
      }
    }
    // False means the sink wants no more rows, so the loop ends and the core still reports
    // success.
    if (!sink.Row(row.data())) break;
  }
  return true;
}

// Binds TestCore to the loader signature, so DecodePicture can run it like the loader of a listed
// format.
BOOL LoadTestPicture(const char* path, LoadContext* context, HDC dc) {
  return LoadWithCore(path, context, dc, TestCore);
}

TEST(GenericLoader, ShapesANewFormatsPictureForEachDisplay) {
  TempHome home;
  MemorySink trueColour;
  ASSERT_TRUE(TestCore(Bytes("T"), trueColour));
  // This sink doesn't ask for index rows, so the core looks the colours up itself and the result
  // can be compared with the palette display's RGB.
  MemorySink indexed;
  ASSERT_TRUE(TestCore(Bytes("I"), indexed));
  const std::string truePath = home.WriteFile("a.test", "T");
  const std::string indexedPath = home.WriteFile("b.test", "I");
  for (const DisplayModel& model : {DisplayModel::Rgb16(), DisplayModel::Rgb24(), DisplayModel::Rgb32()}) {
    SCOPED_TRACE(model.bitsPerPixel);
    const DecodedPicture p = DecodePicture(LoadTestPicture, truePath, model);
    ASSERT_TRUE(p.ok) << p.message;
    // 16-bit pixels lose low bits, so an exact comparison makes sense at 24 and 32 bits alone.
    if (model.bitsPerPixel != 16) {
      EXPECT_EQ(p.rgb, trueColour.pixels);
    }
    EXPECT_FALSE(p.palette);
  }
  // The palette display: an indexed picture keeps its own palette and
  // indices; a true-colour one is reduced by the program's quantiser.
  const DecodedPicture own = DecodePicture(LoadTestPicture, indexedPath, DisplayModel::Palette8());
  ASSERT_TRUE(own.ok) << own.message;
  EXPECT_TRUE(own.palette);
  EXPECT_EQ(own.rgb, indexed.pixels);
  EXPECT_EQ(own.rowsDone, 30);
  const DecodedPicture reduced = DecodePicture(LoadTestPicture, truePath, DisplayModel::Palette8());
  ASSERT_TRUE(reduced.ok) << reduced.message;
  EXPECT_TRUE(reduced.palette);
  EXPECT_FALSE(reduced.bitsNull);
  EXPECT_EQ(reduced.rowsDone, 30);
  // 1200 colours in boxes of the 5-bit cube: close, not exact.
  ASSERT_EQ(reduced.rgb.size(), trueColour.pixels.size());
  long long total = 0;
  // The differences are taken as signed numbers, so errors up and down add up instead of
  // cancelling.
  for (std::size_t i = 0; i < reduced.rgb.size(); ++i) total += std::abs(reduced.rgb[i] - trueColour.pixels[i]);
  // There are 40 * 30 * 3 = 3600 samples and the division drops the remainder, so the test passes
  // while the total stays below 21600.
  EXPECT_LT(total / static_cast<long long>(reduced.rgb.size()), 6);
}

TEST(GenericLoader, FailuresLeaveTheCoresOrTheStorageTextAndNoPixels) {
  TempHome home;
  const std::string failing = home.WriteFile("x.test", "X");
  const std::string picture = home.WriteFile("a.test", "T");
  for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
    SCOPED_TRACE(model.bitsPerPixel);
    const DecodedPicture p = DecodePicture(LoadTestPicture, failing, model);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.message, "Not a test picture");
    EXPECT_FALSE(p.hasPixels);
    // The limit is shared by the whole program, so it is put back right after the decode, before
    // the checks, and later tests see the old value.
    const std::int64_t limit = GetPictureStorageLimit();
    // The picture has 1200 pixels, so even at one byte each on the palette display it goes over
    // 1000.
    SetPictureStorageLimit(1000);
    const DecodedPicture big = DecodePicture(LoadTestPicture, picture, model);
    SetPictureStorageLimit(limit);
    EXPECT_FALSE(big.ok);
    EXPECT_EQ(big.message, "Not enough memory for a picture of 40x30 pixels");
    EXPECT_FALSE(big.hasPixels);
    // A picture refused for its size must not leave a bitmap header behind either.
    EXPECT_TRUE(big.headerNull);
  }
}

}  // namespace

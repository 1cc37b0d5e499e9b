// A JPEG with restart markers on MCU rows, decoded in strips on several
// threads, against the same file decoded by one: the same pixels on every
// display and with every decoding option, and a stop that ends every strip.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "readers/jpeg_reader.h"
#include "readers/jpeg_strips.h"
#include "tests/document/document_test_util.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_env.h"

using namespace doc_test;
using testing_support::EncodeJpeg;
using testing_support::JpegCoding;
using testing_support::PhotoLikePicture;
using testing_support::RawPicture;

namespace {

// Sets the strip threads while it lives.
struct StripThreads {
  explicit StripThreads(int threads) { jpeg_strips_testing::SetThreads(threads); }
  // Goes back to 0, not to the count found at construction, so these guards don't nest: an inner
  // one would leave 0 in force for the rest of the outer one's scope.
  ~StripThreads() { jpeg_strips_testing::SetThreads(0); }
};

// Takes the green sample of each RGB triple as the grey level, so the input must have three
// samples a pixel.
RawPicture Grey(const RawPicture& rgb) {
  RawPicture grey{rgb.width, rgb.height, 1, {}};
  for (std::size_t i = 0; i < rgb.pixels.size(); i += 3) grey.pixels.push_back(rgb.pixels[i + 1]);
  return grey;
}

// Callers give the restart interval either in MCU rows or in MCUs and pass 0 for the other; both 0
// writes no markers.
std::string Restarts(const RawPicture& picture, int rows, int mcus, int hSample, int vSample) {
  JpegCoding coding;
  coding.restartRows = rows;
  coding.restartMcus = mcus;
  coding.hSample = hSample;
  coding.vSample = vSample;
  return EncodeJpeg(picture, coding);
}

// The JPEG with the restart marker after its `n`th interval numbered wrong.
std::string WithMisnumberedMarker(std::string jpeg, int n) {
  // Starting at the start-of-scan marker keeps bytes of the header segments from being counted as
  // restart markers.
  std::size_t at = jpeg.find("\xFF\xDA");
  // Stepping by 2 passes the 0xFF and the byte after it. With too few markers the search runs out
  // and the JPEG comes back unchanged.
  for (int seen = 0; (at = jpeg.find('\xFF', at + 2)) != std::string::npos;) {
    const auto code = static_cast<unsigned char>(jpeg[at + 1]);
    // A stuffed 0xFF 0x00 or the end marker fails the range test, and && then leaves `seen` alone.
    // Counting is from zero, so n = 9 picks the tenth marker.
    if (code >= 0xD0 && code <= 0xD7 && seen++ == n) {
      // Adding 3 modulo 8 gives a different number that is still a restart marker: the tenth,
      // 0xD1, becomes 0xD4, and 0xD6 would wrap to 0xD1.
      jpeg[at + 1] = static_cast<char>(0xD0 + ((code - 0xD0 + 3) & 7));
      break;
    }
  }
  return jpeg;
}

// What a load left: the display's pixels, or the 8-bit indices.
std::vector<std::uint8_t> Loaded(const std::string& path, DirectLoad& load) {
  EXPECT_TRUE(LoadJpeg(path.c_str(), &load.context, load.dc));
  const LoadedImage& image = load.image;
  if (image.m_hBitmap) return BitmapRgb(image.m_hBitmap, image.m_nWidth, image.m_nHeight);
  return PaletteIndices(image);
}

struct Mode {
  int dct, upsampling;
  bool twoPass, dither;
};

TEST(JpegStrips, PixelsAreTheOneThreadDecodesOnEveryDisplayAndOption) {
  // 301 x 517: a last MCU column and row only partly inside the picture.
  const RawPicture photo = PhotoLikePicture(301, 517, 7);
  // At 2x2 sampling 19 MCUs span the 301 columns and 33 rows the height. Intervals of 7 meet a row
  // start after 133 MCUs, which is seven rows; intervals of 37 would need 37 rows, so none does.
  // At 1x1 a row has 38 MCUs, two intervals of 19.
  struct Picture {
    const char* name;
    std::string jpeg;
    bool cut;  // on a true-colour display of 24 or 32 bits
  } pictures[] = {
      {"4:2:0, a marker every MCU row", Restarts(photo, 1, 0, 2, 2), true},
      {"4:2:2, every two MCU rows", Restarts(photo, 2, 0, 2, 1), true},
      {"4:4:0, every MCU row", Restarts(photo, 1, 0, 1, 2), true},
      {"4:4:4, two markers a row", Restarts(photo, 0, 19, 1, 1), true},
      {"4:2:0, a row starts at every seventh marker", Restarts(photo, 0, 7, 2, 2), true},
      {"grey, every MCU row", Restarts(Grey(photo), 1, 0, 1, 1), true},
      {"markers that start a row too seldom", Restarts(photo, 0, 37, 2, 2), false},
      {"a marker numbered wrong", WithMisnumberedMarker(Restarts(photo, 1, 0, 2, 2), 9), false},
      {"no markers", Restarts(photo, 0, 0, 2, 2), false},
  };
  const DisplayModel displays[] = {DisplayModel::Palette8(), DisplayModel::Rgb16(), DisplayModel::Rgb24(),
                                   DisplayModel::Rgb32()};
  // The six modes pair each DCT method with both upsampling settings, and between them use all
  // four mixes of two-pass and dither.
  const Mode modes[] = {{0, 1, true, false},  {1, 1, false, true}, {2, 1, true, true},
                        {0, 0, false, false}, {1, 0, true, false}, {2, 0, false, true}};
  testing_support::TempHome home;
  for (const Picture& picture : pictures) {
    const std::string path = home.WriteFile("picture.jpg", picture.jpeg);
    for (const DisplayModel& display : displays) {
      DisplayGuard guard(display);
      for (const Mode& m : modes) {
        SCOPED_TRACE(::testing::Message()
                     << picture.name << ", " << display.bitsPerPixel << " bits, dct " << m.dct << ", upsampling "
                     << m.upsampling << ", two-pass " << m.twoPass << ", dither " << m.dither);
        std::vector<std::uint8_t> one, many;
        {
          // The inner block ends this guard before the one for four threads is made.
          const StripThreads threads(1);
          DirectLoad load(path, m.dct, m.upsampling, m.twoPass, m.dither);
          one = Loaded(path, load);
        }
        const bool cut = picture.cut && display.bitsPerPixel >= 24;
        // The counter runs on across loads, so only its growth over the next load is checked.
        const int cutBefore = jpeg_strips_testing::CutDecodes();
        {
          const StripThreads threads(4);
          DirectLoad load(path, m.dct, m.upsampling, m.twoPass, m.dither);
          many = Loaded(path, load);
          // Whole bands from the top, as one thread counts them.
          if (cut) {
            // 517 rows hold twelve whole bands of 40, so the count ends at 480 although the last
            // 37 rows are decoded too.
            EXPECT_EQ(load.context.m_nRowsDone, 517 / 40 * 40);
          }
        }
        // Without this check, a load that quietly fell back to one decode would still pass the
        // pixel comparison.
        EXPECT_EQ(jpeg_strips_testing::CutDecodes() - cutBefore, cut ? 1 : 0);
        // Two empty results would compare equal.
        ASSERT_FALSE(one.empty());
        EXPECT_TRUE(one == many);
      }
    }
  }
}

TEST(JpegStrips, AStopEndsEveryStripAndTheLoadStillSucceeds) {
  DisplayGuard guard(DisplayModel::Rgb32());
  const StripThreads threads(3);
  testing_support::TempHome home;
  const std::string path =
      home.WriteFile("tall.jpg", Restarts(PhotoLikePicture(256, 8000), 1, 0, 2, 2));
  DirectLoad load(path);
  // -1 is neither TRUE nor FALSE, so the waiting loop can tell a running load from a finished one
  // and doesn't hang if the load fails early.
  std::atomic<int> result{-1};
  std::thread decoder([&] { result = LoadJpeg(path.c_str(), &load.context, load.dc); });
  while (load.context.m_nRowsDone < 40 && result == -1) std::this_thread::yield();
  // Set once a first band of 40 rows is counted, so the stop lands while the strips are at work.
  load.context.m_bAbort = TRUE;
  decoder.join();
  EXPECT_EQ(result, TRUE);
  // 8000 is a multiple of 40, so a full decode would count all 8000 rows; anything less shows the
  // stop took effect.
  EXPECT_LT(load.context.m_nRowsDone, 8000 / 40 * 40);
}

}  // namespace

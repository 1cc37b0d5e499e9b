// Every loader under the faults of a real desktop: a picture that another
// program keeps rewriting while it opens, and picture storage that cannot
// be had part of the way.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "document/bitmap_sink.h"
#include "readers/jpeg_reader.h"
#include "readers/loaders.h"
#include "tests/readers/row_reader_harness.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/gif_writer.h"
#include "tests/support/pcd_writer.h"
#include "tests/support/test_env.h"

namespace load_faults {
std::vector<std::uint8_t> PhotoRgb(int width, int height);
std::string PhotoJpeg(int width, int height);
}  // namespace load_faults

namespace {

using namespace testing_support;

struct LoaderCase {
  const char* name;
  PictureLoader loader;
  std::string bytes;
  const char* memoryText;  // the loader's text for storage that cannot be had
};

std::vector<std::uint8_t> Values(int count, int colours) {
  std::vector<std::uint8_t> values(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    values[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 + i / 13) % colours);
  return values;
}

const std::vector<LoaderCase>& Loaders() {
  static const std::vector<LoaderCase> cases = [] {
    std::vector<GifColor> map;
    for (int i = 0; i < 16; ++i)
      map.push_back({static_cast<std::uint8_t>(16 * i), 0, static_cast<std::uint8_t>(255 - 16 * i)});
    BmpFile bmp;
    bmp.width = 90;
    bmp.height = 70;
    bmp.rows = BmpRowsFromRgb(load_faults::PhotoRgb(90, 70), 90, 70);
    const PcdLayeredPack pcd = MakeLayeredPcd(
        [](double u, double v) {
          return Ycc{int(40 + 150 * u), int(100 + 60 * v), 150};
        },
        0);
    return std::vector<LoaderCase>{
        {"GIF", LoadGif, MakeGif(90, 70, Values(90 * 70, 16), map), "Not enough memory for a picture of 90x70 pixels"},
        {"BMP", LoadBmp, bmp.Bytes(), "Not enough memory for a picture of 90x70 pixels"},
        {"JPEG", LoadJpeg, load_faults::PhotoJpeg(90, 70), "Not enough memory for a picture of 90x70 pixels"},
        {"PCD", LoadPcd, WritePcd(pcd.pack), "Not enough memory for the PCD image."},
    };
  }();
  return cases;
}

// A download or copy in progress: while the picture is opened again and
// again, another thread writes it anew, whole or cut short. Any result is
// fine but a crash; reads stay inside the mapping whatever the file's size.
TEST(LoadFaults, APictureRewrittenInALoopWhileItOpensNeverCrashes) {
  TempHome home;
  for (const LoaderCase& c : Loaders()) {
    SCOPED_TRACE(c.name);
    const std::string path = home.WriteFile(std::string("moving.") + c.name, c.bytes);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      for (int round = 0; !stop.load(); ++round) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::size_t size = round % 3 == 0 ? c.bytes.size() : c.bytes.size() / (round % 3 + 1) + 7;
        out.write(c.bytes.data(), static_cast<std::streamsize>(size));
      }
    });
    int loaded = 0;
    for (int i = 0; i < 150; ++i) {
      loaded += DecodePicture(c.loader, path, i % 2 ? DisplayModel::Rgb32() : DisplayModel::Palette8()).ok ? 1 : 0;
    }
    stop = true;
    writer.join();
    SUCCEED() << loaded << " of 150 loaded";
  }
}

// The band buffer of the sink is the last part of a true-colour picture's
// storage: without it the load fails with the storage text, never
// "succeeding" with a black picture.
TEST(LoadFaults, ABandBufferThatCannotBeHadFailsTheLoadWithTheStorageText) {
  TempHome home;
  for (const LoaderCase& c : Loaders()) {
    SCOPED_TRACE(c.name);
    const std::string path = home.WriteFile(std::string("picture.") + c.name, c.bytes);
    // The JPEG reader writes its own rows on 24- and 32-bit displays; at 16
    // bits every loader goes through the sink.
    const DecodedPicture p = DecodePicture(c.loader, path, DisplayModel::Rgb16(), [](LoadContext&) {
      document_testing::FailNextBand(document_testing::BandFailure::kRefused);
    });
    document_testing::FailNextBand(document_testing::BandFailure::kNone);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.message, c.memoryText);
    EXPECT_FALSE(p.hasPixels);
    EXPECT_TRUE(p.headerNull);
    EXPECT_TRUE(DecodePicture(c.loader, path, DisplayModel::Rgb16()).ok);
  }
}

}  // namespace

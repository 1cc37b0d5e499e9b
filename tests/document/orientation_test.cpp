// Pictures shown as the camera held them (the EXIF orientation of a JPEG,
// all eight values, both byte orders) and turned at the user's command, on
// every display, against the expected transform of the upright decode.
#include "readers/orientation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/picture_turn.h"
#include "readers/exif_orientation.h"
#include "readers/jpeg_reader.h"
#include "readers/loaders.h"
#include "tests/document/document_test_util.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/exif_writer.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_env.h"

using namespace doc_test;

namespace {

// Where stored pixel (x, y) of a w x h picture is shown, written out per
// orientation: 6 turns a quarter clockwise (the stored top row becomes the
// right column), 8 a quarter anticlockwise, 2 and 4 mirror, 5 and 7 mirror
// along a diagonal, 3 turns half round.
OrientedPoint Expected(int orientation, int w, int h, int x, int y) {
  // The subtractions are done on signed values and converted here, once the result is a coordinate
  // inside the picture.
  const auto p = [](int a, int b) {
    return OrientedPoint{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
  };
  switch (orientation) {
    case 2:
      return p(w - 1 - x, y);
    case 3:
      return p(w - 1 - x, h - 1 - y);
    case 4:
      return p(x, h - 1 - y);
    case 5:
      return p(y, x);
    case 6:
      // On a 3x2 picture the stored corner (0, 0) goes to (1, 0) and (2, 0) goes to (1, 2): the
      // top row runs down the right column of a picture now 2 wide and 3 high.
      return p(h - 1 - y, x);
    case 7:
      return p(h - 1 - y, w - 1 - x);
    case 8:
      return p(y, w - 1 - x);
    default:
      return p(x, y);
  }
}

// A picture's pixels as shown, `bytes` a pixel, top row first.
struct Shown {
  LONG width = 0;
  LONG height = 0;
  // Rows follow each other without padding. The bytes per pixel are not kept, since they follow
  // from the size and the two sides.
  std::vector<std::uint8_t> pixels;
};

Shown ShownOf(const LoadedImage& image) {
  Shown shown{image.m_nWidth, image.m_nHeight, {}};
  // A picture with a bitmap handle is compared by its colours, one without by its palette indices.
  // Both sides of a comparison must come from the same display, or they would not hold the same
  // kind of data.
  shown.pixels = image.m_hBitmap ? BitmapRgb(image.m_hBitmap, image.m_nWidth, image.m_nHeight) : PaletteIndices(image);
  return shown;
}

// Builds the expected picture by sending each upright pixel to its place under Expected,
// independently of the code under test. The eight transforms map pixels one to one, so each output
// byte is written exactly once.
Shown Transformed(const Shown& upright, int orientation) {
  // Total bytes divided by the pixel count: 4050 bytes for 45x30 give 3, one byte per pixel gives
  // 1. The picture must not be empty, as the divisor would be zero.
  const int bytes = static_cast<int>(upright.pixels.size() / (std::size_t(upright.width) * upright.height));
  // Orientations 5 to 8 exchange width and height. The row length used for the output index below
  // is therefore that of the turned picture, not of the upright one.
  const bool swaps = orientation >= 5;
  Shown out{swaps ? upright.height : upright.width, swaps ? upright.width : upright.height, {}};
  out.pixels.resize(upright.pixels.size());
  for (LONG y = 0; y < upright.height; ++y) {
    for (LONG x = 0; x < upright.width; ++x) {
      const OrientedPoint at = Expected(orientation, upright.width, upright.height, x, y);
      for (int b = 0; b < bytes; ++b)
        out.pixels[(std::size_t(at.y) * out.width + at.x) * bytes + b] =
            upright.pixels[(std::size_t(y) * upright.width + x) * bytes + b];
    }
  }
  return out;
}

void ExpectSame(const Shown& actual, const Shown& expected) {
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  // Compared as one truth value so that a mismatch does not print the whole pixel arrays.
  EXPECT_TRUE(actual.pixels == expected.pixels);
}

using Loader = BOOL (*)(const char*, LoadContext*, HDC);

// The picture at `path` decoded with the option and the user's turn given.
Shown Decode(Loader loader, const std::string& path, bool autoOrient, int turn = 1) {
  DirectLoad load(path);
  // The option and the turn have to be in place before the loader runs, since it applies them
  // while it fills the picture.
  load.context.m_bAutoOrient = autoOrient ? TRUE : FALSE;
  load.image.m_nTurn = turn;
  EXPECT_TRUE(loader(path.c_str(), &load.context, load.dc));
  // Copies the pixels out while `load`, which holds the picture, is still in scope.
  return ShownOf(load.image);
}

const DisplayModel kDisplays[] = {DisplayModel::Rgb32(), DisplayModel::Rgb24(), DisplayModel::Rgb16(),
                                  DisplayModel::Palette8()};

TEST(Orientation, PointsAndCompositionMatchTheEightTransforms) {
  // A 3x2 picture is enough: its unequal sides expose a mix-up of width and height, and its six
  // pixels land differently under each of the eight transforms.
  for (int a = 1; a <= 8; ++a) {
    for (std::uint32_t y = 0; y < 2; ++y)
      for (std::uint32_t x = 0; x < 3; ++x) {
        const OrientedPoint at = OrientPoint(a, 3, 2, x, y);
        const OrientedPoint want = Expected(a, 3, 2, static_cast<int>(x), static_cast<int>(y));
        EXPECT_TRUE(at.x == want.x && at.y == want.y) << a;
      }
    EXPECT_EQ(ComposeOrientation(a, InverseOrientation(a)), 1) << a;
    for (int b = 1; b <= 8; ++b) {
      // Applying a, then b, on a 3x2 picture is one orientation.
      const int both = ComposeOrientation(a, b);
      // If `a` swaps the sides, `b` is applied to a 2x3 picture. With 6 twice, (0, 0) goes to (1,
      // 0) and then to (2, 1), which is where orientation 3 sends it directly.
      const bool swapsA = OrientationSwapsSides(a);
      for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
          const OrientedPoint once = OrientPoint(a, 3, 2, x, y);
          const OrientedPoint twice = OrientPoint(b, swapsA ? 2 : 3, swapsA ? 3 : 2, once.x, once.y);
          const OrientedPoint direct = OrientPoint(both, 3, 2, x, y);
          EXPECT_TRUE(twice.x == direct.x && twice.y == direct.y) << a << " then " << b;
        }
    }
  }
  // Two quarter turns to the right make a half turn, and a right turn followed by a left one
  // cancels out.
  EXPECT_EQ(ComposeOrientation(kOrientationTurnRight, kOrientationTurnRight), 3);
  EXPECT_EQ(ComposeOrientation(kOrientationTurnRight, kOrientationTurnLeft), 1);
}

TEST(Orientation, ExifBlocksNameTheirOrientationAndDamagedOnesNone) {
  for (int o = 1; o <= 8; ++o) {
    // The flag alternates with the orientation, so both byte orders are read.
    const std::string block = testing_support::ExifOrientationBlock(o, o % 2 == 0);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
    EXPECT_EQ(ExifOrientation(bytes, block.size()), o);
    // The length is given because the prefix ends in two zero bytes; taken as a C string it would
    // stop after "Exif".
    const std::string prefixed = std::string("Exif\0\0", 6) + block;
    EXPECT_EQ(ExifOrientation(reinterpret_cast<const std::uint8_t*>(prefixed.data()), prefixed.size()), o);
  }
  // Orientations run from 1 to 8, so 9 is well formed but out of range and must read as 1, the
  // upright one.
  const std::string outOfRange = testing_support::ExifOrientationBlock(9);
  // Twelve bytes hold the eight-byte TIFF header but no complete directory entry, which takes
  // twelve bytes of its own. The third bad block has a good start, but its directory offset is
  // made of letters and points far past the end.
  const std::string cut = testing_support::ExifOrientationBlock(6).substr(0, 12);
  for (const std::string& bad : {outOfRange, cut, std::string("II*\0garbage!", 12)})
    EXPECT_EQ(ExifOrientation(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size()), 1);
}

TEST(Orientation, JpegsAreShownAsTheCameraHeldThemOnEveryDisplay) {
  // Sizes that end in part of a band and of a strip; the taller ones with a
  // restart marker every row of blocks, as strips on several threads.
  const testing_support::RawPicture pictures[] = {testing_support::PhotoLikePicture(37, 83, 3),
                                                  testing_support::PhotoLikePicture(700, 301, 4),
                                                  testing_support::PhotoLikePicture(256, 288, 5)};
  testing_support::TempHome home;
  for (const DisplayModel& model : kDisplays) {
    DisplayGuard guard(model);
    for (const auto& picture : pictures) {
      testing_support::JpegCoding coding;
      // Only the pictures 301 and 288 rows high get restart markers; the one of 83 rows is decoded
      // without them.
      coding.restartRows = picture.height > 200 ? 1 : 0;
      const std::string jpeg = testing_support::EncodeJpeg(picture, coding);
      // Decoded anew for each display, because the stored pixels differ with its depth. This file
      // has no orientation, so it is shown as stored even with the option on.
      const Shown upright = Decode(LoadJpeg, home.WriteFile("upright.jpg", jpeg), true);
      for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(testing::Message() << model.bitsPerPixel << " bits, " << picture.width << " wide, orientation "
                                        << o);
        // Orientations above 4 pass the other value of the flag. The coded picture data is the
        // same throughout, so any difference comes from the turning.
        const std::string path = home.WriteFile("turned.jpg", testing_support::WithExifOrientation(jpeg, o, o > 4));
        ExpectSame(Decode(LoadJpeg, path, true), Transformed(upright, o));
      }
    }
  }
}

TEST(Orientation, TheOptionOffAndTheUsersTurnChangeWhatIsShown) {
  const struct {
    const char* name;
    bool autoOrient;
    int turn;
    // The camera's orientation, 6 here, comes first and the user's turn is applied to the result.
    // A left turn undoes it and gives 1, a right turn adds to it and gives 3. With the option off
    // the 6 is ignored, so only the mirror's 2 remains.
    int shown;  // the orientation the upright picture is shown in
  } cases[] = {{"option off", false, 1, 1},
               {"turned back", true, kOrientationTurnLeft, 1},
               {"turned on", true, kOrientationTurnRight, 3},
               {"turned with the option off", false, kOrientationMirror, 2}};
  testing_support::TempHome home;
  const std::string jpeg = testing_support::EncodeJpeg(testing_support::PhotoLikePicture(45, 30, 7));
  for (const DisplayModel& model : kDisplays) {
    DisplayGuard guard(model);
    const Shown upright = Decode(LoadJpeg, home.WriteFile("upright.jpg", jpeg), true);
    const std::string path = home.WriteFile("camera.jpg", testing_support::WithExifOrientation(jpeg, 6));
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << model.bitsPerPixel << " bits, " << c.name);
      ExpectSame(Decode(LoadJpeg, path, c.autoOrient, c.turn), Transformed(upright, c.shown));
    }
  }
}

TEST(Orientation, TheUsersTurnAppliesToRowsOfEveryForm) {
  // A BMP's rows come whole (RGB or DIB rows on a true-colour display,
  // gathered for the quantiser on a palette display).
  std::vector<std::uint8_t> rgb(23 * 17 * 3);
  // A row has 23 * 3 = 69 bytes, so i / 69 adds the row number. Byte 69, the first of the second
  // row, is 483 + 1 = 484, stored as 228, while the first row starts with 0: a row put in the
  // wrong place shows up.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 + i / 69);
  testing_support::BmpFile file;
  file.width = 23;
  file.height = 17;
  file.rows = testing_support::BmpRowsFromRgb(rgb, 23, 17);
  testing_support::TempHome home;
  const std::string path = home.WriteFile("picture.bmp", file.Bytes());
  for (const DisplayModel& model : kDisplays) {
    DisplayGuard guard(model);
    const Shown upright = Decode(LoadBmp, path, true);
    // Starts at 2 because 1 is the upright decode itself, which serves as the reference.
    for (int o = 2; o <= 8; ++o) {
      SCOPED_TRACE(testing::Message() << model.bitsPerPixel << " bits, turn " << o);
      ExpectSame(Decode(LoadBmp, path, true, o), Transformed(upright, o));
    }
  }
}

TEST(Orientation, ALoadedPictureTurnsWhereItIsStored) {
  testing_support::TempHome home;
  const std::string path =
      home.WriteFile("picture.jpg", testing_support::EncodeJpeg(testing_support::PhotoLikePicture(41, 29, 9)));
  for (const DisplayModel& model : kDisplays) {
    DisplayGuard guard(model);
    for (int o = 1; o <= 8; ++o) {
      SCOPED_TRACE(testing::Message() << model.bitsPerPixel << " bits, turn " << o);
      // Loaded afresh for each orientation, since TurnPicture changes the picture in place and the
      // turns would otherwise pile up.
      DirectLoad load(path);
      ASSERT_TRUE(LoadJpeg(path.c_str(), &load.context, load.dc));
      const Shown upright = ShownOf(load.image);
      // Turning right first makes the second turn start from a picture whose sides are already
      // swapped.
      ASSERT_TRUE(TurnPicture(&load.image, kOrientationTurnRight));
      ASSERT_TRUE(TurnPicture(&load.image, o));
      // The picture records the sum of its turns, not the last one: with `o` 6 it holds 3, and
      // with 8 it is back at 1. The comparison below is against the first decode, so it needs this
      // total.
      EXPECT_EQ(load.image.m_nTurn, ComposeOrientation(kOrientationTurnRight, o));
      ExpectSame(ShownOf(load.image), Transformed(upright, load.image.m_nTurn));
      // The bitmap header has to follow when the sides are swapped, or its rows would be read with
      // the old width.
      EXPECT_EQ(load.image.m_pBitmapInfo->bmiHeader.biWidth, load.image.m_nWidth);
    }
  }
}

}  // namespace

// LoadJpeg on each kind of display against libjpeg's own decode, and its
// failures: truncated, empty, foreign and oversized files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "document/load_errors.h"
#include "readers/jpeg_bounds.h"
#include "readers/jpeg_reader.h"
#include "tests/document/document_test_util.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_env.h"

using namespace doc_test;
using testing_support::DecodeJpeg;
using testing_support::DecodeSettings;
using testing_support::EncodeJpeg;
using testing_support::PhotoLikePicture;
using testing_support::RawPicture;

namespace {

RawPicture GreyOf(const RawPicture& rgb) {
  RawPicture grey{rgb.width, rgb.height, 1, {}};
  for (std::size_t i = 0; i < rgb.pixels.size(); i += 3) grey.pixels.push_back(rgb.pixels[i + 1]);
  return grey;
}

RawPicture GreyPicture(int width, int height) { return GreyOf(PhotoLikePicture(width, height, 5)); }

// 97x61: odd width (row padding) and a last band of 21 rows.
const std::string& ColourJpeg() {
  // Encoded on the first call and kept until the process ends. The case tables below store
  // pointers to this string, so it has to be a static and not a temporary.
  static const std::string bytes = EncodeJpeg(PhotoLikePicture(97, 61));
  return bytes;
}
const std::string& ProgressiveJpeg() {
  static const std::string bytes = EncodeJpeg(PhotoLikePicture(97, 61), 85, true);
  return bytes;
}
// The colour picture after `bytes` of APP15 markers, which the library skips:
// the loader hands its file over in windows of 1 MiB, and these put a
// window's end inside a skipped marker or inside the coded data.
std::string AfterFiller(const std::string& jpeg, std::size_t bytes) {
  // `bytes` has to be 0 or at least 4, since a marker needs two bytes of code and two of length.
  // The result is exactly `bytes` longer than `jpeg`.
  std::string filler;
  while (filler.size() < bytes) {
    // 65537 is the largest marker: 2 bytes of code plus the largest 16-bit length, 65535. With
    // 65538 left, taking 65537 would strand a single byte, so this one takes 65534 and the last
    // takes 4.
    const std::size_t left = bytes - filler.size();
    // Never leave less than a marker's 4 bytes for the last one.
    const std::size_t size = left > 65537 ? std::min<std::size_t>(65537, left - 4) : left;
    // A JPEG marker's length field counts its own two bytes but not the two of the marker code,
    // and is stored high byte first.
    const std::size_t length = size - 2;
    filler += {'\xFF', '\xEF', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    // End-of-image markers inside: a skip that lost its way would meet one.
    for (std::size_t i = 4; i < size; ++i) filler += (i % 2 == 0) ? '\xFF' : '\xD9';
  }
  // The filler goes behind the two-byte start marker, which has to stay at the front for the file
  // to be recognised as a JPEG.
  return jpeg.substr(0, 2) + filler + jpeg.substr(2);
}
const std::string& WindowEndInCodedData() {
  // The window ends 1498 bytes into the picture after its start marker,
  // past the start of its scan.
  static const std::string bytes = AfterFiller(ColourJpeg(), (std::size_t{1} << 20) - 1500);
  // The start marker and the filler take 2^20 - 1498 bytes, so the first window holds the picture
  // up to its byte 1499. The scan header has to begin before that point and the picture has to go
  // on after it, or the window would end somewhere other than in coded data. A change to the
  // picture or its quality can break this.
  EXPECT_LT(ColourJpeg().find("\xFF\xDA"), 1498u);
  EXPECT_GT(ColourJpeg().size(), 1498u + 2);
  return bytes;
}
const std::string& WindowEndInAMarker() {
  // The filler is 1051576 bytes: sixteen markers of 65537 and one of 2984. The sixteenth covers
  // file offsets 983057 to 1048593, so the window's end at 1048576 falls inside it, 18 bytes
  // before the next marker.
  static const std::string bytes = AfterFiller(ColourJpeg(), (std::size_t{1} << 20) + 3000);
  return bytes;
}
const std::string& GreyJpeg() {
  static const std::string bytes = EncodeJpeg(GreyPicture(53, 45));
  return bytes;
}

// Gives the colours a 16-bit display can hold, widened back to 8 bits by repeating the top bits in
// the low ones. A red or blue 200 becomes 25 in 5 bits and then 200 | 6 = 206; a green 200 becomes
// 50 in 6 bits and then 200 | 3 = 203. 0 and 255 come back unchanged.
std::vector<std::uint8_t> ReduceTo565(std::vector<std::uint8_t> rgb) {
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    const unsigned bits = (i % 3 == 1) ? 6 : 5;
    const unsigned v = rgb[i] >> (8 - bits);
    rgb[i] = static_cast<std::uint8_t>((v << (8 - bits)) | (v >> (2 * bits - 8)));
  }
  return rgb;
}

// `dct` and `upsampling` go both to the loader and to the reference decode, so the two outputs can
// be compared exactly. `jpeg` points at one of the static strings above and is not owned.
struct TrueColourCase {
  const char* name;
  const std::string* jpeg;
  DisplayModel model;
  int dct, upsampling;
};

TEST(LoadJpeg, TrueColourDisplaysShowLibjpegsOwnOutput) {
  const TrueColourCase cases[] = {
      {"colour 32 fast", &ColourJpeg(), DisplayModel::Rgb32(), 1, 1},
      {"colour 32 accurate, fast upsampling", &ColourJpeg(), DisplayModel::Rgb32(), 0, 0},
      {"colour 24 float", &ColourJpeg(), DisplayModel::Rgb24(), 2, 1},
      {"colour 16", &ColourJpeg(), DisplayModel::Rgb16(), 1, 1},
      {"grey 32", &GreyJpeg(), DisplayModel::Rgb32(), 1, 1},
      {"progressive 32", &ProgressiveJpeg(), DisplayModel::Rgb32(), 1, 1},
      {"a window's end in the coded data", &WindowEndInCodedData(), DisplayModel::Rgb32(), 1, 1},
      {"a window's end in a skipped marker", &WindowEndInAMarker(), DisplayModel::Rgb32(), 1, 1},
  };
  testing_support::TempHome home;
  for (const TrueColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayGuard guard(c.model);
    const std::string path = home.WriteFile("picture.jpg", *c.jpeg);
    DirectLoad load(path, c.dct, c.upsampling);
    ASSERT_TRUE(LoadJpeg(path.c_str(), &load.context, load.dc));
    DecodeSettings settings;
    settings.dctMethod = c.dct;
    settings.fancyUpsampling = c.upsampling != 0;
    const auto reference = DecodeJpeg(*c.jpeg, settings);
    const LoadedImage& image = load.image;
    EXPECT_TRUE(image.m_bHasPixels);
    EXPECT_EQ(image.m_nWidth, reference.width);
    EXPECT_EQ(image.m_nHeight, reference.height);
    // On a true-colour display the pixels live in the bitmap alone: there are no 8-bit rows and no
    // palette. The palette test below expects the reverse.
    EXPECT_EQ(image.m_pBits, nullptr);
    EXPECT_EQ(image.m_hPalette, nullptr);
    ASSERT_NE(image.m_hBitmap, nullptr);
    // The header says 24 bits whatever the display's depth, including the 16 and 32 bit cases.
    EXPECT_EQ(image.m_pBitmapInfo->bmiHeader.biBitCount, 24);
    // The loader's 24-bit rows lose precision in a 16-bit bitmap, so the reference has to lose the
    // same bits before the comparison.
    const auto expected = c.model.bitsPerPixel == 16 ? ReduceTo565(reference.pixels) : reference.pixels;
    EXPECT_TRUE(BitmapRgb(image.m_hBitmap, image.m_nWidth, image.m_nHeight) == expected);
    // Whole bands only: the last rows arrive without moving the counter.
    EXPECT_EQ(load.context.m_nRowsDone, (reference.height / 40) * 40);
  }
}

TEST(LoadJpeg, PaletteDisplayShowsLibjpegsQuantisedOutput) {
  struct Case {
    const char* name;
    const std::string* jpeg;
    bool twoPass, dither;
  } cases[] = {{"two-pass", &ColourJpeg(), true, false},  {"two-pass dithered", &ColourJpeg(), true, true},
               {"one-pass", &ColourJpeg(), false, false}, {"one-pass dithered", &ColourJpeg(), false, true},
               {"grey", &GreyJpeg(), true, false},        {"progressive", &ProgressiveJpeg(), true, false}};
  DisplayGuard guard(DisplayModel::Palette8());
  testing_support::TempHome home;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = home.WriteFile("picture.jpg", *c.jpeg);
    // The reference below sets neither the DCT method nor the upsampling, so this comparison
    // relies on the defaults of DecodeSettings agreeing with the 1, 1 passed here.
    DirectLoad load(path, 1, 1, c.twoPass, c.dither);
    ASSERT_TRUE(LoadJpeg(path.c_str(), &load.context, load.dc));
    DecodeSettings settings;
    settings.quantize = true;
    settings.twoPass = c.twoPass;
    settings.dither = c.dither;
    const auto reference = DecodeJpeg(*c.jpeg, settings);
    const LoadedImage& image = load.image;
    EXPECT_EQ(image.m_hBitmap, nullptr);
    ASSERT_NE(image.m_pBits, nullptr);
    ASSERT_NE(image.m_hPalette, nullptr);
    EXPECT_EQ(image.m_pBitmapInfo->bmiHeader.biBitCount, 8);
    EXPECT_TRUE(PaletteIndices(image) == reference.pixels);
    EXPECT_EQ(image.m_nPaletteColors, static_cast<LONG>(reference.colormap.size()));
    PALETTEENTRY entries[256];
    // The palette has to yield 256 entries even when the quantiser chose fewer colours; the loop
    // then compares just those that the reference's colour map defines.
    ASSERT_EQ(GetPaletteEntries(image.m_hPalette, 0, 256, entries), 256u);
    for (std::size_t i = 0; i < reference.colormap.size(); ++i) {
      EXPECT_EQ(entries[i].peRed, reference.colormap[i][0]) << i;
      EXPECT_EQ(entries[i].peGreen, reference.colormap[i][1]) << i;
      EXPECT_EQ(entries[i].peBlue, reference.colormap[i][2]) << i;
      EXPECT_EQ(image.m_pBitmapInfo->bmiColors[i].rgbRed, reference.colormap[i][0]) << i;
      EXPECT_EQ(image.m_pBitmapInfo->bmiColors[i].rgbBlue, reference.colormap[i][2]) << i;
    }
    // On a palette display the counter starts at -1 and moves with each row, so it ends on the
    // index of the last row: 60 for 61 rows. This differs from the true-colour path, which counts
    // in bands of 40.
    EXPECT_EQ(load.context.m_nRowsDone, -1 + reference.height);
  }
}

TEST(LoadJpeg, OnePixelWideRowsArePaddedWithZeros) {
  DisplayGuard guard(DisplayModel::Palette8());
  testing_support::TempHome home;
  const std::string path = home.WriteFile("thin.jpg", EncodeJpeg(PhotoLikePicture(1, 9)));
  DirectLoad load(path);
  ASSERT_TRUE(LoadJpeg(path.c_str(), &load.context, load.dc));
  for (int y = 0; y < 9; ++y) {
    // Rows of 8-bit pixels are padded to a multiple of 4 bytes, so a width of 1 gives a stride of
    // 4, with the pixel in byte 0 and padding in bytes 1 to 3.
    const BYTE* row = load.image.m_pBits + 4 * y;
    EXPECT_EQ(row[1] | row[2] | row[3], 0) << y;
  }
}

TEST(LoadJpeg, AdobeCmykBecomesRgb) {
  // Inverted inks as Adobe stores them: C=255 is no cyan, K=255 no black.
  const std::string jpeg = EncodeJpeg(testing_support::SolidPicture(24, 50, {255, 128, 0, 255}), 95);
  DisplayGuard guard(DisplayModel::Rgb32());
  testing_support::TempHome home;
  const std::string path = home.WriteFile("cmyk.jpg", jpeg);
  DirectLoad load(path);
  ASSERT_TRUE(LoadJpeg(path.c_str(), &load.context, load.dc));
  // With inverted inks each channel is the ink times K over 255, so 255, 128, 0 with K=255 gives
  // the same three numbers as RGB. Coding is lossy, hence the tolerance of 3. The height of 50
  // covers a whole band of 40 rows and a last one of 10.
  const auto rgb = BitmapRgb(load.image.m_hBitmap, 24, 50);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    ASSERT_NEAR(rgb[i], 255, 3) << i;
    ASSERT_NEAR(rgb[i + 1], 128, 3) << i;
    ASSERT_NEAR(rgb[i + 2], 0, 3) << i;
  }
}

// A valid small JPEG whose frame header claims another size.
std::string WithFrameSize(std::string jpeg, int width, int height) {
  // The frame header is the marker, a 2-byte length and a precision byte, then height and width,
  // both high byte first: 65500 is written as 0xFF 0xDC. The input has to be a baseline or
  // progressive Huffman file, as arithmetic-coded frames carry other markers. The coded data is
  // left as it was.
  auto sof = jpeg.find("\xFF\xC0");
  if (sof == std::string::npos) sof = jpeg.find("\xFF\xC2");  // progressive
  jpeg[sof + 5] = static_cast<char>(height >> 8);
  jpeg[sof + 6] = static_cast<char>(height & 0xFF);
  jpeg[sof + 7] = static_cast<char>(width >> 8);
  jpeg[sof + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

// Bytes after the end marker: the entropy-coded data could then carry the
// blocks of a huge frame, so the huge size reaches the storage checks.
std::string Padded(std::string jpeg, std::size_t megabytes) { return jpeg + std::string(megabytes << 20, '\0'); }

TEST(LoadJpeg, FailuresLeaveTheirText) {
  const std::string colour = ColourJpeg();
  const std::string cmyk = EncodeJpeg(testing_support::SolidPicture(8, 8, {1, 2, 3, 4}));
  struct Case {
    const char* name;
    std::string bytes;  // no file at all when "missing"
    DisplayModel model;
    const char* text;
    // With one pass, rows are delivered as they are decoded, so a cut file fails after some have
    // arrived. The checks on `twoPass` below depend on this.
    bool twoPass = true;  // the two-pass quantiser reads the whole file before the first row
  } cases[] = {
      {"truncated", colour.substr(0, colour.size() / 2), DisplayModel::Rgb32(), "Empty input file"},
      {"truncated, palette", colour.substr(0, colour.size() / 2), DisplayModel::Palette8(), "Empty input file"},
      {"truncated, palette, one pass", colour.substr(0, colour.size() / 2), DisplayModel::Palette8(),
       "Empty input file", false},
      {"no end marker", colour.substr(0, colour.size() - 2), DisplayModel::Rgb32(), "Empty input file"},
      {"empty", "", DisplayModel::Rgb32(), "Empty input file"},
      {"header only", colour.substr(0, 2), DisplayModel::Rgb32(), "Empty input file"},
      {"a GIF", "GIF89a\x10\x00\x10\x00\x80\x00\x00", DisplayModel::Rgb32(), "Not a JPEG file: starts with 0x47 0x49"},
      {"missing", "missing", DisplayModel::Rgb32(), "Cannot open the file for reading"},
      {"huge, true colour", Padded(WithFrameSize(colour, 65500, 65500), 7), DisplayModel::Rgb32(),
       "Not enough memory for a picture of 65500x65500 pixels"},
      {"huge, palette", Padded(WithFrameSize(colour, 65500, 65500), 7), DisplayModel::Palette8(),
       "Not enough memory for a picture of 65500x65500 pixels"},
      // 1.6 GB of 8-bit rows would do, but the library would need 4.8 GB
      // of coefficients for a progressive file (or of pixels for two passes).
      {"progressive, huge, palette",
       Padded(WithFrameSize(EncodeJpeg(testing_support::PhotoLikePicture(32, 32), 85, true), 40000, 40000), 3),
       DisplayModel::Palette8(), "Not enough memory for a picture of 40000x40000 pixels"},
      {"huge, palette, two passes", Padded(WithFrameSize(colour, 40000, 40000), 3), DisplayModel::Palette8(),
       "Not enough memory for a picture of 40000x40000 pixels"},
      {"CMYK on a palette display", cmyk, DisplayModel::Palette8(),
       "CMYK JPEG pictures cannot be shown on a palette display"},
  };
  testing_support::TempHome home;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayGuard guard(c.model);
    // The name of the marker doubles as the contents, so this case gets a path at which no file
    // was written.
    const bool missing = c.bytes == "missing";
    const std::string path = missing ? home.Path("none.jpg").string() : home.WriteFile("bad.jpg", c.bytes);
    DirectLoad load(path, 1, 1, c.twoPass);
    // Filled beforehand so that a load which failed without writing its text would be caught,
    // instead of passing on the text of the previous case.
    std::strcpy(LoadMessageBuffer(), "stale");
    EXPECT_FALSE(LoadJpeg(path.c_str(), &load.context, load.dc));
    EXPECT_STREQ(LoadMessageBuffer(), c.text);
    // Pixels that exist stay whole for the view, which may be drawing the rows
    // that arrived (Release frees them); otherwise nothing is left.
    if (!c.twoPass) {
      // Failed among the rows: the 8-bit rows stay too.
      EXPECT_TRUE(load.image.m_bHasPixels);
      EXPECT_NE(load.image.m_pBits, nullptr);
      EXPECT_GT(load.context.m_nRowsDone, 0);
    }
    // `m_bHasPixels` tells the two permitted states apart: a header with rows or a bitmap, or none
    // of the three. A half-built picture, such as a header without storage, fails here.
    if (load.image.m_bHasPixels) {
      EXPECT_NE(load.image.m_pBitmapInfo, nullptr);
      EXPECT_TRUE(load.image.m_pBits != nullptr || load.image.m_hBitmap != nullptr);
    } else {
      EXPECT_EQ(load.image.m_pBitmapInfo, nullptr);
      EXPECT_EQ(load.image.m_hBitmap, nullptr);
      EXPECT_EQ(load.image.m_pBits, nullptr);
    }
  }
}

TEST(LoadJpeg, RowsTheHeapRefusesFailTheLoad) {
  DisplayGuard guard(DisplayModel::Palette8());
  testing_support::TempHome home;
  const std::string path = home.WriteFile("picture.jpg", ColourJpeg());
  const std::int64_t limit = GetPictureStorageLimit();
  SetPictureStorageLimit(1000);  // 97x61 needs 100x61 bytes
  DirectLoad load(path);
  EXPECT_FALSE(LoadJpeg(path.c_str(), &load.context, load.dc));
  // The limit outlives this test, so it is put back before the remaining checks. The check above
  // is an EXPECT, which does not return on failure, so this line is still reached.
  SetPictureStorageLimit(limit);
  EXPECT_STREQ(LoadMessageBuffer(), "Not enough memory for a picture of 97x61 pixels");
  EXPECT_FALSE(load.image.m_bHasPixels);
  EXPECT_EQ(load.image.m_pBitmapInfo, nullptr);
}

TEST(LoadJpeg, ABitmapTheDisplayRefusesFailsTheLoad) {
  // Past our own limit the display's bitmap creation is what refuses.
  DisplayGuard guard(DisplayModel::Rgb32());
  testing_support::TempHome home;
  // At 24 bits this size needs 65500 x 3 x 65500 bytes, about 12.9 GB, which is well below the
  // raised limit of 2^40. The padding keeps the load from being refused earlier for having too few
  // coded bytes.
  const std::string path = home.WriteFile("huge.jpg", Padded(WithFrameSize(ColourJpeg(), 65500, 65500), 7));
  const std::int64_t limit = GetPictureStorageLimit();
  SetPictureStorageLimit(std::int64_t{1} << 40);
  DirectLoad load(path);
  EXPECT_FALSE(LoadJpeg(path.c_str(), &load.context, load.dc));
  SetPictureStorageLimit(limit);
  EXPECT_STREQ(LoadMessageBuffer(), "Not enough memory for a picture of 65500x65500 pixels");
  EXPECT_FALSE(load.image.m_bHasPixels);
  EXPECT_EQ(load.image.m_hBitmap, nullptr);
  EXPECT_EQ(load.image.m_pBitmapInfo, nullptr);
}

TEST(LoadJpeg, AbortEndsTheDecodeWithinARowAndStillSucceeds) {
  DisplayGuard guard(DisplayModel::Palette8());
  testing_support::TempHome home;
  const std::string path = home.WriteFile("tall.jpg", EncodeJpeg(PhotoLikePicture(256, 4000)));
  // This thread may be kept off the processor until the decode has come to
  // its end: such a run shows nothing of the abort and is made again.
  for (int attempt = 0; attempt < 50; ++attempt) {
    DirectLoad load(path, 1, 1, /*twoPass=*/false);
    std::atomic<int> result{-1};
    std::thread decoder([&] { result = LoadJpeg(path.c_str(), &load.context, load.dc); });
    while (load.context.m_nRowsDone < 5 && result == -1) std::this_thread::yield();
    load.context.m_bAbort = TRUE;
    const LONG atAbort = load.context.m_nRowsDone;
    decoder.join();
    if (atAbort >= 3998) continue;
    EXPECT_EQ(result, TRUE);
    EXPECT_LE(load.context.m_nRowsDone, atAbort + 1);
    EXPECT_LT(load.context.m_nRowsDone, 3999);
    return;
  }
  FAIL() << "every decode ended before the abort";
}

TEST(LoadJpeg, AbortBeforeTheFirstRowDecodesNothing) {
  DisplayGuard guard(DisplayModel::Rgb32());
  testing_support::TempHome home;
  const std::string path = home.WriteFile("picture.jpg", ColourJpeg());
  DirectLoad load(path);
  load.context.m_bAbort = TRUE;
  // An abort counts as success, not failure. The width is known by then because the header is read
  // before the flag ends the row loop, while the counter keeps its starting -1.
  EXPECT_TRUE(LoadJpeg(path.c_str(), &load.context, load.dc));
  EXPECT_EQ(load.context.m_nRowsDone, -1);
  EXPECT_EQ(load.image.m_nWidth, 97);
}

// The most compressible pictures libjpeg's encoder writes: one flat colour
// at the lowest quality, sequential or progressive, Huffman or arithmetic.
std::string FlatJpeg(int width, int height, bool progressive, bool arithmetic) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The error manager has to be set before jpeg_create_compress, which may already report through
  // it. The standard one ends the process on a fatal error, so no failure path is needed here.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Reads `in_color_space`, so that is set first, and resets the coding parameters, so quality,
  // progression and arithmetic coding have to come after it.
  jpeg_set_defaults(&cinfo);
  // TRUE holds the quantiser steps to 255, the baseline limit, which quality 1 would otherwise
  // exceed.
  jpeg_set_quality(&cinfo, 1, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
  for (std::size_t i = 0; i < row.size(); i += 3) row[i] = 51, row[i + 1] = 102, row[i + 2] = 153;
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
  jpeg_finish_compress(&cinfo);
  // The buffer and size are final once jpeg_finish_compress has run. The library allocates the
  // buffer with malloc and jpeg_destroy_compress does not release it, so it is copied here and
  // freed below.
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return bytes;
}

// A frame header changed to a huge size over a few entropy-coded bytes would
// have the library fill gigabytes with nothing: refused before anything is
// made for it. The flattest real files still load.
TEST(LoadJpeg, ASizeTheCodedBytesCannotCarryFailsBeforeAnythingIsMade) {
  testing_support::TempHome home;
  for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()}) {
    DisplayGuard guard(model);
    for (const bool progressive : {false, true}) {
      SCOPED_TRACE(progressive ? "progressive" : "sequential");
      // The coded data of a 32x32 picture behind a header claiming 400 million pixels. It has no
      // padding, unlike the huge files in FailuresLeaveTheirText, so the coded size itself is what
      // gives it away.
      const std::string bomb = WithFrameSize(EncodeJpeg(PhotoLikePicture(32, 32), 85, progressive), 20000, 20000);
      const std::string path = home.WriteFile("bomb.jpg", bomb);
      DirectLoad load(path);
      EXPECT_FALSE(LoadJpeg(path.c_str(), &load.context, load.dc));
      EXPECT_STREQ(LoadMessageBuffer(), "Not enough memory for a picture of 20000x20000 pixels");
      EXPECT_FALSE(load.image.m_bHasPixels);
      EXPECT_EQ(load.image.m_pBitmapInfo, nullptr);
    }
    // The other side of the same check: a bound that is too strict would refuse these. Arithmetic
    // coding can spend less than one bit on a symbol, which Huffman coding cannot, so flat
    // arithmetic files come closest to the bound.
    for (const bool arithmetic : {false, true}) {
      for (const bool progressive : {false, true}) {
        SCOPED_TRACE(std::string(arithmetic ? "arithmetic" : "Huffman") + (progressive ? ", progressive" : ""));
        const std::string path = home.WriteFile("flat.jpg", FlatJpeg(1600, 1200, progressive, arithmetic));
        DirectLoad load(path);
        EXPECT_TRUE(LoadJpeg(path.c_str(), &load.context, load.dc)) << LoadMessageBuffer();
        EXPECT_EQ(load.image.m_nWidth, 1600);
      }
    }
  }
}

}  // namespace

namespace {

// Bytes after the first scan's header: what the loader weighs the frame's
// blocks against.
std::uint64_t CodedBytes(const std::string& jpeg) {
  const std::size_t sos = jpeg.find("\xFF\xDA");
  const std::size_t length = (std::uint8_t(jpeg[sos + 2]) << 8) | std::uint8_t(jpeg[sos + 3]);
  return jpeg.size() - (sos + 2 + length);
}

std::uint64_t BlocksOf(int width, int height) { return std::uint64_t((width + 7) / 8) * ((height + 7) / 8); }

}  // namespace

// A clear sky: a gradient with the faintest grain, the densest photograph an
// arithmetic coder writes (at low quality only the gradient codes).
RawPicture SkyPicture(int width, int height) {
  RawPicture picture{width, height, 3, {}};
  unsigned state = 11;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int grain = static_cast<int>((state >> 24) % 5) - 2;
      for (const int level : {90 + 60 * y / height, 140 + 50 * y / height, 230 - 20 * y / height})
        picture.pixels.push_back(static_cast<std::uint8_t>(std::clamp(level + grain, 0, 255)));
    }
  }
  return picture;
}

// Arithmetic-coded photographs of every quality and sampling open, and even
// the densest carries its blocks in a sixteenth of the bytes the bound asks.
TEST(LoadJpeg, ArithmeticCodedPhotographsOpen) {
  testing_support::TempHome home;
  DisplayGuard guard(DisplayModel::Rgb32());
  constexpr int kWidth = 1600;
  constexpr int kHeight = 1200;
  const RawPicture photo = PhotoLikePicture(kWidth, kHeight, 7);
  const RawPicture sky = SkyPicture(kWidth, kHeight);
  const RawPicture greyPhoto = GreyOf(photo);
  const RawPicture greySky = GreyOf(sky);
  struct Case {
    bool sky;
    int quality;
    int hSample;  // luma over chroma; 0: greyscale
    int vSample;
    bool progressive;
  } cases[] = {{false, 5, 1, 1, false},  {false, 5, 0, 0, false}, {false, 20, 2, 1, true}, {false, 75, 2, 2, false},
               {false, 100, 1, 1, true}, {true, 5, 1, 1, false},  {true, 5, 2, 2, false},  {true, 5, 0, 0, false},
               {true, 30, 2, 1, true},   {true, 100, 1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.sky ? "sky" : "photograph") << ", quality " << c.quality << ", " << c.hSample
                                    << "x" << c.vSample << (c.progressive ? ", progressive" : ""));
    const bool isGrey = c.hSample == 0;
    const RawPicture& picture = c.sky ? (isGrey ? greySky : sky) : (isGrey ? greyPhoto : photo);
    const std::string jpeg =
        EncodeJpeg(picture, {c.quality, c.progressive, true, std::max(c.hSample, 1), std::max(c.vSample, 1)});
    // Chroma has one sample for hSample x vSample luma ones.
    const std::uint64_t blocks =
        BlocksOf(kWidth, kHeight) + (isGrey ? 0 : 2 * BlocksOf(kWidth / c.hSample, kHeight / c.vSample));
    EXPECT_LE(blocks * 16, CodedBytes(jpeg) * kArithmeticBlocksPerByte);
    const std::string path = home.WriteFile("photo.jpg", jpeg);
    DirectLoad load(path);
    EXPECT_TRUE(LoadJpeg(path.c_str(), &load.context, load.dc)) << LoadMessageBuffer();
    EXPECT_EQ(load.image.m_nWidth, kWidth);
  }
}

// A few hundred arithmetic-coded bytes declaring a frame of 536 megapixels
// would decode for seconds into gigabytes of nothing: refused at once.
TEST(LoadJpeg, AnArithmeticCodedFrameItsBytesCannotCarryFailsAtOnce) {
  testing_support::TempHome home;
  DisplayGuard guard(DisplayModel::Palette8());
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "sequential");
    testing_support::JpegCoding coding{75, progressive, true};
    std::string bomb = EncodeJpeg(GreyPicture(16, 16), coding);
    const std::size_t sof = bomb.find(progressive ? "\xFF\xCA" : "\xFF\xC9");
    ASSERT_NE(sof, std::string::npos);
    bomb.replace(sof, 2, progressive ? "\xFF\xC2" : "\xFF\xC0");  // where WithFrameSize looks
    bomb = WithFrameSize(bomb, 65500, 8190);
    bomb.replace(sof, 2, progressive ? "\xFF\xCA" : "\xFF\xC9");
    const std::string path = home.WriteFile("bomb.jpg", bomb);
    DirectLoad load(path);
    EXPECT_FALSE(LoadJpeg(path.c_str(), &load.context, load.dc));
    EXPECT_STREQ(LoadMessageBuffer(), "Not enough memory for a picture of 65500x8190 pixels");
    EXPECT_EQ(load.image.m_pBitmapInfo, nullptr);
  }
}

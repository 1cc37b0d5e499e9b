// The display tests, palette, DIB shapes and BitmapSink's bands.
#include <gtest/gtest.h>

#include "document/bitmap_sink.h"
#include "platform/kernel/vector_loops.h"
#include "tests/document/document_test_util.h"

using namespace doc_test;

namespace {

// The 8-bit model without a palette shows that the colour count follows the depth alone, while the
// palette answer does not: both 8-bit cases count 256, but only one reports a palette. At 32 bits
// the expected count is 2^32, which no 32-bit integer holds, so the count has to be 64 bits wide.
TEST(DeviceColorCount, CountsWithoutWrapping) {
  struct Case {
    DisplayModel model;
    std::int64_t count;
    bool palette;
  } cases[] = {{DisplayModel::Palette8(), 256, true},
               {DisplayModel{8, false, 1024, 768}, 256, false},
               {DisplayModel::Rgb16(), 65536, false},
               {DisplayModel::Rgb24(), std::int64_t{1} << 24, false},
               {DisplayModel::Rgb32(), std::int64_t{1} << 32, false}};
  for (const Case& c : cases) {
    DisplayGuard guard(c.model);
    HDC dc = CreateDisplayDC();
    EXPECT_EQ(GetDeviceColorCount(dc), c.count) << c.model.bitsPerPixel;
    EXPECT_EQ(IsPaletteDisplay(dc), c.palette) << c.model.bitsPerPixel;
    DeleteDC(dc);
  }
}

// A row takes 3 bytes a pixel in true colour and 1 otherwise, rounded up to a multiple of 4. Five
// true-colour pixels are 15 bytes, so the stride is 16 and the pad 1; five 8-bit pixels need 8
// with a pad of 3.
TEST(ComputeRowStride, PadsRowsToFourBytes) {
  struct Case {
    LONG width;
    bool trueColor;
    LONG stride, pad;
  } cases[] = {{1, false, 4, 3}, {1, true, 4, 1},  {4, false, 4, 0}, {4, true, 12, 0},
               {5, false, 8, 3}, {5, true, 16, 1}, {3, true, 12, 3}};
  for (const Case& c : cases) {
    // Starting at -1, which no case expects, makes an output left unset fail.
    LONG stride = -1, pad = -1;
    ComputeRowStride(c.width, stride, pad, c.trueColor);
    EXPECT_EQ(stride, c.stride) << c.width << " " << c.trueColor;
    EXPECT_EQ(pad, c.pad) << c.width << " " << c.trueColor;
  }
}

// A 16-colour map: colour i is (i, 2i, 3i).
struct SixteenColors {
  SixteenColors() {
    for (int i = 0; i < 16; ++i) {
      // With the 1 added, entry 0 is (1, 1, 1) and entry 15 is (16, 31, 46). No mapped component
      // is zero, so a mapped entry can't be confused with the zeroed ones after it.
      red[i] = static_cast<BYTE>(i + 1);
      green[i] = static_cast<BYTE>(2 * i + 1);
      blue[i] = static_cast<BYTE>(3 * i + 1);
    }
  }
  BYTE red[16], green[16], blue[16];
  // These point into this same object, so a copied map would still refer to the arrays of the one
  // it was copied from.
  BYTE* rows[3] = {red, green, blue};
};

TEST(CreateImagePalette, SixteenColoursOnAPaletteDisplayFillTheDisplaysSize) {
  DisplayGuard guard(DisplayModel::Palette8());
  DirectLoad load("unused.gif");
  SixteenColors map;
  CreateImagePalette(load.dc, &load.context, 16, map.rows);
  ASSERT_NE(load.image.m_hPalette, nullptr);
  EXPECT_EQ(load.image.m_nPaletteColors, 16);
  PALETTEENTRY entries[256];
  // The palette object holds 256 entries although m_nPaletteColors stays at 16; entries 16 to 255
  // must be black.
  ASSERT_EQ(GetPaletteEntries(load.image.m_hPalette, 0, 256, entries), 256u);
  for (int i = 0; i < 256; ++i) {
    const bool mapped = i < 16;
    EXPECT_EQ(entries[i].peRed, mapped ? map.red[i] : 0) << i;
    EXPECT_EQ(entries[i].peGreen, mapped ? map.green[i] : 0) << i;
    EXPECT_EQ(entries[i].peBlue, mapped ? map.blue[i] : 0) << i;
    EXPECT_EQ(entries[i].peFlags, 0) << i;
  }

  // Height comes before width in this call: 7 lands in biHeight and 5 in biWidth. The positive
  // height marks the DIB as bottom-up.
  BITMAPINFO* header = CreateDibHeader(7, 5, false, 16, map.rows);
  ASSERT_NE(header, nullptr);
  const BITMAPINFOHEADER& h = header->bmiHeader;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, 7);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biCompression, BI_RGB);
  // The OR is zero only when all three fields are. With biClrUsed at 0, an 8-bit DIB has a full
  // table of 256 colours, which is why the loop below reads them all.
  EXPECT_EQ(h.biSizeImage | h.biClrUsed | h.biClrImportant, 0u);
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD& q = header->bmiColors[i];
    const bool mapped = i < 16;
    EXPECT_EQ(q.rgbRed, mapped ? map.red[i] : 0) << i;
    EXPECT_EQ(q.rgbGreen, mapped ? map.green[i] : 0) << i;
    EXPECT_EQ(q.rgbBlue, mapped ? map.blue[i] : 0) << i;
    EXPECT_EQ(q.rgbReserved, 0) << i;
  }
  // The header comes from the process heap and belongs to the caller, who frees it there.
  HeapFree(GetProcessHeap(), 0, header);
}

TEST(CreateImagePalette, NoneWithoutASettablePaletteOrColours) {
  SixteenColors map;
  const DisplayModel models[] = {DisplayModel::Rgb16(), DisplayModel::Rgb24(), DisplayModel::Rgb32(),
                                 DisplayModel{8, false, 1024, 768}};
  for (const DisplayModel& model : models) {
    DisplayGuard guard(model);
    DirectLoad load("unused.gif");
    CreateImagePalette(load.dc, &load.context, 16, map.rows);
    EXPECT_EQ(load.image.m_hPalette, nullptr) << model.bitsPerPixel;
  }
  // Here the display would accept a palette, so the colour count of 0 is the one reason left for
  // getting none.
  DisplayGuard guard(DisplayModel::Palette8());
  DirectLoad load("unused.gif");
  CreateImagePalette(load.dc, &load.context, 0, map.rows);
  EXPECT_EQ(load.image.m_hPalette, nullptr);
}

TEST(CreateDibHeader, TrueColourHeaderIsTheBareHeader) {
  BITMAPINFO* header = CreateDibHeader(3, 2, true, 0, nullptr);
  ASSERT_NE(header, nullptr);
  // The block ends with the 40-byte header, so bmiColors of a true-colour header must not be
  // touched.
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, header), sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(header->bmiHeader.biBitCount, 24);
  EXPECT_EQ(header->bmiHeader.biHeight, 3);
  HeapFree(GetProcessHeap(), 0, header);
}

// Row r of a test picture: every pixel (r, 255 - r, 7).
std::vector<BYTE> TestRow(LONG width, int r) {
  std::vector<BYTE> row;
  // The constant 7 keeps even row 0, (0, 255, 7), from matching a black row that was not written.
  // Rows stay distinct for r below 256.
  for (LONG x = 0; x < width; ++x) row.insert(row.end(), {BYTE(r), BYTE(255 - r), 7});
  return row;
}

// Which rows of the bitmap hold their test row, top first.
std::vector<bool> RowsPresent(HBITMAP bitmap, LONG width, LONG height) {
  const auto rgb = BitmapRgb(bitmap, width, height);
  std::vector<bool> present;
  for (LONG y = 0; y < height; ++y) {
    const auto want = TestRow(width, y);
    present.push_back(std::equal(want.begin(), want.end(), rgb.begin() + std::size_t(y) * width * 3));
  }
  return present;
}

// The count must not exceed the height, since the entries are set by index without a check.
std::vector<bool> FirstRows(LONG height, LONG count) {
  std::vector<bool> v(std::size_t(height), false);
  for (LONG i = 0; i < count; ++i) v[std::size_t(i)] = true;
  return v;
}

// The guard member sets the display model before the constructor body creates the DC and bitmap,
// and is destroyed only after the destructor body has deleted them. A sink must end before its
// fixture, because its last rows are written when it is destroyed.
struct SinkFixture {
  SinkFixture(LONG w, LONG h) : width(w), height(h), guard(DisplayModel::Rgb32()) {
    InitializeCriticalSection(&lock);
    dc = CreateDisplayDC();
    bitmap = CreateCompatibleBitmap(dc, width, height);
    header = CreateDibHeader(height, width, true, 0, nullptr);
    ComputeRowStride(width, stride, pad, true);
  }
  ~SinkFixture() {
    HeapFree(GetProcessHeap(), 0, header);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteCriticalSection(&lock);
  }
  LONG width, height, stride = 0, pad = 0;
  DisplayGuard guard;
  CRITICAL_SECTION lock;
  HDC dc;
  HBITMAP bitmap;
  BITMAPINFO* header;
  std::atomic<LONG> rowsDone{-1};
};

TEST(BitmapSink, HundredRowsGoInTwoBandsAndTheRestAtTheEnd) {
  SinkFixture f(5, 100);  // 5 pixels: 15 bytes and a pad of 1
  {
    BitmapSink sink(f.dc, f.bitmap, f.stride, f.height, f.header, &f.lock);
    for (int r = 0; r < 100; ++r) {
      sink.WriteRow(TestRow(f.width, r).data(), f.width, f.pad, f.rowsDone);
      if (r == 38) {
        EXPECT_EQ(RowsPresent(f.bitmap, f.width, f.height), FirstRows(100, 0));
      }
      if (r == 39) {
        EXPECT_EQ(f.rowsDone, 40);
        EXPECT_EQ(RowsPresent(f.bitmap, f.width, f.height), FirstRows(100, 40));  // scan lines 60..99
      }
      if (r == 79) {
        EXPECT_EQ(f.rowsDone, 80);
        EXPECT_EQ(RowsPresent(f.bitmap, f.width, f.height), FirstRows(100, 80));  // scan lines 20..59
      }
    }
    // Rows 80 to 99 don't fill a third band of 40, so they are still waiting here.
    EXPECT_EQ(RowsPresent(f.bitmap, f.width, f.height), FirstRows(100, 80));
  }
  // The last 20 rows reach scan line 0 when the sink goes; the counter stays.
  EXPECT_EQ(RowsPresent(f.bitmap, f.width, f.height), FirstRows(100, 100));
  EXPECT_EQ(f.rowsDone, 80);
}

TEST(BitmapSink, AShortPictureIsWrittenOnlyAtTheEnd) {
  SinkFixture f(4, 30);
  {
    BitmapSink sink(f.dc, f.bitmap, f.stride, f.height, f.header, &f.lock);
    for (int r = 0; r < 30; ++r) sink.WriteRow(TestRow(f.width, r).data(), f.width, f.pad, f.rowsDone);
    EXPECT_EQ(RowsPresent(f.bitmap, f.width, f.height), FirstRows(30, 0));
    // No band was completed, so the counter keeps its starting value.
    EXPECT_EQ(f.rowsDone, -1);
  }
  EXPECT_EQ(RowsPresent(f.bitmap, f.width, f.height), FirstRows(30, 30));
}

// Rows handed over in the DIB's own form: left where they lie while they lie
// one below the other as in a bottom-up file (and read only when their band
// is written), copied when they do not; mixed with RGB rows in one band. The
// bitmap and the counter come out as they do for RGB rows.
TEST(BitmapSink, DibRowsLandAsRgbRowsDo) {
  struct Case {
    const char* name;
    bool scattered;  // every other row from somewhere else
    bool mixed;      // every fifth row as RGB
  } cases[] = {{"in place", false, false}, {"scattered", true, false}, {"mixed", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SinkFixture f(5, 100);
    // The picture as a bottom-up DIB file would hold it: top row last.
    std::vector<BYTE> file(std::size_t(f.stride) * 100, 0xEE);
    // Both buffers are declared outside the sink's scope because rows left in place are read as
    // late as the sink's destruction.
    std::vector<BYTE> elsewhere(std::size_t(f.stride), 0xEE);
    // Row 0 starts at byte 99 * 16 = 1584 and row 99 at byte 0, so each next row lies one stride
    // lower in memory.
    auto fileRow = [&](int r) { return file.data() + std::size_t(99 - r) * f.stride; };
    for (int r = 0; r < 100; ++r) {
      const auto rgb = TestRow(f.width, r);
      // DIB pixels are stored blue, green, red: byte k takes component 2 - k of the RGB row.
      for (LONG x = 0; x < f.width; ++x)
        for (int k = 0; k < 3; ++k) fileRow(r)[3 * x + k] = rgb[std::size_t(3 * x + 2 - k)];
    }
    {
      BitmapSink sink(f.dc, f.bitmap, f.stride, f.height, f.header, &f.lock);
      for (int r = 0; r < 100; ++r) {
        // Row 39 is one of these, so in the mixed case an RGB row completes the first band.
        if (c.mixed && r % 5 == 4) {
          sink.WriteRow(TestRow(f.width, r).data(), f.width, f.pad, f.rowsDone);
        } else if (c.scattered && r % 2 == 1) {
          std::copy(fileRow(r), fileRow(r) + f.stride, elsewhere.begin());
          sink.WriteDibRow(elsewhere.data(), f.width, f.pad, f.rowsDone);
          // Had the sink kept the pointer instead, the band would show 0x55 bytes and the row
          // comparison would fail.
          std::fill(elsewhere.begin(), elsewhere.end(), 0x55);  // a copy was taken: gone
        } else {
          sink.WriteDibRow(fileRow(r), f.width, f.pad, f.rowsDone);
        }
        if (r == 38 || r == 39) {
          EXPECT_EQ(RowsPresent(f.bitmap, f.width, f.height), FirstRows(100, r == 39 ? 40 : 0)) << r;
        }
      }
      EXPECT_EQ(f.rowsDone, 80);
    }
    EXPECT_EQ(RowsPresent(f.bitmap, f.width, f.height), FirstRows(100, 100));
  }
}

TEST(BitmapSink, RowsOfAStoppedDecodeLandWhereTheyBelong) {
  SinkFixture f(3, 100);
  {
    BitmapSink sink(f.dc, f.bitmap, f.stride, f.height, f.header, &f.lock);
    for (int r = 0; r < 50; ++r) sink.WriteRow(TestRow(f.width, r).data(), f.width, f.pad, f.rowsDone);
  }
  EXPECT_EQ(RowsPresent(f.bitmap, f.width, f.height), FirstRows(100, 50));
}

}  // namespace

namespace {

struct VectorLoops {
  explicit VectorLoops(bool on) { EnableVectorLoops(on); }
  // This turns the loops on whatever their earlier state, and also runs when a failed ASSERT
  // leaves the test early.
  ~VectorLoops() { EnableVectorLoops(true); }
};

// With the vector loops on and switched off: both forms swap every pixel.
TEST(SwapRedBlue, MatchesThePlainLoopForEveryWidth) {
  for (const bool vector : {true, false}) {
    const VectorLoops loops(vector);
    // Consecutive widths from 0 exercise the empty row and many different remainders after whole
    // vector blocks.
    for (LONG width = 0; width <= 37; ++width) {
      // The 8 extra bytes catch a vector store that runs past the last pixel; at width 5 they are
      // bytes 15 to 22.
      std::vector<BYTE> in(std::size_t(width) * 3), out(std::size_t(width) * 3 + 8, 0xAA);
      // Neighbouring bytes differ by 7 modulo 256, so red and blue of a pixel are never equal and
      // a missed swap shows.
      for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<BYTE>(i * 7 + 1);
      SwapRedBlue(in.data(), width, out.data());
      for (LONG x = 0; x < width; ++x) {
        ASSERT_EQ(out[3 * x], in[3 * x + 2]) << width << " " << x;
        ASSERT_EQ(out[3 * x + 1], in[3 * x + 1]) << width << " " << x;
        ASSERT_EQ(out[3 * x + 2], in[3 * x]) << width << " " << x;
      }
      for (std::size_t i = in.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0xAA) << "wrote past the row";
    }
  }
}

}  // namespace

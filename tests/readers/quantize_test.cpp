// The Photo CD colour quantiser: one-colour and few-cell pictures, the cap
// of 256 colours, and the exact cuts of small pictures.
#include "readers/quantize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "platform/kernel/kernel.h"
#include "readers/pcd_decoder.h"

namespace {

// Feeds small synthetic pictures to QuantizeImage and checks the colour map and the index of each
// pixel that come back. Quantize packs the pixels into an image, runs the quantiser on it and
// copies the results into plain vectors, which the tests then compare. The expectations rest on
// cells of 8 levels per channel: Cell numbers them, and a cell's colour is its lowest level in
// each channel. CellPicture builds pictures with a known number of occupied cells, so that the map
// size can be predicted. The last test compares the whole result with fixed tables.
struct Rgb {
  int r, g, b;
};

struct Quantized {
  int colorCount = 0;
  std::vector<Rgb> map;
  std::vector<int> indices;
};

Quantized Quantize(const std::vector<Rgb>& pixels, int width, int wanted = 256) {
  PhotoCdImage image;
  image.width = width;
  // The pixel count must be a multiple of the width, because the division drops an incomplete last
  // row from the image.
  image.height = static_cast<int>(pixels.size()) / width;
  image.pixels = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, 3 * pixels.size()));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    image.pixels[3 * i] = static_cast<BYTE>(pixels[i].r);
    image.pixels[3 * i + 1] = static_cast<BYTE>(pixels[i].g);
    image.pixels[3 * i + 2] = static_cast<BYTE>(pixels[i].b);
  }
  Quantized q;
  EXPECT_TRUE(QuantizeImage(&image, wanted));
  q.colorCount = image.colorCount;
  for (int i = 0; i < image.colorCount; ++i) {
    // The map is stored by channel first, then by entry, and is turned into one Rgb per entry
    // here.
    q.map.push_back({image.colorMap[0][i], image.colorMap[1][i], image.colorMap[2][i]});
  }
  // The quantiser leaves its indices in the pixel buffer, one byte each from the start, where
  // three bytes per pixel went in.
  for (std::size_t i = 0; i < pixels.size(); ++i) q.indices.push_back(image.pixels[i]);
  return q;
}

// Dropping the low three bits leaves 5 bits per channel. {100, 150, 200} becomes 12, 18 and 25, so
// its cell is 12 * 1024 + 18 * 32 + 25 = 12889.
int Cell(const Rgb& p) { return (p.r >> 3) * 1024 + (p.g >> 3) * 32 + (p.b >> 3); }

TEST(Quantize, OneColourGivesOneEntryOfItsLevels) {
  // Each entry is its colour rounded down to a multiple of 8, so white comes back as 248 and {7,
  // 8, 15} as {0, 8, 8}.
  struct Case {
    Rgb colour, entry;
  } cases[] = {{{100, 150, 200}, {96, 144, 200}},
               {{255, 255, 255}, {248, 248, 248}},
               {{0, 0, 0}, {0, 0, 0}},
               {{7, 8, 15}, {0, 8, 8}}};
  for (const Case& c : cases) {
    const Quantized q = Quantize(std::vector<Rgb>(40 * 30, c.colour), 40);
    ASSERT_EQ(q.colorCount, 1);
    EXPECT_EQ(q.map[0].r, c.entry.r);
    EXPECT_EQ(q.map[0].g, c.entry.g);
    EXPECT_EQ(q.map[0].b, c.entry.b);
    EXPECT_EQ(std::set<int>(q.indices.begin(), q.indices.end()), std::set<int>{0});
  }
}

// `cells` distinct cells, each at a different pixel count, spread over the
// cube; values inside a cell vary so only the cell matters.
std::vector<Rgb> CellPicture(int cells) {
  std::vector<Rgb> pixels;
  for (int i = 0; i < cells; ++i) {
    const int r = (i * 7) % 32;
    // The multiples of i repeat after 32 cells in all three channels. Adding i / 32 here and i / 5
    // to blue keeps later cells from landing on earlier ones.
    const int g = (i * 13 + i / 32) % 32;
    const int b = (i * 3 + i / 5) % 32;
    // Cell i gets i % 5 + 1 pixels. k stays at or below 4, so the offsets stay within 0..7 and no
    // pixel leaves its cell.
    for (int k = 0; k <= i % 5; ++k) pixels.push_back({r * 8 + k % 8, g * 8 + (k * 3) % 8, b * 8 + 7 - k % 8});
  }
  while (pixels.size() % 8 != 0) pixels.push_back(pixels.back());
  return pixels;
}

TEST(Quantize, AtMostAsManyCellsAsColoursGivesOneColourPerCell) {
  for (int cells : {2, 37, 200, 256}) {
    SCOPED_TRACE(cells);
    const std::vector<Rgb> pixels = CellPicture(cells);
    std::set<int> occupied;
    for (const Rgb& p : pixels) occupied.insert(Cell(p));
    // Checks the fixture itself: if two cells coincided, the expected colour count below would be
    // wrong.
    ASSERT_EQ(occupied.size(), static_cast<std::size_t>(cells));
    // CellPicture fills the last row of 8 with copies of its final pixel, so the rows are complete
    // and no further cell is occupied.
    const Quantized q = Quantize(pixels, 8);
    EXPECT_EQ(q.colorCount, cells);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // at() throws on an index outside the map, so a bad index fails the test instead of reading
      // past the end.
      const Rgb& m = q.map.at(q.indices[i]);
      EXPECT_EQ(m.r, pixels[i].r / 8 * 8);
      EXPECT_EQ(m.g, pixels[i].g / 8 * 8);
      EXPECT_EQ(m.b, pixels[i].b / 8 * 8);
    }
  }
}

TEST(Quantize, ManyColoursAreCutToTheWantedCount) {
  std::vector<Rgb> pixels;
  for (int y = 0; y < 96; ++y) {
    // Red and green alone fall into all 32 x 32 combinations of levels, so there are far more
    // occupied cells than the 256 colours wanted.
    for (int x = 0; x < 128; ++x) pixels.push_back({x * 2, y * 255 / 95, (x * y) % 256});
  }
  const Quantized q = Quantize(pixels, 128);
  EXPECT_EQ(q.colorCount, 256);
  long long error = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_LT(q.indices[i], q.colorCount);
    const Rgb& m = q.map[q.indices[i]];
    error += std::abs(m.r - pixels[i].r) + std::abs(m.g - pixels[i].g) + std::abs(m.b - pixels[i].b);
  }
  // 256 boxes over this cube leave each channel within a few levels.
  EXPECT_LT(error / static_cast<long long>(pixels.size() * 3), 16);
  // Fewer wanted colours, fewer entries; more than 32768 count as 32768.
  EXPECT_EQ(Quantize(pixels, 128, 16).colorCount, 16);
  // With more colours wanted than there are occupied cells, the count comes from the picture: 300
  // cells, 300 entries.
  EXPECT_EQ(Quantize(CellPicture(300), 8, 100000).colorCount, 300);
}

// 24 colours whose cuts depend on the partial sum starting at the first
// candidate level rather than at the box's low bound. The expected maps and
// indices come from a separate single-precision model of the rules.
TEST(Quantize, SmallPictureIsCutExactlyByTheRules) {
  const std::vector<Rgb> pixels = {{197, 215, 20}, {132, 248, 207}, {155, 244, 183}, {111, 71, 144},  {71, 48, 128},
                                   {75, 158, 50},  {37, 169, 241},  {51, 181, 222},  {161, 104, 244}, {226, 133, 31},
                                   {7, 47, 204},   {0, 252, 170},   {124, 166, 32},  {97, 113, 122},  {72, 229, 46},
                                   {41, 163, 250}, {55, 154, 149},  {63, 170, 104},  {147, 227, 46},  {197, 162, 123},
                                   {148, 94, 96},  {95, 16, 133},   {243, 35, 45},   {66, 76, 19}};
  // The first pixel {197, 215, 20} has index 2 in both cases, but that entry is {112, 232, 88}
  // with three colours and {136, 216, 32} with six.
  struct Case {
    int wanted;
    std::vector<Rgb> map;
    std::vector<int> indices;
  } cases[] = {
      {3, {{120, 104, 88}, {72, 152, 224}, {112, 232, 88}}, {2, 1, 2, 0, 0, 0, 1, 1, 1, 0, 1, 2,
                                                             0, 0, 2, 1, 0, 0, 2, 0, 0, 0, 0, 0}},
      {6,
       {{96, 64, 104}, {72, 152, 224}, {136, 216, 32}, {216, 104, 64}, {72, 160, 80}, {80, 248, 176}},
       {2, 1, 5, 0, 0, 4, 1, 1, 1, 3, 1, 5, 4, 0, 2, 1, 4, 4, 2, 3, 0, 0, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    const Quantized q = Quantize(pixels, 6, c.wanted);
    ASSERT_EQ(q.colorCount, static_cast<int>(c.map.size()));
    for (std::size_t i = 0; i < c.map.size(); ++i) {
      EXPECT_EQ(q.map[i].r, c.map[i].r) << i;
      EXPECT_EQ(q.map[i].g, c.map[i].g) << i;
      EXPECT_EQ(q.map[i].b, c.map[i].b) << i;
    }
    EXPECT_EQ(q.indices, c.indices);
  }
}

}  // namespace

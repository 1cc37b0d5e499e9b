// A writer of Photo CD image packs for the tests: the three plain levels,
// the orientation byte, and the 4Base and 16Base residual sections with
// their Huffman tables. It also computes, independently of the reader, the
// residuals that refine an upsampled level toward a target picture.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using PcdPlane = std::vector<std::uint8_t>;

// One plain level as stored: Y w x h, C1 and C2 (w / 2) x (h / 2).
struct PcdLevelPlanes {
  int width = 0;
  int height = 0;
  PcdPlane y, c1, c2;
};

// A picture at one size with every plane w x h (the decoder's planes
// before conversion).
struct PcdFullPlanes {
  int width = 0;
  int height = 0;
  PcdPlane y, c1, c2;
};

struct Ycc {
  int y, c1, c2;
};
// A picture as a function of the position in the unit square (u across,
// v down, each sample taken at the centre of its pixel).
using PcdPicture = std::function<Ycc(double u, double v)>;

PcdLevelPlanes SamplePcdLevel(int width, int height, const PcdPicture& picture);
PcdLevelPlanes UniformPcdLevel(int width, int height, Ycc colour);

// One code of a Huffman table block. `length` is written as length - 1 in
// one byte, so 17..256 make a malformed table.
struct PcdCode {
  int length;
  std::uint16_t code;  // left-aligned: its first `length` bits are the code
  std::int8_t value;
};
using PcdTable = std::vector<PcdCode>;

// All 256 values, each coded as a 0 bit, the value's 8 bits and zeros up
// to `length` (9..16). Codes beginning with 0 can never be read as a sync;
// lengths above 12 make the reader use a 16-bit lookup.
PcdTable PcdValueTable(int length = 9);

struct PcdResidualRow {
  int componentCode = 0;  // 2-bit code: 0 Y, 2 C1, 3 C2 (1 is invalid)
  int row = 0;            // 13 bits, in the component's own rows
  std::vector<std::int8_t> values;
  std::string trailingBits;  // "0"/"1" characters written after the codes
};

struct PcdResidualSection {
  std::vector<PcdTable> tables;  // the first coding Y, then C1 and C2
  std::vector<PcdResidualRow> rows;
  // The closing sync; a negative row leaves it out (the stream then runs to
  // the end of the file).
  int endComponentCode = 0;
  int endRow = -1;
  // Bytes placed before the first sync inside the data sectors.
  std::string leadingBytes;
};

struct PcdPack {
  std::uint8_t orientationByte = 0;  // byte 0xE02
  // Missing planes are written as zeros.
  std::optional<PcdLevelPlanes> base16, base4, base;
  std::optional<PcdResidualSection> fourBase, sixteenBase;
};

// The file's bytes. The 4Base section starts at 0xC0000, the 16Base section
// at the sector after the 4Base bit stream's last byte.
std::string WritePcd(const PcdPack& pack);

// File offsets of the writer's layout.
constexpr std::size_t kPcdBase16Offset = 0x2000;
constexpr std::size_t kPcdBase4Offset = 0xB800;
constexpr std::size_t kPcdBaseOffset = 0x30000;
constexpr std::size_t kPcd4BaseSectionOffset = 0xC0000;

// Doubles a plane from (w / 2) x (h / 2) to w x h by the reader's rounding
// rules (written plainly, not in place).
PcdPlane UpsamplePcdPlane(const PcdPlane& source, int w, int h);

// One row per line of a w x h component that turns `from` into `to`
// (differences limited to -128..127); `applied` receives the result.
std::vector<PcdResidualRow> PcdResidualRows(int componentCode, const PcdPlane& from, const PcdPlane& to, int w, int h,
                                            PcdPlane* applied = nullptr);

// A pack of a picture at every level up to `topResolution` (0 Base, 1 4Base,
// 2 16Base), with the planes the reader should produce at each size
// (index 0 Base/16 .. 4 16Base).
struct PcdLayeredPack {
  PcdPack pack;
  std::vector<PcdFullPlanes> expected;
};
PcdLayeredPack MakeLayeredPcd(const PcdPicture& picture, int topResolution);

// The reader's conversion of one YCC sample to RGB, by the published
// constants (for expectations).
void PcdYccToRgb(int y, int c1, int c2, std::uint8_t rgb[3]);
// The RGB picture, top row first, that the reader should deliver for these
// planes: orientation 0 as stored, 1 turned counter-clockwise, 2 clockwise.
std::vector<std::uint8_t> PcdExpectedRgb(const PcdFullPlanes& planes, int orientation);

}  // namespace testing_support

// Writes Photo CD image packs for the tests and computes the residuals that
// refine one level into the next.
#include "tests/support/pcd_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testing_support {
namespace {

// Section positions are counted in these units. The fixed plane offsets are multiples of it too:
// 0x2000 is sector 4 and 0xC0000 is sector 384.
constexpr std::size_t kSector = 2048;

// Packs bits most significant first: Put(5, 3) followed by Finish gives the single byte 0xA0.
class BitWriter {
 public:
  // count <= 24
  void Put(std::uint32_t bits, int count) {
    // At most 7 bits are waiting when a call starts, so 24 more fit easily. Bits already written
    // stay above m_used and are masked off when a byte is pushed.
    m_pending = (m_pending << count) | (bits & ((1u << count) - 1));
    m_used += count;
    while (m_used >= 8) {
      m_used -= 8;
      m_bytes.push_back(static_cast<char>((m_pending >> m_used) & 0xFF));
    }
  }
  void PutBit(unsigned bit) { Put(bit, 1); }
  // Pads the last byte with zeros.
  std::string Finish() {
    if (m_used != 0) Put(0, 8 - m_used);
    return m_bytes;
  }

 private:
  std::string m_bytes;
  std::uint64_t m_pending = 0;  // the low m_used bits are not yet written
  int m_used = 0;
};

// Rounds up to whole sectors: 2049 bytes become 4096, while an exact multiple stays as it is.
void PadToSector(std::string& file) { file.resize((file.size() + kSector - 1) / kSector * kSector, '\0'); }

void PutAt(std::string& file, std::size_t offset, const std::string& bytes) {
  if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), '\0');
  std::memcpy(file.data() + offset, bytes.data(), bytes.size());
}

// Row pairs: Y of both rows, then the shared C1 and C2 rows.
std::string PlainLevelBytes(const PcdLevelPlanes& level) {
  std::string bytes;
  const int w = level.width;
  for (int pair = 0; pair < level.height / 2; ++pair) {
    // A pair takes 2 * w bytes of Y and w / 2 of each chroma plane, so a level fills w * h * 3 / 2
    // bytes. Width and height must be even for this to cover every sample.
    bytes.append(reinterpret_cast<const char*>(level.y.data()) + 2 * pair * w, 2 * w);
    bytes.append(reinterpret_cast<const char*>(level.c1.data()) + pair * (w / 2), w / 2);
    bytes.append(reinterpret_cast<const char*>(level.c2.data()) + pair * (w / 2), w / 2);
  }
  return bytes;
}

std::string TableBytes(const PcdTable& table) {
  std::string bytes;
  // The count is stored less one so that 256 entries fit in a byte. The table must therefore hold
  // 1 to 256 codes.
  bytes.push_back(static_cast<char>(table.size() - 1));
  for (const PcdCode& code : table) {
    bytes.push_back(static_cast<char>(code.length - 1));
    bytes.push_back(static_cast<char>(code.code >> 8));
    bytes.push_back(static_cast<char>(code.code & 0xFF));
    bytes.push_back(static_cast<char>(code.value));
  }
  return bytes;
}

// A header is 40 bits: 23 ones and a zero, then component, row and a closing zero. Component 2,
// row 5 gives FF FF FE 80 0A. It follows the previous row's bits directly, with no byte alignment.
void PutSyncHeader(BitWriter& bits, int componentCode, int row) {
  bits.Put(0xFFFFFE, 24);
  bits.Put(static_cast<std::uint32_t>(componentCode) & 3, 2);
  bits.Put(static_cast<std::uint32_t>(row) & 0x1FFF, 13);
  bits.Put(0, 1);
}

std::string StreamBytes(const PcdResidualSection& section) {
  BitWriter bits;
  // Per table, the code of each value (the first code with it), or none.
  std::vector<std::vector<const PcdCode*>> codeOf;
  for (const PcdTable& table : section.tables) {
    std::vector<const PcdCode*> byValue(256, nullptr);
    for (const PcdCode& code : table) {
      // The cast turns a signed residual into an index from 0 to 255, so -1 is found at 255. The
      // lookup below uses the same cast.
      const std::uint8_t key = static_cast<std::uint8_t>(code.value);
      if (byValue[key] == nullptr) byValue[key] = &code;
    }
    codeOf.push_back(std::move(byValue));
  }
  for (const PcdResidualRow& row : section.rows) {
    PutSyncHeader(bits, row.componentCode, row.row);
    const std::size_t tableIndex = row.componentCode == 0 ? 0 : row.componentCode == 2 ? 1 : 2;
    // A section with fewer tables uses its last one for the remaining components. At least one
    // table is needed as soon as there are rows.
    const std::size_t used = std::min(tableIndex, codeOf.size() - 1);
    const auto& codes = codeOf[used];
    for (std::int8_t value : row.values) {
      const PcdCode* code = codes[static_cast<std::uint8_t>(value)];
      if (code == nullptr) code = &section.tables[used].front();  // a value the table cannot code
      // The code field has only 16 bits, so longer lengths are capped here although TableBytes
      // still writes them. Codes are left-aligned: 0x0280 with length 9 is shifted right by 7 and
      // written as 000000101.
      const int length = std::min(code->length, 16);
      bits.Put(code->code >> (16 - length), length);
    }
    for (char c : row.trailingBits) bits.PutBit(c == '1' ? 1 : 0);
  }
  if (section.endRow >= 0) PutSyncHeader(bits, section.endComponentCode, section.endRow);
  // The leading bytes are whole bytes, so the first sync still starts on a byte boundary.
  return section.leadingBytes + bits.Finish();
}

// Tables at `tableSector`, the stream at `dataSector`, padded to whole sectors.
std::string SectionBytes(const PcdResidualSection& section, int tableSector, int dataSector) {
  std::string bytes(static_cast<std::size_t>(tableSector) * kSector, '\0');
  for (const PcdTable& table : section.tables) bytes += TableBytes(table);
  // Both sector numbers count from the section's start. The tables must end before dataSector,
  // since this resize would cut off any excess. A full 256-code table takes 1025 bytes, so one
  // fits in a sector and three fit in two.
  bytes.resize(static_cast<std::size_t>(dataSector) * kSector, '\0');
  bytes += StreamBytes(section);
  PadToSector(bytes);
  return bytes;
}

std::uint8_t ClampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

PcdLevelPlanes SamplePcdLevel(int width, int height, const PcdPicture& picture) {
  PcdLevelPlanes level;
  level.width = width;
  level.height = height;
  level.y.resize(static_cast<std::size_t>(width) * height);
  level.c1.resize(static_cast<std::size_t>(width / 2) * (height / 2));
  level.c2.resize(level.c1.size());
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      level.y[r * width + c] = ClampByte(picture((c + 0.5) / width, (r + 0.5) / height).y);
    }
  }
  for (int r = 0; r < height / 2; ++r) {
    for (int c = 0; c < width / 2; ++c) {
      // A chroma sample is taken at the centre of its own larger pixel, which is the middle of the
      // 2 x 2 block of Y samples it covers.
      const Ycc s = picture((c + 0.5) / (width / 2), (r + 0.5) / (height / 2));
      level.c1[r * (width / 2) + c] = ClampByte(s.c1);
      level.c2[r * (width / 2) + c] = ClampByte(s.c2);
    }
  }
  return level;
}

PcdLevelPlanes UniformPcdLevel(int width, int height, Ycc colour) {
  return SamplePcdLevel(width, height, [colour](double, double) { return colour; });
}

PcdTable PcdValueTable(int length) {
  PcdTable table;
  for (int v = -128; v <= 127; ++v) {
    const std::uint16_t byte = static_cast<std::uint8_t>(v);
    // The leading 0 bit and the value fill the first nine bits, so no code is a prefix of another.
    // For -1 the byte is 255 and the code 0x7F80, that is 0, eight ones and seven zeros. A greater
    // length only takes in more of the zeros.
    table.push_back({length, static_cast<std::uint16_t>(byte << 7), static_cast<std::int8_t>(v)});
  }
  return table;
}

std::string WritePcd(const PcdPack& pack) {
  // The size is 0x30000 + 589824 = 0xC0000, the end of the Base planes, so the 4Base section
  // appended below lands at its fixed offset. The levels must have their standard sizes, because a
  // larger one would overlap its neighbour or push the sections back.
  std::string file(kPcdBaseOffset + 768 * 512 * 3 / 2, '\0');
  std::memset(file.data(), 0xFF, 32);
  std::memcpy(file.data() + kSector, "PCD_IPI", 7);
  file[0xE02] = static_cast<char>(pack.orientationByte);
  if (pack.base16) PutAt(file, kPcdBase16Offset, PlainLevelBytes(*pack.base16));
  if (pack.base4) PutAt(file, kPcdBase4Offset, PlainLevelBytes(*pack.base4));
  if (pack.base) PutAt(file, kPcdBaseOffset, PlainLevelBytes(*pack.base));
  if (pack.fourBase) {
    file += SectionBytes(*pack.fourBase, 4, 5);
    // The 16Base section has no fixed offset: it starts where the padded 4Base section ends, and
    // is left out when there is no 4Base section.
    if (pack.sixteenBase) file += SectionBytes(*pack.sixteenBase, 12, 14);
  }
  return file;
}

PcdPlane UpsamplePcdPlane(const PcdPlane& s, int w, int h) {
  const int sw = w / 2;
  const int sh = h / 2;
  auto at = [&](int i, int j) { return int{s[static_cast<std::size_t>(i) * sw + j]}; };
  // A row interpolated across from source row i (even rows, and the last).
  auto across = [&](int i, int c) {
    // Even columns copy a source sample and odd ones take the mean of two, rounded up: 10 and 11
    // give 11. The last column has no right neighbour and repeats its sample.
    const int j = c / 2;
    if (c % 2 == 0 || j == sw - 1) return at(i, j);
    return (at(i, j) + at(i, j + 1) + 1) / 2;
  };
  PcdPlane d(static_cast<std::size_t>(w) * h);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      int v;
      if (r % 2 == 0) {
        v = across(r / 2, c);
      } else if (r == h - 1) {
        v = across(sh - 1, c);
      } else {
        // An odd row lies between source rows i - 1 and i; row 1 lies between 0 and 1.
        const int i = (r + 1) / 2;
        const int j = c / 2;
        if (c % 2 == 0 || j == sw - 1) {
          v = (at(i - 1, j) + at(i, j) + 1) / 2;
        } else {
          // The four samples are summed and rounded once. Averaging two rounded means would
          // differ: 0, 0, 0, 1 gives 0 here but 1 with two roundings.
          v = (at(i - 1, j) + at(i, j) + at(i - 1, j + 1) + at(i, j + 1) + 2) / 4;
        }
      }
      d[static_cast<std::size_t>(r) * w + c] = static_cast<std::uint8_t>(v);
    }
  }
  return d;
}

std::vector<PcdResidualRow> PcdResidualRows(int componentCode, const PcdPlane& from, const PcdPlane& to, int w, int h,
                                            PcdPlane* applied) {
  std::vector<PcdResidualRow> rows;
  if (applied != nullptr) *applied = from;
  for (int r = 0; r < h; ++r) {
    PcdResidualRow row;
    row.componentCode = componentCode;
    row.row = r;
    for (int c = 0; c < w; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * w + c;
      // A residual is one signed byte, so a larger step is only partly made: from 10 to 200 the
      // difference is 127 and `applied` gets 137. The next level must build on `applied`, not on
      // the target.
      const int diff = std::clamp(int{to[i]} - int{from[i]}, -128, 127);
      row.values.push_back(static_cast<std::int8_t>(diff));
      if (applied != nullptr) (*applied)[i] = ClampByte(from[i] + diff);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

PcdLayeredPack MakeLayeredPcd(const PcdPicture& picture, int topResolution) {
  PcdLayeredPack out;
  out.pack.base16 = SamplePcdLevel(192, 128, picture);
  out.pack.base4 = SamplePcdLevel(384, 256, picture);
  out.pack.base = SamplePcdLevel(768, 512, picture);
  // The order fixes the indices in `expected`: 0 for Base/16, 1 for Base/4 and 2 for Base.
  for (const PcdLevelPlanes* level : {&*out.pack.base16, &*out.pack.base4, &*out.pack.base}) {
    out.expected.push_back({level->width, level->height, level->y,
                            UpsamplePcdPlane(level->c1, level->width, level->height),
                            UpsamplePcdPlane(level->c2, level->width, level->height)});
  }
  if (topResolution < 1) return out;

  // 4Base: Y refined from the upsampled Base; chroma only upsampled.
  const PcdLevelPlanes& base = *out.pack.base;
  const PcdLevelPlanes target4 = SamplePcdLevel(1536, 1024, picture);
  PcdPlane y4;
  PcdResidualSection four;
  four.tables = {PcdValueTable()};
  four.rows = PcdResidualRows(0, UpsamplePcdPlane(base.y, 1536, 1024), target4.y, 1536, 1024, &y4);
  // The closing sync carries the row after the last one, 1023.
  four.endRow = 1024;
  out.pack.fourBase = four;
  // Base chroma is 384 x 256, so it takes two doublings to reach the 4Base size.
  const PcdPlane c1at4 = UpsamplePcdPlane(UpsamplePcdPlane(base.c1, 768, 512), 1536, 1024);
  const PcdPlane c2at4 = UpsamplePcdPlane(UpsamplePcdPlane(base.c2, 768, 512), 1536, 1024);
  out.expected.push_back({1536, 1024, y4, c1at4, c2at4});
  if (topResolution < 2) return out;

  // 16Base: Y refined from the upsampled 4Base, chroma refined at 4Base size
  // (rows of half the width, numbered in chroma rows) and then upsampled.
  const PcdLevelPlanes target16 = SamplePcdLevel(3072, 2048, picture);
  PcdPlane y16, c1r, c2r;
  PcdResidualSection sixteen;
  // The lengths differ per component, so decoding with the wrong table fails visibly. Length 13
  // also reaches the reader's 16-bit lookup.
  sixteen.tables = {PcdValueTable(), PcdValueTable(10), PcdValueTable(13)};
  // The prediction starts from y4, the plane a reader holds after the 4Base step. Starting from
  // target4.y would carry over any clamped differences as errors.
  sixteen.rows = PcdResidualRows(0, UpsamplePcdPlane(y4, 3072, 2048), target16.y, 3072, 2048, &y16);
  // Chroma targets at 1536 x 1024 are the 16Base level's own chroma planes.
  for (PcdResidualRow& row : PcdResidualRows(2, c1at4, target16.c1, 1536, 1024, &c1r)) sixteen.rows.push_back(row);
  for (PcdResidualRow& row : PcdResidualRows(3, c2at4, target16.c2, 1536, 1024, &c2r)) sixteen.rows.push_back(row);
  sixteen.endRow = 2048;
  out.pack.sixteenBase = sixteen;
  out.expected.push_back({3072, 2048, y16, UpsamplePcdPlane(c1r, 3072, 2048), UpsamplePcdPlane(c2r, 3072, 2048)});
  return out;
}

void PcdYccToRgb(int y, int c1, int c2, std::uint8_t rgb[3]) {
  static const std::uint8_t kShoulder[] = {237, 237, 238, 239, 240, 240, 241, 241, 242, 243, 243, 244, 244,
                                           244, 245, 245, 246, 246, 246, 247, 247, 247, 248, 248, 248, 248,
                                           249, 249, 249, 249, 249, 250, 250, 250, 250, 250, 251};
  auto curve = [](long long sum) -> std::uint8_t {
    // The sums carry 16 fraction bits. With neutral chroma (c1 156, c2 137), y 100 gives 135 and
    // stays 135, while y 182 gives 247, which the shoulder table lowers to 243.
    long long i = sum >> 16;
    if (i < 0) return 0;
    if (i <= 236) return static_cast<std::uint8_t>(i);
    if (i <= 273) return kShoulder[i - 237];
    if (i <= 280) return 251;
    if (i <= 290) return 252;
    if (i <= 306) return 253;
    if (i <= 330) return 254;
    return 255;
  };
  const long long luma = 89024LL * y;
  const long long blue = 145352LL * (c1 - 156);
  const long long red = 119374LL * (c2 - 137);
  // Green is derived from the scaled blue and red terms, each truncated toward zero on its own.
  // Truncating their sum instead could change the last digit.
  const long long green =
      static_cast<long long>(std::trunc(blue * -0.194)) + static_cast<long long>(std::trunc(red * -0.509));
  rgb[0] = curve(luma + red);
  rgb[1] = curve(luma + green);
  rgb[2] = curve(luma + blue);
}

std::vector<std::uint8_t> PcdExpectedRgb(const PcdFullPlanes& planes, int orientation) {
  const int w = planes.width;
  const int h = planes.height;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  // Both turns swap the sides, so an output row is h pixels long. Only orientations 0, 1 and 2 are
  // meaningful here.
  const int outWidth = orientation == 0 ? w : h;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * w + c;
      int outRow = r, outCol = c;
      if (orientation == 1) {  // result(R, C) = stored(C, w - 1 - R)
        // This inverts the formula above: the loop walks stored pixels and finds where each one
        // goes. With w 3 and h 2, the stored top right pixel (0, 2) lands at (0, 0).
        outRow = w - 1 - c;
        outCol = r;
      } else if (orientation == 2) {  // result(R, C) = stored(h - 1 - C, R)
        outRow = c;
        outCol = h - 1 - r;
      }
      PcdYccToRgb(planes.y[i], planes.c1[i], planes.c2[i],
                  &rgb[(static_cast<std::size_t>(outRow) * outWidth + outCol) * 3]);
    }
  }
  return rgb;
}

}  // namespace testing_support

// BMP fixture writer: see bmp_writer.h.
#include "tests/support/bmp_writer.h"

#include <bit>

namespace testing_support {

namespace {

// Bytes go out lowest first, as BMP stores numbers. The 64-bit parameter lets a negative height
// through: -2 becomes FE FF FF FF in Put32, and bits above the field are dropped.
void Put16(std::string& out, std::int64_t v) {
  for (int i = 0; i < 2; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put32(std::string& out, std::int64_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Overwrites four bytes already in `out`, for fields whose value is known only after the header is
// laid out; at + 4 must not pass the end.
void Set32(std::string& out, std::size_t at, std::int64_t v) {
  for (int i = 0; i < 4; i++) out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

constexpr std::uint32_t kSrgbSpace = 0x73524742;        // 'sRGB'
constexpr std::uint32_t kEmbeddedProfile = 0x4D424544;  // 'MBED'

std::string InfoHeader(const BmpFile& f) {
  std::string info;
  Put32(info, f.headerSize);
  if (f.headerSize == 12) {
    Put16(info, f.width);
    Put16(info, f.height);
    Put16(info, f.planes);
    Put16(info, f.bitCount);
    return info;
  }
  Put32(info, f.width);
  Put32(info, f.height);
  Put16(info, f.planes);
  Put16(info, f.bitCount);
  Put32(info, f.compression);
  Put32(info, 0);  // image size
  Put32(info, 2835);
  Put32(info, 2835);
  Put32(info, f.colorsUsed);
  Put32(info, 0);  // important colours
  // The fields so far fill 40 bytes, so a 52-byte header takes three masks and a 56-byte one four.
  // The 64-byte header is left out because it has other fields at this place.
  if (f.headerSize > 40 && f.headerSize != 64) {
    for (std::size_t i = 0; i < f.masks.size() && info.size() + 4 <= static_cast<std::size_t>(f.headerSize); ++i) {
      Put32(info, f.masks[i]);
    }
  }
  // Zero-fills the fields not set above, or cuts a header declared shorter than 40 bytes: 16 keeps
  // everything up to bitCount. The size field itself stays whatever headerSize says.
  info.resize(static_cast<std::size_t>(f.headerSize > 4 ? f.headerSize : 4), '\0');
  // Offset 56 is the colour space field, just past four masks (40 + 16). It must be set after the
  // resize, which makes those bytes exist.
  if (f.headerSize >= 108) Set32(info, 56, f.profile.empty() ? kSrgbSpace : kEmbeddedProfile);
  return info;
}

}  // namespace

// Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32
// = 3 words, so 12 bytes.
std::int64_t BmpRowWidth(std::int64_t width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

std::string BmpFile::Bytes() const {
  // Each part is built on its own first, because the file header at the front needs the sizes of
  // those that follow.
  std::string info = InfoHeader(*this);
  std::string extraMasks;
  if (headerSize == 40) {
    for (std::uint32_t m : masks) Put32(extraMasks, m);
  }

  std::string table;
  for (const BmpColor& c : colorTable) {
    table.push_back(static_cast<char>(c.b));
    table.push_back(static_cast<char>(c.g));
    table.push_back(static_cast<char>(c.r));
    if (headerSize != 12) table.push_back('\0');
  }

  std::string pixels;
  if (pixelData) {
    pixels = *pixelData;
  } else {
    // The first row sets the stored width for all: 9 bytes become 12. A shorter row is filled with
    // zeros and a longer one is cut.
    const std::size_t rowWidth = rows.empty() ? 0 : ((rows.front().size() + 3) & ~std::size_t{3});
    auto add = [&](const std::string& row) {
      std::string padded = row;
      padded.resize(rowWidth, '\0');
      pixels += padded;
    };
    // Only the sign of height matters here. The number of rows stored comes from `rows`, so a test
    // can declare a height that its pixel data doesn't match.
    if (height < 0) {
      for (const std::string& row : rows) add(row);
    } else {
      for (auto row = rows.rbegin(); row != rows.rend(); ++row) add(*row);
    }
  }

  // 14 is the file header's size. With a 40-byte header and 256 four-byte colours the pixels start
  // at 14 + 40 + 1024 = 1078.
  const std::uint32_t start =
      static_cast<std::uint32_t>(14 + info.size() + extraMasks.size() + table.size() + gap.size());
  if (!profile.empty() && headerSize >= 124) {
    // The profile's offset counts from the info header's start.
    Set32(info, 112, static_cast<std::int64_t>(start - 14 + pixels.size()));
    Set32(info, 116, static_cast<std::int64_t>(profile.size()));
  }
  std::string out = signature.substr(0, 2);
  // The file size uses the real start even where offBits overrides the offset written below.
  Put32(out, static_cast<std::int64_t>(start + pixels.size() + profile.size()));
  Put32(out, 0);
  Put32(out, offBits.value_or(start));
  return out + info + extraMasks + table + gap + pixels + profile;
}

std::vector<std::string> BmpRowsFromRgb(const std::vector<std::uint8_t>& rgb, int width, int height) {
  std::vector<std::string> rows;
  for (int y = 0; y < height; y++) {
    std::string row;
    for (int x = 0; x < width; x++) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      row.push_back(static_cast<char>(p[2]));
      row.push_back(static_cast<char>(p[1]));
      row.push_back(static_cast<char>(p[0]));
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::uint8_t> BmpColorsOf(const std::vector<std::uint8_t>& indices, const std::vector<BmpColor>& table) {
  std::vector<std::uint8_t> rgb;
  for (std::uint8_t t : indices) {
    const BmpColor c = t < table.size() ? table[t] : BmpColor{0, 0, 0};
    rgb.insert(rgb.end(), {c.r, c.g, c.b});
  }
  return rgb;
}

std::vector<std::string> BmpPackIndexRows(const std::vector<std::uint8_t>& indices, int width, int height, int bits) {
  std::vector<std::string> rows;
  const int perByte = 8 / bits;
  for (int y = 0; y < height; y++) {
    // Rounds up to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2.
    std::string row(static_cast<std::size_t>((width + perByte - 1) / perByte), '\0');
    for (int x = 0; x < width; x++) {
      const int value = indices[static_cast<std::size_t>(y) * width + x] & ((1 << bits) - 1);
      // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
      // The mask above keeps a large index out of its neighbour's bits.
      row[static_cast<std::size_t>(x / perByte)] |= static_cast<char>(value << (8 - bits * (1 + x % perByte)));
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> BmpMaskedRows(const std::vector<std::uint8_t>& rgba, int width, int height, int bitCount,
                                       const std::vector<std::uint32_t>& masks) {
  std::vector<std::string> rows;
  for (int y = 0; y < height; y++) {
    std::string row;
    for (int x = 0; x < width; x++) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      std::uint64_t pixel = 0;
      for (std::size_t c = 0; c < masks.size() && c < 4; ++c) {
        if (masks[c] == 0) continue;
        const int shift = std::countr_zero(masks[c]);
        // The mask's bits must be contiguous, as the shifted mask serves as the largest sample.
        // For 0x07E0, shift is 5 and max 63, so a sample of 128 gives (128 * 63 + 127) / 255 = 32.
        // 64 bits keep the product from overflowing with wide masks.
        const std::uint64_t max = std::uint64_t{masks[c]} >> shift;
        pixel |= ((p[c] * max + 127) / 255) << shift;
      }
      for (int i = 0; i < bitCount / 8; ++i) row.push_back(static_cast<char>((pixel >> (8 * i)) & 0xFF));
    }
    rows.push_back(row);
  }
  return rows;
}

namespace {

// One row: a run where two or more pixels repeat, else a literal stretch of
// at least three pixels (shorter ones go as runs of one).
void RunLengthRow(const std::uint8_t* row, int width, bool fourBit, std::string& out) {
  // Indices 5 5 5 1 2 3 3 at 8 bits come out as 03 05, 01 01, 01 02, 02 03: the stretch 1 2 is too
  // short for a literal.
  int x = 0;
  while (x < width) {
    int run = 1;
    while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<char>(run));
      // A 4-bit run alternates between the byte's two halves, so both hold the same index: 5 gives
      // 0x55.
      out.push_back(static_cast<char>(fourBit ? (row[x] << 4) | row[x] : row[x]));
      x += run;
      continue;
    }
    int literal = 1;
    // Stops before a pair of equal pixels, which the next pass then codes as a run.
    while (x + literal < width && literal < 254 &&
           !(x + literal + 1 < width && row[x + literal] == row[x + literal + 1])) {
      ++literal;
    }
    // After a zero byte, 0, 1 and 2 mean end of line, end of picture and a move, so a literal
    // count has to be 3 or more.
    if (literal < 3) {
      for (int i = 0; i < literal; ++i) {
        out.push_back('\x01');
        out.push_back(static_cast<char>(fourBit ? row[x + i] << 4 : row[x + i]));
      }
      x += literal;
      continue;
    }
    out.push_back('\0');
    out.push_back(static_cast<char>(literal));
    std::string bytes;
    for (int i = 0; i < literal; ++i) {
      if (!fourBit) {
        bytes.push_back(static_cast<char>(row[x + i]));
      } else if (i % 2 == 0) {
        bytes.push_back(static_cast<char>(row[x + i] << 4));
      } else {
        // The second pixel of a pair fills the low half: 1 2 3 becomes 12 30.
        bytes.back() = static_cast<char>(bytes.back() | row[x + i]);
      }
    }
    // Literal data is padded to an even number of bytes, while the count before it still tells
    // pixels.
    if (bytes.size() % 2 != 0) bytes.push_back('\0');
    out += bytes;
    x += literal;
  }
}

}  // namespace

std::string BmpRunLength(const std::vector<std::uint8_t>& indices, int width, int height, bool fourBit) {
  std::string out;
  for (int y = height - 1; y >= 0; --y) {
    RunLengthRow(&indices[static_cast<std::size_t>(y) * width], width, fourBit, out);
    // The explicit length is needed, since a plain literal would end at its first zero byte.
    out += std::string("\0\0", 2);
  }
  out += std::string("\0\1", 2);
  return out;
}

}  // namespace testing_support

// BMP fixture writer: see bmp_writer.h.
#include "tests/support/bmp_writer.h"

namespace testing_support {

namespace {

// Assembles a BMP file in memory from the fields of a BmpFile, without checking that they agree,
// so tests can build broken files as well as good ones. Bytes builds the info header, colour table
// and pixel rows separately, because the file header in front of them needs their sizes. Numbers
// are written low byte first and cut to their field's width. BmpRowsFromRgb prepares rows in the
// form that Bytes expects.
void Put16(std::string& out, std::int64_t v) {
  for (int i = 0; i < 2; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put32(std::string& out, std::int64_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// Rounds up to a multiple of 4: 35 pixels of 24 bits give 105, then 108. Depths other than 24
// count as one byte per pixel.
std::int64_t BmpRowWidth(std::int64_t width, int bitCount) {
  const std::int64_t bytes = bitCount == 24 ? 3 * width : width;
  return (bytes + 3) & ~std::int64_t{3};
}

std::string BmpFile::Bytes() const {
  std::string info;
  Put32(info, headerSize);
  // The 12-byte header has 16-bit sizes and ends after the bit count, so compression and
  // colorsUsed are not written.
  if (headerSize == 12) {
    Put16(info, width);
    Put16(info, height);
    Put16(info, planes);
    Put16(info, bitCount);
  } else {
    Put32(info, width);
    Put32(info, height);
    Put16(info, planes);
    Put16(info, bitCount);
    Put32(info, compression);
    Put32(info, 0);  // image size
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, colorsUsed);
    Put32(info, 0);  // important colours
    while (static_cast<int>(info.size()) < headerSize) info.push_back('\0');
  }
  // Cuts the fields off when a shorter header is asked for: size 20 keeps the first 20 bytes. The
  // size field itself always stays.
  info.resize(static_cast<std::size_t>(headerSize > 4 ? headerSize : 4));

  std::string table;
  for (const BmpColor& c : colorTable) {
    table.push_back(static_cast<char>(c.b));
    table.push_back(static_cast<char>(c.g));
    table.push_back(static_cast<char>(c.r));
    if (headerSize != 12) table.push_back('\0');
  }

  std::string pixels;
  // The first row sets the stored width for all of them; a longer row would be cut to it and a
  // shorter one filled with zeros.
  const std::size_t rowWidth = rows.empty() ? 0 : ((rows.front().size() + 3) & ~std::size_t{3});
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    std::string padded = *row;
    padded.resize(rowWidth, '\0');
    pixels += padded;
  }

  // The file header takes 14 bytes (2 + 4 + 4 + 4), so with a 40-byte header, no table and no gap
  // the rows start at 54.
  const std::uint32_t start = static_cast<std::uint32_t>(14 + info.size() + table.size() + gap.size());
  std::string out = signature.substr(0, 2);
  Put32(out, static_cast<std::int64_t>(start + pixels.size()));
  Put32(out, 0);
  Put32(out, offBits.value_or(start));
  return out + info + table + gap + pixels;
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

}  // namespace testing_support

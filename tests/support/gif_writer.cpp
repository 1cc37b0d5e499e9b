// GIF fixture writer: see gif_writer.h.
#include "tests/support/gif_writer.h"

#include <map>
#include <stdexcept>

namespace testing_support {

// With a minimum size of 2, codes start 3 bits wide and nextFree at 6. After a clear, the first
// data code adds nothing, the second makes it 7 and the third 8, which reaches the limit, so the
// fourth data code is 4 bits wide.
std::string PackGifCodes(const std::vector<int>& codes, int minimumCodeSize) {
  const int clearCode = 1 << minimumCodeSize;
  int width = minimumCodeSize + 1;
  int limit = clearCode << 1;
  int nextFree = clearCode + 2;
  bool afterClear = true;
  std::string out;
  std::uint32_t bits = 0;
  int bitCount = 0;
  for (int code : codes) {
    // Fewer than 8 bits are left over from the last code, so a 12-bit code fits easily. A code too
    // large for the current width would spill into the bits of the next.
    bits |= static_cast<std::uint32_t>(code) << bitCount;
    bitCount += width;
    while (bitCount >= 8) {
      out.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      bitCount -= 8;
    }
    // The decoder's table grows with every data code but the first after a
    // clear; its width follows.
    if (code == clearCode) {
      // The clear code itself has already gone out at the old width; the reset applies from the
      // next code on.
      width = minimumCodeSize + 1;
      limit = clearCode << 1;
      nextFree = clearCode + 2;
      afterClear = true;
    } else if (code == clearCode + 1) {
    } else if (afterClear) {
      // The first code after a clear has no earlier string to extend, so it makes no table entry.
      afterClear = false;
    } else if (nextFree < 4096) {
      // At 4096 entries the table is full and the width stays at 12 bits until a clear code.
      nextFree++;
      if (nextFree >= limit && width < 12) {
        width++;
        limit <<= 1;
      }
    }
  }
  if (bitCount > 0) {
    out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
}

// Greedy matching: `current` is the code of the longest known string so far. Values 1 1 1 1 with a
// minimum size of 2 give 4 1 6 1 5, where 6 is the new entry for 1 1. Values must be below the
// clear code, or they would be taken for other codes.
std::vector<int> LzwEncodeGif(const std::vector<std::uint8_t>& values, int minimumCodeSize) {
  const int clearCode = 1 << minimumCodeSize;
  std::vector<int> codes{clearCode};
  if (values.empty()) {
    codes.push_back(clearCode + 1);
    return codes;
  }
  std::map<std::pair<int, int>, int> table;
  int nextCode = clearCode + 2;
  int current = values[0];
  for (std::size_t i = 1; i < values.size(); i++) {
    const int c = values[i];
    auto found = table.find({current, c});
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    codes.push_back(current);
    // Codes end at 4095. The first miss after that sends a clear code and empties the table,
    // keeping the encoder in step with the decoder.
    if (nextCode < 4096) {
      table[{current, c}] = nextCode++;
    } else {
      codes.push_back(clearCode);
      table.clear();
      nextCode = clearCode + 2;
    }
    current = c;
  }
  codes.push_back(current);
  codes.push_back(clearCode + 1);
  return codes;
}

// The count is a single byte and the loop advances by blockSize, so it must be from 1 to 255. 600
// bytes become blocks of 255, 255 and 90; empty data leaves only the terminator.
std::string GifSubBlocks(const std::string& data, int blockSize, bool terminate) {
  std::string out;
  for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(blockSize)) {
    const std::size_t n = std::min(data.size() - at, static_cast<std::size_t>(blockSize));
    out.push_back(static_cast<char>(n));
    out.append(data, at, n);
  }
  if (terminate) {
    out.push_back('\0');
  }
  return out;
}

namespace {

void Put16(std::string& out, int v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The flag bits that announce a map, and the map itself.
int MapFlags(const std::vector<GifColor>& map) {
  if (map.empty()) return 0;
  int bits = 0;
  while ((2 << bits) < static_cast<int>(map.size())) bits++;
  // The flags hold only an exponent, with size 2 << bits: 4 colours give 0x81, while 3 colours, or
  // a single one, throw.
  if ((2 << bits) != static_cast<int>(map.size())) throw std::invalid_argument("GIF map size must be a power of 2");
  return 0x80 | bits;
}

void PutMap(std::string& out, const std::vector<GifColor>& map) {
  for (const GifColor& c : map) {
    out.push_back(static_cast<char>(c.r));
    out.push_back(static_cast<char>(c.g));
    out.push_back(static_cast<char>(c.b));
  }
}

}  // namespace

// Parts are appended straight in file order, as no field holds an offset or total size. imageData
// goes in as it stands, so it must already be split into sub-blocks.
std::string GifFile::Bytes() const {
  std::string out = "GIF" + version;
  Put16(out, screenWidth ? screenWidth : width);
  Put16(out, screenHeight ? screenHeight : height);
  out.push_back(static_cast<char>(MapFlags(globalMap) | 0x70));
  out.push_back('\0');
  out.push_back(static_cast<char>(aspect));
  PutMap(out, globalMap);
  out += beforeImage;
  out.push_back(',');
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width);
  Put16(out, height);
  out.push_back(static_cast<char>(MapFlags(localMap) | (interlaced ? 0x40 : 0)));
  PutMap(out, localMap);
  out.push_back(static_cast<char>(minimumCodeSize));
  out += imageData;
  if (trailer) out.push_back(';');
  return out;
}

// Four passes over the rows: a height of 10 is stored as 0 8, 4, 2 6, 1 3 5 7 9. `values` must
// hold width x height entries.
std::vector<std::uint8_t> InterlaceRows(const std::vector<std::uint8_t>& values, int width, int height) {
  std::vector<std::uint8_t> stored;
  stored.reserve(values.size());
  const int starts[4] = {0, 4, 2, 1};
  const int steps[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; pass++) {
    for (int r = starts[pass]; r < height; r += steps[pass]) {
      stored.insert(stored.end(), values.begin() + static_cast<std::ptrdiff_t>(r) * width,
                    values.begin() + static_cast<std::ptrdiff_t>(r + 1) * width);
    }
  }
  return stored;
}

std::string MakeGif(int width, int height, const std::vector<std::uint8_t>& values, const std::vector<GifColor>& map,
                    bool interlaced) {
  GifFile file;
  file.width = width;
  file.height = height;
  file.globalMap = map;
  file.interlaced = interlaced;
  // GIF's smallest code size is 2, even for a map of two colours; 16 colours give 4.
  int bits = 2;
  while ((1 << bits) < static_cast<int>(map.size())) bits++;
  file.minimumCodeSize = bits;
  // Reordering comes before the encoding, because the LZW strings run across row ends in stored
  // order.
  const std::vector<std::uint8_t> stored = interlaced ? InterlaceRows(values, width, height) : values;
  file.imageData = GifSubBlocks(PackGifCodes(LzwEncodeGif(stored, bits), bits));
  return file.Bytes();
}

namespace {

int CodeSizeFor(std::size_t entries) {
  int bits = 2;
  while ((std::size_t{1} << bits) < entries) bits++;
  return bits;
}

void PutFrame(std::string& out, const GifFrameSpec& f, std::size_t globalEntries) {
  out += "\x21\xF9\x04";
  // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 2 with a transparent
  // index gives 0x09.
  out.push_back(static_cast<char>(((f.disposal & 7) << 2) | (f.transparent >= 0 ? 1 : 0)));
  Put16(out, f.delay);
  out.push_back(static_cast<char>(f.transparent >= 0 ? f.transparent : 0));
  out.push_back('\0');
  out.push_back(',');
  Put16(out, f.left);
  Put16(out, f.top);
  Put16(out, f.width);
  Put16(out, f.height);
  out.push_back(static_cast<char>(MapFlags(f.localMap) | (f.interlaced ? 0x40 : 0)));
  PutMap(out, f.localMap);
  // The code size follows the map that the frame really uses, and the same value must go into the
  // size byte, the encoder and the packer.
  const int bits = CodeSizeFor(f.localMap.empty() ? globalEntries : f.localMap.size());
  out.push_back(static_cast<char>(bits));
  const std::vector<std::uint8_t> stored = f.interlaced ? InterlaceRows(f.values, f.width, f.height) : f.values;
  out += GifSubBlocks(PackGifCodes(LzwEncodeGif(stored, bits), bits));
}

}  // namespace

std::string MakeAnimatedGif(int screenWidth, int screenHeight, const std::vector<GifColor>& globalMap,
                            const std::vector<GifFrameSpec>& frames, int loopCount, int background) {
  std::string out = "GIF89a";
  Put16(out, screenWidth);
  Put16(out, screenHeight);
  out.push_back(static_cast<char>(MapFlags(globalMap) | 0x70));
  out.push_back(static_cast<char>(background));
  out.push_back('\0');
  PutMap(out, globalMap);
  if (loopCount >= 0) {
    // 0x0B counts the 11 characters of the name, and 0x03 the bytes of the sub-block: a 1 and the
    // two-byte loop count, where 0 means endless.
    out += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    Put16(out, loopCount);
    out.push_back('\0');
  }
  for (const GifFrameSpec& f : frames) PutFrame(out, f, globalMap.size());
  out.push_back(';');
  return out;
}

}  // namespace testing_support

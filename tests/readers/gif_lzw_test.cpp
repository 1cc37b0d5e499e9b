// The GIF decoder's fast expander against a plain one: random code streams,
// corrupt and undefined codes, clear and end codes anywhere and odd sub-block
// sizes must give the same pixel values and the same first warning as taking
// one value at a time the simple way.
#include <gtest/gtest.h>

#include <random>

#include "readers/loaders.h"
#include "tests/readers/row_reader_harness.h"
#include "tests/support/gif_writer.h"
#include "tests/support/test_env.h"

using namespace testing_support;

namespace {

// The expander one value at a time, with its stack, as plainly as it can be
// written. `data` starts at the first sub-block's count byte.
class PlainExpander {
 public:
  // The data is copied, so a caller may pass a temporary, as the test below does.
  PlainExpander(const std::string& data, int minimumCodeSize) : m_data(data), m_minimum(minimumCodeSize) {
    m_clear = 1 << minimumCodeSize;
    m_end = m_clear + 1;
    ResetTable();
  }

  bool failed = false;        // the data ended where a byte was needed
  std::vector<int> warnings;  // codes of every warning, in order

  // Gives one pixel value per call. Values still on the stack from an earlier code come out first;
  // a new code is read once the stack is empty.
  int Next() {
    // The first call acts as if a clear code had just been read, so Clear() swallows the stream's
    // own leading one.
    if (m_atStart) {
      m_atStart = false;
      return Clear();
    }
    if (!m_stack.empty()) {
      const int v = m_stack.back();
      m_stack.pop_back();
      return v;
    }
    int code = ReadCode();
    if (code == m_clear) return Clear();
    if (code == m_end) {
      // The rest of the sub-blocks is skipped once; a second skip would read past the zero count.
      if (!m_noMoreBlocks) {
        SkipBlocks();
        m_noMoreBlocks = true;
      }
      warnings.push_back(1023);
      return 0;
    }
    int incoming = code;
    // A code equal to m_nextFree names the string about to be stored: the previous string plus its
    // own first value. With minimum size 2, codes 4, 1, 6 give 1 and then 1, 1. A higher code
    // expands the same way but warns, and 0 becomes the previous code.
    if (code >= m_nextFree) {
      if (code > m_nextFree) {
        warnings.push_back(1021);
        incoming = 0;
      }
      m_stack.push_back(m_previousFirst & 0xFF);
      code = m_previous;
    }
    // The chain runs from the last value to the first, so the earliest suffix ends on top of the
    // stack.
    while (code >= m_clear) {
      m_stack.push_back(m_suffix[code]);
      code = m_prefix[code];
    }
    m_previousFirst = code;
    // A full table keeps its entries and 12-bit codes until a clear. With minimum size 2 the width
    // grows from 3 to 4 bits once entry 7 is stored.
    if (m_nextFree < 4096) {
      m_prefix[m_nextFree] = m_previous;
      m_suffix[m_nextFree] = m_previousFirst & 0xFF;
      m_nextFree++;
      if (m_nextFree >= m_limit && m_width < 12) {
        m_width++;
        m_limit *= 2;
      }
    }
    m_previous = incoming;
    return m_previousFirst;
  }

 private:
  int Byte() {
    if (m_pos >= m_data.size()) {
      failed = true;
      throw 0;
    }
    return static_cast<std::uint8_t>(m_data[m_pos++]);
  }
  void SkipBlocks() {
    for (int n; (n = Byte()) != 0;) {
      if (m_pos + static_cast<std::size_t>(n) > m_data.size()) {
        failed = true;
        throw 0;
      }
      m_pos += static_cast<std::size_t>(n);
    }
  }
  void ResetTable() {
    m_width = m_minimum + 1;
    m_limit = 2 * m_clear;
    // Old prefixes and suffixes may stay, since entries at or above m_nextFree are not followed.
    m_nextFree = m_clear + 2;
    m_stack.clear();
  }
  int Clear() {
    ResetTable();
    int code;
    // A run of clear codes counts as one. No strings exist after it, so a higher code, the end
    // code included, is corrupt and read as 0.
    do code = ReadCode();
    while (code == m_clear);
    if (code > m_clear) {
      warnings.push_back(1021);
      code = 0;
    }
    m_previous = m_previousFirst = code;
    return code;
  }
  int ReadCode() {
    while (m_nextBit + m_width > m_bits) {
      if (m_noMoreBlocks) {
        warnings.push_back(1024);
        return m_end;
      }
      // Up to 11 unread bits can remain, so the last two bytes move in front of the new block.
      // With 5 bits left, m_nextBit becomes 11 and the new data starts at bit 16.
      m_block[0] = m_block[m_bytes - 2];
      m_block[1] = m_block[m_bytes - 1];
      const int count = Byte();
      if (count == 0) {
        m_noMoreBlocks = true;
        warnings.push_back(1024);
        return m_end;
      }
      for (int i = 0; i < count; i++) m_block[2 + i] = static_cast<std::uint8_t>(Byte());
      m_nextBit = m_nextBit - m_bits + 16;
      m_bytes = count + 2;
      m_bits = m_bytes * 8;
    }
    int code = 0;
    for (int i = 0; i < m_width; i++) {
      const int bit = m_nextBit + i;
      code |= ((m_block[bit / 8] >> (bit % 8)) & 1) << i;
    }
    m_nextBit += m_width;
    return code;
  }

  std::string m_data;
  std::size_t m_pos = 0;
  int m_minimum, m_clear, m_end;
  int m_width = 0, m_limit = 0, m_nextFree = 0;
  int m_previous = 0, m_previousFirst = 0;
  bool m_atStart = true, m_noMoreBlocks = false;
  // Two carried bytes and at most 255 new ones take 257.
  std::uint8_t m_block[260] = {};
  int m_bytes = 2, m_bits = 0, m_nextBit = 0;
  int m_prefix[4096] = {}, m_suffix[4096] = {};
  std::vector<int> m_stack;
};

const char* WarningText(int code) {
  switch (code) {
    case 1021:
      return "Corrupt data in GIF file";
    case 1023:
      return "Premature end of GIF image";
    case 1024:
      return "Ran out of GIF bits";
  }
  return "";
}

// Codes as a decoder sees them: mostly literals and defined strings, with
// codes equal to and beyond nextFreeCode, clear codes and now and then an
// end code, each within the width the decoder reads at that point.
std::vector<int> RandomCodes(std::mt19937& gen, int minimumCodeSize, int count) {
  const int clear = 1 << minimumCodeSize;
  int width = minimumCodeSize + 1, limit = 2 * clear, nextFree = clear + 2;
  bool afterClear = true;
  std::vector<int> codes{clear};
  for (int i = 0; i < count; i++) {
    const int roll = static_cast<int>(gen() % 1000);
    int code;
    // A literal always follows a clear, so the strings drawn later have a first value to build on.
    if (roll < 400 || afterClear) {
      code = static_cast<int>(gen() % static_cast<unsigned>(clear));
    } else if (roll < 900 && nextFree > clear + 2) {
      code = clear + 2 + static_cast<int>(gen() % static_cast<unsigned>(nextFree - clear - 2));
    } else if (roll < 950) {
      code = nextFree;
    } else if (roll < 975) {
      code = nextFree + 1 + static_cast<int>(gen() % 5);
    } else if (roll < 995) {
      code = clear;
    } else {
      code = clear + 1;
    }
    // With width 3 and nextFree 7, a code meant to lie beyond nextFree is cut to 7 and so equals
    // it.
    code = std::min(code, (1 << width) - 1);
    codes.push_back(code);
    if (code == clear) {
      width = minimumCodeSize + 1;
      limit = 2 * clear;
      nextFree = clear + 2;
      afterClear = true;
    } else if (code == clear + 1) {
    } else if (afterClear) {
      // The first code after a clear stores no entry, just as in Clear().
      afterClear = false;
    } else if (nextFree < 4096) {
      if (++nextFree >= limit && width < 12) {
        width++;
        limit *= 2;
      }
    }
  }
  return codes;
}

// Stored rows of an interlaced image back into picture order.
std::vector<std::uint8_t> Deinterlace(const std::vector<std::uint8_t>& stored, int width, int height) {
  std::vector<std::uint8_t> picture(stored.size());
  const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
  int s = 0;
  for (int pass = 0; pass < 4; pass++) {
    // s counts stored rows across all four passes. For height 5, stored rows 0 to 4 go to picture
    // rows 0, 4, 2, 1, 3.
    for (int r = starts[pass]; r < height; r += steps[pass], s++) {
      std::copy_n(stored.begin() + s * width, width, picture.begin() + r * width);
    }
  }
  return picture;
}

TEST(GifLzwTest, FastExpanderMatchesThePlainOne) {
  TempHome home;
  const std::string path = home.Path("random.gif").string();
  std::mt19937 gen(1234);
  std::vector<GifColor> map(256);
  for (int i = 0; i < 256; i++) map[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0, 0};
  for (int round = 0; round < 300; round++) {
    const int minimum = 2 + static_cast<int>(gen() % 7);
    const int width = 1 + static_cast<int>(gen() % 70);
    const int height = 1 + static_cast<int>(gen() % 40);
    const std::vector<int> codes = RandomCodes(gen, minimum, static_cast<int>(gen() % 3000));
    const int blockSize = 1 + static_cast<int>(gen() % 255);
    GifFile f;
    f.width = width;
    f.height = height;
    f.globalMap = map;
    f.minimumCodeSize = minimum;
    f.interlaced = gen() % 4 == 0;
    f.imageData = GifSubBlocks(PackGifCodes(codes, minimum), blockSize, gen() % 8 != 0);
    WriteBytes(path, f.Bytes());

    // The added semicolon stands for the file's trailer. Data without its closing zero count reads
    // it as a count of 59 and then runs out.
    PlainExpander plain(f.imageData + ";", minimum);
    std::vector<std::uint8_t> stored;
    try {
      for (int i = 0; i < width * height; i++) stored.push_back(static_cast<std::uint8_t>(plain.Next()));
    } catch (int) {
    }
    const DecodedPicture p = DecodePicture(LoadGif, path, DisplayModel::Palette8());
    SCOPED_TRACE("round " + std::to_string(round));
    if (plain.failed) {
      EXPECT_FALSE(p.ok);
      EXPECT_EQ(p.message, "Premature end of input file");
      continue;
    }
    ASSERT_TRUE(p.ok) << p.message;
    // Later warnings are not compared, as the loader reports one text.
    EXPECT_EQ(p.message, plain.warnings.empty() ? "" : WarningText(plain.warnings.front()));
    EXPECT_EQ(p.indices, f.interlaced ? Deinterlace(stored, width, height) : stored);
  }
}

}  // namespace

// BMP run-length expansion: see bmp_rle.h. The codes come in pairs: a count
// and a value (a run), or 0 and an escape: 0 end of line, 1 end of picture,
// 2 a delta of two more bytes, 3 and up that many literal pixels, padded to
// an even number of bytes.
#include "readers/bmp_rle.h"

namespace bmp_rle {

namespace {

class Expander {
 public:
  Expander(const std::uint8_t* data, std::size_t size, bool fourBit, std::uint32_t width, std::uint32_t height,
           std::uint8_t* const* rows)
      : m_data(data), m_size(size), m_fourBit(fourBit), m_width(width), m_height(height), m_rows(rows) {}

  Outcome Run() {
    while (m_position + 2 <= m_size) {
      const std::uint8_t count = m_data[m_position];
      const std::uint8_t value = m_data[m_position + 1];
      m_position += 2;
      if (count != 0) {
        if (!Fits(count)) return Outcome::kOutside;
        WriteRun(count, value);
        continue;
      }
      switch (value) {
        case 0:  // end of line
          m_x = 0;
          m_y += 1;
          break;
        case 1:  // end of picture
          return Outcome::kComplete;
        case 2: {
          if (m_position + 2 > m_size) return Ended();
          const std::uint32_t dx = m_data[m_position];
          const std::uint32_t dy = m_data[m_position + 1];
          m_position += 2;
          if (dx > m_width - m_x || m_y + std::uint64_t{dy} >= m_height) return Outcome::kOutside;
          m_x += dx;
          m_y += dy;
          break;
        }
        default: {
          const std::size_t bytes = m_fourBit ? (value + 1U) / 2U : value;
          const std::size_t padded = bytes + (bytes & 1U);
          if (m_position + padded > m_size) return Ended();
          if (!Fits(value)) return Outcome::kOutside;
          WriteLiteral(value);
          m_position += padded;
          break;
        }
      }
    }
    return Ended();
  }

 private:
  // The data ended without an end-of-picture code: complete when every
  // pixel had come.
  Outcome Ended() const {
    const bool filled = m_y >= m_height || (m_y + 1 == m_height && m_x == m_width);
    return filled ? Outcome::kComplete : Outcome::kTruncated;
  }

  bool Fits(std::uint32_t count) const { return m_y < m_height && count <= m_width - m_x; }

  void WriteRun(std::uint32_t count, std::uint8_t value) {
    std::uint8_t* out = m_rows[m_y] + m_x;
    for (std::uint32_t i = 0; i < count; ++i) {
      out[i] = m_fourBit ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value;
    }
    m_x += count;
  }

  void WriteLiteral(std::uint32_t count) {
    const std::uint8_t* in = m_data + m_position;
    std::uint8_t* out = m_rows[m_y] + m_x;
    for (std::uint32_t i = 0; i < count; ++i) {
      out[i] = m_fourBit ? static_cast<std::uint8_t>(i % 2 == 0 ? in[i / 2] >> 4 : in[i / 2] & 0x0F) : in[i];
    }
    m_x += count;
  }

  const std::uint8_t* m_data;
  std::size_t m_size;
  bool m_fourBit;
  std::uint32_t m_width;
  std::uint32_t m_height;
  std::uint8_t* const* m_rows;
  std::size_t m_position = 0;
  std::uint32_t m_x = 0;
  std::uint32_t m_y = 0;
};

}  // namespace

Outcome ExpandRle(const std::uint8_t* data, std::size_t size, bool fourBit, std::uint32_t width, std::uint32_t height,
                  std::uint8_t* const* rows) {
  return Expander(data, size, fourBit, width, height, rows).Run();
}

}  // namespace bmp_rle

// libFuzzer target for the Photo CD reader. The first byte chooses the
// screen (bits 0-2), palette mode (bit 3) and how the remaining bytes are
// used (bits 4-5):
//   0, 3  the whole image pack;
//   1     the 4Base section and what follows it, behind a valid header and
//         empty plain levels, so that small inputs reach the residual
//         tables and bit streams of both passes;
//   2     one residual pass over a small level: tables at sector 0, the bit
//         stream at sector 1 (sector 2 for three tables); the next two
//         bytes give the level's size and the first byte's bits 6-7 the
//         number of tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "doc/load_errors.h"
#include "readers/pcd_decoder.h"
#include "readers/pcd_stream.h"

namespace {

constexpr int kScreens[8][2] = {{200, 150},   {640, 480},   {1024, 768}, {1600, 1200},
                                {3200, 2400}, {1280, 1024}, {100, 100},  {7680, 4320}};
constexpr std::size_t k4BaseSection = 0xC0000;

void DecodeWhole(const std::uint8_t* data, std::size_t size, int screen, bool palette) {
  char message[kLoadMessageLength] = {};
  // An exact copy, so the sanitizer sees any read past the end.
  std::vector<BYTE> file(data, data + size);
  DecodePhotoCdData(file.empty() ? nullptr : file.data(), static_cast<DWORD>(file.size()), kScreens[screen][0],
                    kScreens[screen][1], palette, message);
}

void DecodeSpliced(const std::uint8_t* data, std::size_t size, int screen, bool palette) {
  if (size < 1) return;
  std::vector<std::uint8_t> file(k4BaseSection + size - 1, 0);
  std::memset(file.data(), 0xFF, 32);
  std::memcpy(file.data() + 2048, "PCD_IPI", 7);
  file[0xE02] = data[0];
  std::memcpy(file.data() + k4BaseSection, data + 1, size - 1);
  // Only the levels with residuals are of interest here.
  DecodeWhole(file.data(), file.size(), screen == 4 || screen == 7 ? 4 : 3, palette);
}

void RunOnePass(const std::uint8_t* data, std::size_t size, int tableCount) {
  if (size < 2) return;
  const int w = 4 * (1 + data[0] % 48);
  const int h = 4 * (1 + data[1] % 48);
  std::vector<BYTE> section(data + 2, data + size);
  std::vector<BYTE> planes(static_cast<std::size_t>(w) * h * 3, 128);
  auto stream = std::make_unique<PhotoCdStream>();
  char message[kLoadMessageLength] = {};
  stream->data = section.empty() ? nullptr : section.data();
  stream->size = static_cast<DWORD>(section.size());
  stream->messageBuffer = message;
  stream->width = w;
  stream->height = h;
  for (int i = 0; i < 3; ++i) stream->planes[i] = planes.data() + i * planes.size() / 3;
  ResidualPass(*stream, tableCount, 0, tableCount == 3 ? 2 : 1, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int screen = data[0] & 7;
  const bool palette = (data[0] & 8) != 0;
  switch ((data[0] >> 4) & 3) {
    case 1:
      DecodeSpliced(data + 1, size - 1, screen, palette);
      break;
    case 2:
      RunOnePass(data + 1, size - 1, 1 + (data[0] >> 6) % 3);
      break;
    default:
      DecodeWhole(data + 1, size - 1, screen, palette);
      break;
  }
  return 0;
}

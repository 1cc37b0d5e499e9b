// libFuzzer target for the Photo CD reader. The first byte chooses the
// screen (bits 0-2), palette mode (bit 3) and how the remaining bytes are
// used (bits 4-5):
//   0     the whole image pack;
//   1     the 4Base section and what follows it: the residual passes of
//         4Base (bit 0 clear) or of 4Base and then 16Base (bit 0 set);
//   3     the same bytes as a whole decode at 4Base or 16Base behind a valid
//         header (orientation from the next byte) and empty plain levels;
//   2     one residual pass over a small level: tables at sector 0, the bit
//         stream at sector 1 (sector 2 for three tables); the next two
//         bytes give the level's size and the first byte's bits 6-7 the
//         number of tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "document/load_errors.h"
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

// The two residual passes chained as the decoder chains them (4Base at
// 0xC0000, 16Base from the next sector boundary), over planes of their real
// sizes; the upsampling and conversion around them are left out so that each
// run stays fast (the unit tests cover them).
void RunBothPasses(const std::uint8_t* data, std::size_t size, bool sixteenBase) {
  static std::vector<BYTE> planes(std::size_t{3072} * 2048 * 3, 128);
  std::vector<BYTE> file(k4BaseSection + size, 0);
  if (size > 0) std::memcpy(file.data() + k4BaseSection, data, size);
  auto stream = std::make_unique<PhotoCdStream>();
  char message[kLoadMessageLength] = {};
  stream->data = file.data();
  stream->size = static_cast<DWORD>(file.size());
  stream->position = k4BaseSection;
  stream->bufferOffset = k4BaseSection;
  stream->messageBuffer = message;
  stream->width = sixteenBase ? 3072 : 1536;
  stream->height = sixteenBase ? 2048 : 1024;
  const std::size_t planeSize = static_cast<std::size_t>(stream->width) * stream->height;
  for (int i = 0; i < 3; ++i) stream->planes[i] = planes.data() + i * planeSize;
  const int f = sixteenBase ? 2 : 1;
  ResidualPass(*stream, 1, 4, 5, f);
  if (!sixteenBase) return;
  const std::uint64_t boundary = (std::uint64_t{stream->position} + kPcdSector - 1) / kPcdSector * kPcdSector;
  if (SeekPcd(*stream, boundary)) ResidualPass(*stream, 3, 12, 14, 1);
}

void DecodeSpliced(const std::uint8_t* data, std::size_t size, bool sixteenBase, bool palette) {
  if (size < 1) return;
  std::vector<std::uint8_t> file(k4BaseSection + size - 1, 0);
  std::memset(file.data(), 0xFF, 32);
  std::memcpy(file.data() + 2048, "PCD_IPI", 7);
  file[0xE02] = data[0];
  std::memcpy(file.data() + k4BaseSection, data + 1, size - 1);
  DecodeWhole(file.data(), file.size(), sixteenBase ? 4 : 3, palette);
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
      RunBothPasses(data + 1, size - 1, (screen & 1) != 0);
      break;
    case 2:
      RunOnePass(data + 1, size - 1, 1 + (data[0] >> 6) % 3);
      break;
    case 3:
      DecodeSpliced(data + 1, size - 1, (screen & 1) != 0, palette);
      break;
    default:
      DecodeWhole(data + 1, size - 1, screen, palette);
      break;
  }
  return 0;
}

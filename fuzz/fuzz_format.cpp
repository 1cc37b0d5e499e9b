// libFuzzer target of a format with no target of its own: any byte string
// through the core of the row MIRAVEL_FUZZ_FORMAT names (fuzz/CMakeLists.txt
// builds one a row).
#include "fuzz/decode_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const PictureFormat* const format = FindPictureFormat(ReaderChoice::MIRAVEL_FUZZ_FORMAT);
  fuzzing::DecodeBytes(*format, data, size);
  return 0;
}

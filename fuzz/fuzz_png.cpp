// libFuzzer target: any byte string through the PNG core.
#include "fuzz/core_bytes.h"
#include "readers/png_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::DecodeBytes(DecodePng, data, size);
  return 0;
}

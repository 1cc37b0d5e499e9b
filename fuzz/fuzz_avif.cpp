// libFuzzer target: any byte string through the AVIF core.
#include "fuzz/core_bytes.h"
#include "readers/avif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::DecodeBytes(DecodeAvif, data, size);
  return 0;
}

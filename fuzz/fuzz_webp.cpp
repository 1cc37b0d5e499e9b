// libFuzzer target: any byte string through the WebP core.
#include "fuzz/core_bytes.h"
#include "readers/webp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::DecodeBytes(DecodeWebp, data, size);
  return 0;
}

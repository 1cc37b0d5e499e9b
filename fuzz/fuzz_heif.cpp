// libFuzzer target: any byte string through the HEIF core.
#include "fuzz/core_bytes.h"
#include "readers/heif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::DecodeBytes(DecodeHeif, data, size);
  return 0;
}

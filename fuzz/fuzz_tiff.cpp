// libFuzzer target: any byte string through the TIFF core.
#include "fuzz/core_bytes.h"
#include "readers/tiff_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::DecodeBytes(DecodeTiff, data, size);
  return 0;
}

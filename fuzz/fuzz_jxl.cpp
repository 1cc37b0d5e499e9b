// libFuzzer target: any byte string through the JPEG XL core.
#include "fuzz/core_bytes.h"
#include "readers/jxl_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::DecodeBytes(DecodeJxl, data, size);
  return 0;
}

// libFuzzer target: any byte string through the BMP loader.
#include "fuzz/load_bytes.h"
#include "readers/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::LoadBytes(LoadBmp, ".bmp", data, size);
  return 0;
}

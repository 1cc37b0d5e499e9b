// libFuzzer target: any byte string through the GIF loader.
#include "fuzz/load_bytes.h"
#include "readers/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::LoadBytes(LoadGif, ".gif", data, size);
  return 0;
}

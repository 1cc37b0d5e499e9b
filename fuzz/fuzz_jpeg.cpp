// libFuzzer target: any byte string through the JPEG loader.
#include "document/load_jpeg.h"
#include "fuzz/load_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::LoadBytes(LoadJpeg, ".jpg", data, size);
  return 0;
}

// libFuzzer target: any byte string through the JPEG loader.
#include "fuzz/load_bytes.h"
#include "readers/jpeg_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::LoadBytes(LoadJpeg, ".jpg", data, size);
  return 0;
}

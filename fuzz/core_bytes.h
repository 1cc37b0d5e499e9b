// The body shared by the fuzz targets of readers' cores over bytes: the byte
// string through the core into a sink in memory, asking for indices (as a
// palette display does) and for red, green, blue, with a small storage limit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "readers/picture_sink.h"
#include "tests/support/memory_sink.h"

namespace fuzzing {

using PictureCore = bool (*)(PictureBytes, PictureSink&);

inline void DecodeBytes(PictureCore core, const std::uint8_t* data, std::size_t size) {
  for (const bool indices : {true, false}) {
    testing_support::MemorySink sink(indices, std::int64_t{1} << 22);
    core(PictureBytes(data, size), sink);
  }
}

}  // namespace fuzzing

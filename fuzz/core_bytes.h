// The body shared by the fuzz targets of reader cores over bytes: the byte
// string through the core into a sink in memory that takes true colour, then
// into one that asks for indices as a palette display does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "readers/picture_sink.h"
#include "tests/support/memory_sink.h"

namespace fuzzing {

using PictureCore = bool (*)(PictureBytes bytes, PictureSink& sink);

inline void DecodeBytes(PictureCore core, const std::uint8_t* data, std::size_t size) {
  // Small pictures only: a header may claim gigabytes, which the core would
  // honour up to the limit; keep each run fast.
  constexpr std::int64_t kByteLimit = std::int64_t{1} << 22;
  for (bool indices : {false, true}) {
    testing_support::MemorySink sink(indices, kByteLimit);
    core(PictureBytes(data, size), sink);
  }
}

}  // namespace fuzzing

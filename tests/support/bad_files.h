// A table of files a reader's core must refuse, run in one place by the
// reader tests.
#pragma once

#include <cstdint>
#include <vector>

#include "readers/picture_sink.h"

namespace testing_support {

// A file a core must refuse: nothing reaches the sink but the failure,
// whose text holds `error`.
struct BadFile {
  const char* what;
  std::vector<std::uint8_t> bytes;
  std::int64_t byteLimit;  // the sink's
  const char* error;
};
void ExpectEachFails(bool (*core)(PictureBytes, PictureSink&), const std::vector<BadFile>& files);

}  // namespace testing_support

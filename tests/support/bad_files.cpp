// Running a table of bad files through a core.
#include "tests/support/bad_files.h"

#include <gtest/gtest.h>

#include "tests/support/memory_sink.h"

namespace testing_support {

void ExpectEachFails(bool (*core)(PictureBytes, PictureSink&), const std::vector<BadFile>& files) {
  for (const BadFile& file : files) {
    SCOPED_TRACE(file.what);
    MemorySink sink(false, file.byteLimit);
    EXPECT_FALSE(core(file.bytes, sink));
    EXPECT_FALSE(sink.error.empty());
    EXPECT_NE(sink.error.find(file.error), std::string::npos) << sink.error;
    EXPECT_EQ(sink.rows, 0);
  }
}

}  // namespace testing_support

// The bomb rule every newer reader shares: where it refuses, where it never
// does, and its texts.
#include "readers/declared_size.h"

#include <gtest/gtest.h>

#include "document/picture_output.h"
#include "readers/row_loader.h"
#include "tests/support/memory_sink.h"

namespace {

TEST(DeclaredSize, RefusesOnlyLargePicturesTheBytesCouldNotCode) {
  // The first two rows sit on either side of the edge: 1024 x 1024 still fits from 10 bytes, while
  // one more column brings the byte count into play, where 500 of 500 passes and 499 doesn't.
  constexpr std::uint32_t kSmallSide = 1024;  // kSmallPicturePixels, square
  // Stops the build if the limit moves, since the table's rows would no longer lie at its edge.
  static_assert(std::uint64_t{kSmallSide} * kSmallSide == kSmallPicturePixels);
  struct Case {
    const char* what;
    std::uint32_t width, height;
    std::size_t fileBytes;
    std::uint64_t leastFileBytes;
    const char* error;  // empty: fits
  } cases[] = {
      {"small, from far too few bytes", kSmallSide, kSmallSide, 10, 1 << 20, ""},
      {"large, from just enough bytes", kSmallSide + 1, kSmallSide, 500, 500, ""},
      {"large, a byte short", kSmallSide + 1, kSmallSide, 499, 500,
       "Not enough memory for a picture of 1025x1024 pixels"},
      {"no width", 0, 10, 100, 0, kEmptyPictureText},
      {"no height", 10, 0, 100, 0, kEmptyPictureText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::MemorySink sink;
    // An empty text stands for a picture that fits, so the result and the message are checked
    // against the same field.
    EXPECT_EQ(DeclaredSizeFits(sink, c.width, c.height, c.fileBytes, c.leastFileBytes), *c.error == '\0');
    EXPECT_EQ(sink.error, c.error);
  }
}

}  // namespace

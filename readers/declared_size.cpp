// The declared-size checks shared by the readers of compressed formats.
#include "readers/declared_size.h"

#include <algorithm>

#include "document/load_errors.h"
#include "document/picture_output.h"
#include "readers/row_loader.h"

// Refuses pictures by their declared size, telling the sink why and returning false so that a
// caller can pass the result straight on.
bool FailForStorage(PictureSink& sink, std::uint64_t width, std::uint64_t height) {
  constexpr std::uint64_t kMost = 0x7FFFFFFF;  // the text counts in 32 bits
  char text[kLoadMessageLength];
  // Capped before the cast, since 0x80000000 would turn negative in a 32-bit LONG.
  PictureMemoryText(text, sizeof text, static_cast<LONG>(std::min(width, kMost)),
                    static_cast<LONG>(std::min(height, kMost)));
  sink.Fail(text);
  return false;
}

bool DeclaredSizeFits(PictureSink& sink, std::uint32_t width, std::uint32_t height, std::size_t fileBytes,
                      std::uint64_t leastFileBytes) {
  if (width == 0 || height == 0) {
    sink.Fail(kEmptyPictureText);
    return false;
  }
  // Small pictures pass however short the file is; larger ones need at least leastFileBytes, and
  // an exact match passes.
  if (PixelCount(width, height) > kSmallPicturePixels && leastFileBytes > fileBytes)
    return FailForStorage(sink, width, height);
  return true;
}

// The JPEG and RGB fixtures of the load fault tests, apart because the JPEG
// writer's header and the row reader harness name their results alike.
#include <string>
#include <vector>

#include "tests/support/jpeg_writer.h"

namespace load_faults {

std::vector<std::uint8_t> PhotoRgb(int width, int height) {
  return testing_support::PhotoLikePicture(width, height).pixels;
}

std::string PhotoJpeg(int width, int height) {
  return testing_support::EncodeJpeg(testing_support::PhotoLikePicture(width, height));
}

}  // namespace load_faults

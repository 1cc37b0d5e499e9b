#include "tests/support/exif_writer.h"

namespace testing_support {

std::string ExifOrientationBlock(int orientation, bool bigEndian) {
  // A TIFF header and one image directory of one entry: Orientation (0x0112),
  // SHORT, one value.
  std::string block;
  auto put16 = [&](unsigned v) {
    const char a = static_cast<char>(v & 0xFF), b = static_cast<char>((v >> 8) & 0xFF);
    block += bigEndian ? std::string{b, a} : std::string{a, b};
  };
  auto put32 = [&](unsigned v) {
    if (bigEndian) {
      put16(v >> 16);
      put16(v & 0xFFFF);
    } else {
      put16(v & 0xFFFF);
      put16(v >> 16);
    }
  };
  block += bigEndian ? "MM" : "II";
  put16(42);
  put32(8);  // the directory's offset
  put16(1);  // entries
  put16(0x0112);
  put16(3);  // SHORT
  put32(1);
  put16(static_cast<unsigned>(orientation));
  put16(0);  // the value field's rest
  put32(0);  // no next directory
  return block;
}

std::string WithExifOrientation(const std::string& jpeg, int orientation, bool bigEndian) {
  const std::string body = std::string("Exif\0\0", 6) + ExifOrientationBlock(orientation, bigEndian);
  const std::size_t length = body.size() + 2;
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  segment += body;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

}  // namespace testing_support

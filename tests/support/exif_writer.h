// EXIF blocks naming an orientation, as cameras write them, and a JPEG file
// that carries one.
#pragma once

#include <string>

namespace testing_support {

// The JPEG with an APP1 segment after its start that holds EXIF data naming
// `orientation` (1 to 8; any other value is written as it is), in Intel or
// Motorola byte order.
std::string WithExifOrientation(const std::string& jpeg, int orientation, bool bigEndian = false);
// The EXIF block alone (the TIFF structure, without the "Exif" prefix), as a
// PNG or WebP chunk holds it.
std::string ExifOrientationBlock(int orientation, bool bigEndian = false);

}  // namespace testing_support

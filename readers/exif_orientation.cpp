// libexif parses the block; only the first image's Orientation tag is taken
// (the second image directory describes the thumbnail).
#include "readers/exif_orientation.h"

#include <libexif/exif-data.h>

#include <cstring>
#include <memory>
#include <vector>

#include "readers/orientation.h"

namespace {

constexpr std::uint8_t kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
// A TIFF structure beyond this is no camera's: not worth the parse.
constexpr std::size_t kMaxExifBytes = std::size_t{4} << 20;

struct ExifDataFree {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

int OrientationOf(ExifData* exif) {
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->data == nullptr ||
      entry->size < 2)
    return kOrientationAsStored;
  return ValidOrientation(exif_get_short(entry->data, exif_data_get_byte_order(exif)));
}

}  // namespace

int ExifOrientation(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < 8 || size > kMaxExifBytes) return kOrientationAsStored;
  // libexif takes a block that starts with the prefix (or a whole JPEG file).
  std::vector<std::uint8_t> prefixed;
  if (std::memcmp(data, kExifPrefix, sizeof kExifPrefix) != 0) {
    prefixed.reserve(size + sizeof kExifPrefix);
    prefixed.assign(kExifPrefix, kExifPrefix + sizeof kExifPrefix);
    prefixed.insert(prefixed.end(), data, data + size);
    data = prefixed.data();
    size = prefixed.size();
  }
  const std::unique_ptr<ExifData, ExifDataFree> exif(exif_data_new());
  if (!exif) return kOrientationAsStored;
  // Read as the file has it: no tags added or corrected, the maker's notes
  // left alone.
  exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_option(exif.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
  exif_data_load_data(exif.get(), data, static_cast<unsigned int>(size));
  return OrientationOf(exif.get());
}

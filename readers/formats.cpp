// The rows of the formats list and what is derived from them.
#include "readers/formats.h"

#include <algorithm>
#include <cstring>

#include "document/display_sink.h"
#include "platform/kernel/kernel.h"
#include "readers/avif_reader.h"
#include "readers/bmp_reader.h"
#include "readers/gif_reader.h"
#include "readers/heif_reader.h"
#include "readers/jpeg_reader.h"
#include "readers/jxl_reader.h"
#include "readers/loaders.h"
#include "readers/png_reader.h"
#include "readers/webp_reader.h"
#include "readers/tiff_reader.h"

namespace {

// Expands the list macro into one constant table and answers each question about formats by
// walking it. A path becomes a ReaderChoice in ChooseReader, and LoadPicture turns that id back
// into a row and runs its loader or core. The dialog and MIME functions flatten the same rows into
// strings. Nothing here changes after start, but row order matters: it settles which format wins a
// name and how entries are listed.
constexpr PictureFormat kFormats[] = {
#define MIRAVEL_FORMAT_ROW(id, fuzz, names, mime, filterName, filterPatterns, core, loader) \
  {ReaderChoice::id, fuzz, names, mime, filterName, filterPatterns, core, loader},
    MIRAVEL_PICTURE_FORMATS(MIRAVEL_FORMAT_ROW)
#undef MIRAVEL_FORMAT_ROW
};

// The formats the Open dialog always listed, and their part of the
// template's extensions as it always read.
constexpr std::size_t kFirstFormats = 4;
// Written out because its order is not the rows' (GIF comes first there). It has no leading "*",
// while each pattern added later brings its own ";*".
constexpr char kFirstFormatsExtensions[] = ".jpg;*.gif;*.pcd;*.bmp";

std::string Lower(const std::string& text) {
  std::string lower = text;
  CharLower(lower);
  return lower;
}

}  // namespace

std::span<const PictureFormat> PictureFormats() { return kFormats; }

const PictureFormat* FindPictureFormat(ReaderChoice id) {
  for (const PictureFormat& format : kFormats) {
    if (format.id == id) return &format;
  }
  return nullptr;
}

std::vector<std::string> SplitFormatList(const char* list) {
  std::vector<std::string> items;
  for (const char* p = list; *p != '\0';) {
    // A run of no length is dropped, so doubled blanks yield no empty item; an empty pattern would
    // be found in every path.
    const std::size_t length = std::strcspn(p, " ");
    if (length != 0) items.emplace_back(p, length);
    p += length;
    if (*p == ' ') ++p;
  }
  return items;
}

ReaderChoice ChooseReader(const std::string& path) {
  // Only a copy is lower-cased: the file is opened by its real name.
  const std::string lower = Lower(path);
  // A first pattern anywhere in the path beats every secondary one: "scan.jpeg.png" holds ".png",
  // the PNG row's first, so it goes to Png before ".jpeg" is tried.
  for (const PictureFormat& format : kFormats) {
    const std::vector<std::string> names = SplitFormatList(format.namePatterns);
    if (!names.empty() && lower.find(names.front()) != std::string::npos) return format.id;
  }
  for (const PictureFormat& format : kFormats) {
    const std::vector<std::string> names = SplitFormatList(format.namePatterns);
    for (std::size_t i = 1; i < names.size(); ++i) {
      if (lower.find(names[i]) != std::string::npos) return format.id;
    }
  }
  return ReaderChoice::None;
}

BOOL LoadPicture(ReaderChoice id, const char* path, LoadContext* context, HDC dc) {
  const PictureFormat* format = FindPictureFormat(id);
  if (format == nullptr) return FALSE;
  if (format->loader != nullptr) return format->loader(path, context, dc);
  return LoadWithCore(path, context, dc, format->core);
}

std::string ImageFilesExtensions() {
  std::string field = kFirstFormatsExtensions;
  for (std::size_t row = 0; row < std::size(kFormats); ++row) {
    const std::vector<std::string> names = SplitFormatList(kFormats[row].namePatterns);
    // The first four rows skip their first pattern, which the constant already holds, so the field
    // goes on ";*.jpeg;*.jpe;*.jfif;*.png".
    for (std::size_t i = row < kFirstFormats ? 1 : 0; i < names.size(); ++i) field += ";*" + names[i];
  }
  return field;
}

std::vector<FilterEntry> ImageFilterEntries(const std::string& allFiles) {
  std::vector<FilterEntry> entries;
  for (std::size_t row = 0; row < kFirstFormats; ++row)
    entries.push_back({kFormats[row].filterName, kFormats[row].filterPatterns});
  // Sorted while only the first four rows are in; any later and "All Files" and the newer formats
  // would be mixed among them.
  std::sort(entries.begin(), entries.end(), [](const FilterEntry& a, const FilterEntry& b) { return a.name < b.name; });
  entries.push_back({allFiles, "*.*"});
  for (std::size_t row = kFirstFormats; row < std::size(kFormats); ++row)
    entries.push_back({kFormats[row].filterName, kFormats[row].filterPatterns});
  return entries;
}

std::vector<std::string> MimeTypesForExtension(const std::string& extension) {
  const std::string lower = Lower(extension);
  for (const PictureFormat& format : kFormats) {
    for (const std::string& name : SplitFormatList(format.namePatterns)) {
      // The whole name must match here, dot included, unlike the substring search of ChooseReader:
      // ".JPE" finds image/jpeg, "jpg" finds nothing.
      if (name == lower) return SplitFormatList(format.mimeTypes);
    }
  }
  return {};
}

std::string MimeTypeForExtension(const std::string& extension) {
  const std::vector<std::string> types = MimeTypesForExtension(extension);
  return types.empty() ? std::string() : types.front();
}

std::vector<std::string> PictureMimeTypes() {
  std::vector<std::string> types;
  for (const PictureFormat& format : kFormats) {
    // The split list is a temporary that lives as long as the loop, so its strings can be moved
    // out.
    for (std::string& type : SplitFormatList(format.mimeTypes)) {
      if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(std::move(type));
    }
  }
  return types;
}

// The formats Miravel reads: one row each. The dispatch by name, the reader
// call, the Open and slide-show filters, the shell's MIME types, the desktop
// entry, the AppStream file and the fuzz targets all come from this list.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "readers/picture_sink.h"

struct LoadContext;

// One row a format, in this order:
//   id        its ReaderChoice;
//   fuzz      its fuzz target: fuzz/fuzz_NAME.cpp if there is one, otherwise
//             the generic target over the core;
//   names     name patterns, blanks between them, matched as substrings of the
//             lower-cased path: first every row's first pattern, rows in
//             order, then the rows' other patterns, rows in order (so the
//             first four rows keep the dispatch they always had);
//   mime      MIME types, blanks between them, the main one first;
//   filter    the Open dialog's entry, its text and its patterns;
//   core      bool DecodeX(PictureBytes, PictureSink&);
//   loader    BOOL LoadX(path, context, dc), or nullptr for the generic one
//             (map the file, run the core with the display's sink).
// The first four rows are the formats the Open dialog always listed; a new
// format comes after them. Keep one row a line: scripts/formats reads them
// for the build (the packaging files, the fuzz targets).
// clang-format off
#define MIRAVEL_PICTURE_FORMATS(X)                                                                                                       \
  X(Gif,  "gif",  ".gif",                  "image/gif",             "GIF Files (*.gif)",          "*.gif",         DecodeGif,  LoadGif)  \
  X(Jpeg, "jpeg", ".jpg .jpeg .jpe .jfif", "image/jpeg",            "JPEG Files (*.jpg)",         "*.jpg",         DecodeJpeg, LoadJpeg) \
  X(Pcd,  "pcd",  ".pcd",                  "image/x-photo-cd",      "PCD Files (*.pcd)",          "*.pcd",         DecodePcd,  LoadPcd)  \
  X(Bmp,  "bmp",  ".bmp",                  "image/bmp",             "BMP Files (*.bmp)",          "*.bmp",         DecodeBmp,  LoadBmp)  \
  X(Png,  "png",  ".png",                  "image/png",             "PNG Files (*.png)",          "*.png",         DecodePng,  nullptr)  \
  X(Webp, "webp", ".webp",                 "image/webp",            "WebP Files (*.webp)",        "*.webp",        DecodeWebp, nullptr)  \
  X(Tiff, "tiff", ".tif .tiff",            "image/tiff",            "TIFF Files (*.tif;*.tiff)",  "*.tif;*.tiff",  DecodeTiff, nullptr)  \
  X(Avif, "avif", ".avif",                 "image/avif",            "AVIF Files (*.avif)",        "*.avif",        DecodeAvif, nullptr)  \
  X(Heif, "heif", ".heic .heif",           "image/heic image/heif", "HEIF Files (*.heic;*.heif)", "*.heic;*.heif", DecodeHeif, nullptr)  \
  X(Jxl,  "jxl",  ".jxl",                  "image/jxl",             "JPEG XL Files (*.jxl)",      "*.jxl",         DecodeJxl,  nullptr)
// clang-format on

enum class ReaderChoice {
#define MIRAVEL_FORMAT_ID(id, fuzz, names, mime, filterName, filterPatterns, core, loader) id,
  MIRAVEL_PICTURE_FORMATS(MIRAVEL_FORMAT_ID)
#undef MIRAVEL_FORMAT_ID
      None,
};

using PictureCore = bool (*)(PictureBytes bytes, PictureSink& sink);
using PictureLoader = BOOL (*)(const char* path, LoadContext* context, HDC dc);

struct PictureFormat {
  ReaderChoice id;
  const char* fuzzName;
  const char* namePatterns;
  const char* mimeTypes;
  const char* filterName;
  const char* filterPatterns;
  PictureCore core;
  PictureLoader loader;
};

// The rows, in the list's order.
std::span<const PictureFormat> PictureFormats();
// The row of `id`; null for None.
const PictureFormat* FindPictureFormat(ReaderChoice id);
// "a b" -> {"a", "b"}.
std::vector<std::string> SplitFormatList(const char* list);

// By the rows' name patterns (see above), directories included. The path
// itself keeps its case.
ReaderChoice ChooseReader(const std::string& path);
// Runs the reader of `id` (its loader, or the generic one with its core).
// TRUE when decoded (also when stopped by m_bAbort), FALSE with the text in
// the load message buffer.
BOOL LoadPicture(ReaderChoice id, const char* path, LoadContext* context, HDC dc);

// The document template's filter-extension field: the four first formats'
// ".jpg;*.gif;*.pcd;*.bmp", then every other name pattern of the rows.
std::string ImageFilesExtensions();

struct FilterEntry {
  std::string name;
  std::string patterns;
};
// The Open and slide-show dialogs' entries after the template's: the first
// four rows' entries by their text (BMP, GIF, JPEG, PCD), "All Files"
// (allFiles, "*.*"), then the other rows' entries in the list's order.
std::vector<FilterEntry> ImageFilterEntries(const std::string& allFiles);

// The MIME types of the row an extension (".jpg", ".PNG") names, main first;
// empty for none.
std::vector<std::string> MimeTypesForExtension(const std::string& extension);
std::string MimeTypeForExtension(const std::string& extension);
// Every row's MIME types, rows in order, each once.
std::vector<std::string> PictureMimeTypes();

// LoadPcd and its core: decodes a Photo CD image pack at the screen's size
// and hands the finished picture to the sink, as indices with the picture's
// own colour map on a 256-colour display, as RGB rows otherwise.
#include <cstring>
#include <memory>
#include <vector>

#include "document/display_sink.h"
#include "document/load_errors.h"
#include "document/picture_output.h"
#include "platform/kernel/kernel.h"
#include "readers/loaders.h"
#include "readers/pcd_decoder.h"

namespace {

// Index rows as RGB, for a sink that asked for them in spite of the map.
void GiveExpandedRows(const PhotoCdImage& image, PictureSink& sink) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * 3);
  const BYTE* source = image.pixels;
  for (int y = 0; y < image.height; ++y, source += image.width) {
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < 3; ++c) row[3 * static_cast<std::size_t>(x) + c] = image.colorMap[c][source[x]];
    }
    sink.Row(row.data());
  }
}

}  // namespace

bool DecodePcd(PictureBytes bytes, PictureSink& sink) {
  if (bytes.size() > 0xFFFFFFFFU) {
    sink.Fail(kFileTooLargeText);
    return false;
  }
  const DecodeOptions options = sink.Options();
  // Only the colour count decides, not the palette capability.
  const bool paletteMode = options.displayColors == 256;
  char text[kLoadMessageLength] = {};
  std::unique_ptr<PhotoCdImage> image =
      DecodePhotoCdData(bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size()), options.screenWidth,
                        options.screenHeight, paletteMode, text);
  if (!image) {
    sink.Fail(text);
    return false;
  }
  PictureHeader header;
  header.width = static_cast<std::uint32_t>(image->width);
  header.height = static_cast<std::uint32_t>(image->height);
  header.colorMap = paletteMode ? image->colorMap : nullptr;
  header.colorCount = paletteMode ? image->colorCount : 0;
  header.reduced = paletteMode;
  // The decoded picture stays in memory while its storage is made.
  header.readerBytes = std::int64_t{image->width} * image->height * 3;
  if (!sink.Begin(header)) {
    sink.Fail(kPcdNoMemory);
    return false;
  }
  // The picture is already decoded, so a stop saves nothing: all rows go.
  const std::size_t rowBytes = static_cast<std::size_t>(image->width) * (paletteMode ? 1 : 3);
  if (paletteMode && !sink.WantsIndices()) {
    GiveExpandedRows(*image, sink);
  } else {
    for (int row = 0; row < image->height; ++row) sink.Row(image->pixels + row * rowBytes);
  }
  // A fault the decoder went on past (corrupt residual codes) left its text.
  if (text[0] != '\0') sink.Warn(text);
  return true;
}

BOOL LoadPcd(const char* path, LoadContext* context, HDC dc) {
  MappedFile file;
  if (!MapPictureFile(path, file)) return FALSE;
  DisplaySink sink(context, dc, &file);
  if (!DecodePcd(PictureBytes(file.Data(), file.Size()), sink)) return FALSE;
  return sink.Finish();
}

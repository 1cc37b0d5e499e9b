// LoadPcd: decodes a Photo CD image pack at the screen's size and moves the
// finished picture into the document's LoadedImage, as 8-bit rows with the
// picture's own colour map on a 256-colour display, through a BitmapSink
// into a device bitmap otherwise.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "document/bitmap_sink.h"
#include "document/load_context.h"
#include "document/load_errors.h"
#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "platform/kernel/kernel.h"
#include "readers/loaders.h"
#include "readers/pcd_decoder.h"

namespace {

void CopyIndexRows(const PhotoCdImage& image, LoadedImage* picture, LONG stride, LONG pad, LoadContext* context) {
  const BYTE* source = image.pixels;
  // Bottom-up DIB: the top row is the buffer's last.
  BYTE* out = picture->m_pBits + static_cast<std::size_t>(image.height - 1) * stride;
  for (int row = 0; row < image.height; ++row) {
    std::memcpy(out, source, image.width);
    std::memset(out + image.width, 0, pad);
    source += image.width;
    out -= stride;
    CountRowDone(context);
  }
}

}  // namespace

BOOL LoadPcd(const char* path, LoadContext* context, HDC dc) {
  // Only the colour count decides, not the palette capability.
  const bool paletteMode = GetDeviceColorCount(dc) == 256;
  std::unique_ptr<PhotoCdImage> image = DecodePhotoCd(path, GetSystemMetrics(SM_CXSCREEN),
                                                      GetSystemMetrics(SM_CYSCREEN), paletteMode, LoadMessageBuffer());
  if (!image) return FALSE;

  CreateImagePalette(dc, context, image->colorCount, image->colorMap);
  std::optional<BitmapSink> sink;
  // The decoded picture stays in memory while its storage is made.
  const std::int64_t decodedBytes = std::int64_t{image->width} * image->height * 3;
  const PictureShape shape{image->width, image->height, !paletteMode, image->colorCount, image->colorMap, decodedBytes};
  if (!CreatePictureStorage(dc, context, shape, &sink)) {
    std::snprintf(LoadMessageBuffer(), kLoadMessageLength, "%s", kPcdNoMemory);
    return FALSE;
  }

  // The picture is already decoded, so m_bAbort is not consulted.
  LONG stride = 0;
  LONG pad = 0;
  ComputeRowStride(image->width, stride, pad, !paletteMode);
  if (paletteMode) {
    CopyIndexRows(*image, context->m_pImage, stride, pad, context);
  } else {
    const std::size_t rowBytes = static_cast<std::size_t>(image->width) * 3;
    for (int row = 0; row < image->height; ++row) {
      sink->WriteRow(image->pixels + row * rowBytes, image->width, pad, context->m_nRowsDone);
    }
  }
  return TRUE;
}

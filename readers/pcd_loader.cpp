// LoadPcd: decodes a Photo CD image pack at the screen's size and moves the
// finished picture into the document's LoadedImage, as 8-bit rows with the
// picture's own colour map on a 256-colour display, through a BitmapSink
// into a device bitmap otherwise.
#include <cstring>
#include <memory>

#include "document/bitmap_sink.h"
#include "document/load_context.h"
#include "document/load_errors.h"
#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "platform/kernel/kernel.h"
#include "readers/loaders.h"
#include "readers/pcd_decoder.h"

namespace {

// The picture has no pixels yet, so its Release would not free the header:
// that is done here.
BOOL FailWithoutPixels(LoadedImage* picture) {
  if (picture->m_pBitmapInfo != nullptr) HeapFree(GetProcessHeap(), 0, picture->m_pBitmapInfo);
  picture->m_pBitmapInfo = nullptr;
  std::strcpy(LoadMessageBuffer(), kPcdNoMemory);
  return FALSE;
}

void CopyIndexRows(const PhotoCdImage& image, LoadedImage* picture, LONG stride, LONG pad, LoadContext* context) {
  const BYTE* source = image.pixels;
  // Bottom-up DIB: the top row is the buffer's last.
  BYTE* out = picture->m_pBits + static_cast<std::size_t>(image.height - 1) * stride;
  for (int row = 0; row < image.height; ++row) {
    std::memcpy(out, source, image.width);
    std::memset(out + image.width, 0, pad);
    source += image.width;
    out -= stride;
    context->m_nRowsDone = context->m_nRowsDone + 1;
  }
}

}  // namespace

BOOL LoadPcd(const char* path, LoadContext* context, HDC dc) {
  // Only the colour count decides, not the palette capability.
  const bool paletteMode = GetDeviceColorCount(dc) == 256;
  std::unique_ptr<PhotoCdImage> image = DecodePhotoCd(path, GetSystemMetrics(SM_CXSCREEN),
                                                      GetSystemMetrics(SM_CYSCREEN), paletteMode, LoadMessageBuffer());
  if (!image) return FALSE;

  LoadedImage* picture = context->m_pImage;
  CreateImagePalette(dc, context, image->colorCount, image->colorMap);
  picture->m_nWidth = image->width;
  picture->m_nHeight = image->height;
  SetEvent(context->m_hSizeEvent);  // the view's wait for the size ends
  LONG stride = 0;
  LONG pad = 0;
  ComputeRowStride(image->width, stride, pad, !paletteMode);
  picture->m_pBitmapInfo =
      CreateDibHeader(image->height, image->width, !paletteMode, image->colorCount, image->colorMap);
  if (picture->m_pBitmapInfo == nullptr) return FailWithoutPixels(picture);

  std::unique_ptr<BitmapSink> sink;
  if (paletteMode) {
    picture->m_pBits =
        static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, static_cast<std::size_t>(image->height) * stride));
    if (picture->m_pBits == nullptr) return FailWithoutPixels(picture);
  } else {
    picture->m_hBitmap = CreateCompatibleBitmap(dc, image->width, image->height);
    if (picture->m_hBitmap == nullptr) return FailWithoutPixels(picture);
    sink = std::make_unique<BitmapSink>(dc, picture->m_hBitmap, stride, image->height, picture->m_pBitmapInfo,
                                        &context->m_bitmapLock);
  }
  picture->m_bHasPixels = TRUE;

  // The picture is already decoded, so m_bAbort is not consulted.
  if (paletteMode) {
    CopyIndexRows(*image, picture, stride, pad, context);
  } else {
    const std::size_t rowBytes = static_cast<std::size_t>(image->width) * 3;
    for (int row = 0; row < image->height; ++row) {
      sink->WriteRow(image->pixels + row * rowBytes, image->width, pad, context->m_nRowsDone);
    }
  }
  sink.reset();
  return TRUE;
}

// The turned storage is made beside the old one and counted against the
// budget while both exist; rows move a strip at a time on a few threads.
#include "document/picture_turn.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "document/storage_budget.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/parallel_rows.h"
#include "readers/orientation.h"

namespace {

// Stored rows turned a strip at a time: each strip's pixels land close
// together in every shown row.
constexpr int kStripRows = 32;

// Rows in the order they are shown: `top` is the first shown row, and a negative stride walks a
// bottom-up DIB from its last stored row back.
struct Rows {
  const BYTE* top;
  std::ptrdiff_t stride;
};

// Width and height are those of the source. Each source pixel has its own place in `to`, so strips
// can be written by several threads without a lock.
void TurnRows(Rows from, LONG width, LONG height, int pixelBytes, int orientation, PixelRows to) {
  // Half the hardware threads, from 1 to 8: 16 give 8 and 6 give 3. hardware_concurrency may
  // return 0 when it does not know, which the clamp turns into 1.
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u));
  // Rounded up so that a short last strip is counted: 100 rows make 4 strips, the last with 100 -
  // 96 = 4 rows.
  const int strips = (height + kStripRows - 1) / kStripRows;
  ParallelRows(strips, threads, [&](int first, int last) {
    for (int strip = first; strip < last; ++strip) {
      const LONG row = strip * kStripRows;
      const LONG count = std::min<LONG>(kStripRows, height - row);
      // The pointer is already at the strip's first row, but the whole picture's size and the row
      // number go along too, because a strip's place in the turned picture depends on them.
      OrientRows(from.top + row * from.stride, from.stride, static_cast<std::uint32_t>(width),
                 static_cast<std::uint32_t>(height), static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(count),
                 pixelBytes, orientation, to);
    }
  });
}

// A copy of the picture's header in the turned shape.
BITMAPINFO* TurnedHeader(const BITMAPINFO* header, LONG width, LONG height) {
  // As CreateDibHeader makes them: a colour table for 8 bits only.
  const std::size_t bytes = header->bmiHeader.biBitCount == 8 ? sizeof(BITMAPINFO) : sizeof(BITMAPINFOHEADER);
  // From the process heap, because TurnPicture puts it in m_pBitmapInfo, which is freed there. It
  // need not be zeroed: the copy below fills the whole block, colour table included.
  auto* turned = static_cast<BITMAPINFO*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (turned == nullptr) return nullptr;
  std::memcpy(turned, header, bytes);
  LONG stride = 0;
  LONG pad = 0;
  // Only the stride is used; anything other than 8 bits is sized as 24-bit rows.
  ComputeRowStride(width, stride, pad, header->bmiHeader.biBitCount != 8);
  turned->bmiHeader.biWidth = width;
  turned->bmiHeader.biHeight = height;
  turned->bmiHeader.biSizeImage = static_cast<DWORD>(stride * height);
  return turned;
}

// 8-bit rows, bottom-up, padded to 32 bits.
BYTE* TurnIndexRows(const LoadedImage& image, LONG width, LONG height, int orientation) {
  LONG stride = 0;
  LONG pad = 0;
  // The two strides come from different widths and must not be mixed. A 5x3 picture turned to 3x5
  // goes from 3 rows of 8 bytes to 5 rows of 4.
  ComputeRowStride(image.m_nWidth, stride, pad, false);
  LONG turnedStride = 0;
  ComputeRowStride(width, turnedStride, pad, false);
  BYTE* turned = AllocatePictureRows(std::int64_t{turnedStride} * height);
  if (turned == nullptr) return nullptr;
  // AllocatePictureRows does not clear its block, and the turn writes pixels only, so this sets
  // the padding at the end of each row.
  std::memset(turned, 0, static_cast<std::size_t>(turnedStride) * static_cast<std::size_t>(height));
  // Bottom-up storage holds the top row last. With 3 rows of 8 bytes it starts at offset 16, and a
  // stride of -8 steps down the picture.
  const Rows from{image.m_pBits + std::ptrdiff_t{image.m_nHeight - 1} * stride, -std::ptrdiff_t{stride}};
  TurnRows(from, image.m_nWidth, image.m_nHeight, 1, orientation,
           PixelRows{turned + std::ptrdiff_t{height - 1} * turnedStride, -std::ptrdiff_t{turnedStride}});
  return turned;
}

// A bitmap of the display's own pixels turned straight; any other (16-bit)
// through its 24-bit rows.
bool TurnBitmapPixels(HDC dc, HBITMAP bitmap, HBITMAP turned, LONG width, LONG height, int orientation) {
  DeviceBitmapLayout layout;
  const BYTE* bits = DeviceBitmapBits(bitmap, &layout);
  LONG turnedStride = 0;
  if (bits != nullptr && (layout.bitsPerPixel == 24 || layout.bitsPerPixel == 32)) {
    // Writes straight into the new bitmap's own rows, with no copy in between. DeviceBitmapRows
    // sets turnedStride.
    BYTE* top = DeviceBitmapRows(turned, 0, static_cast<int>(height), &turnedStride);
    if (top == nullptr) return false;
    TurnRows(Rows{bits, layout.stride}, layout.width, layout.height, layout.bitsPerPixel / 8, orientation,
             PixelRows{top, turnedStride});
    return true;
  }
  LONG stride = 0;
  LONG pad = 0;
  ComputeRowStride(layout.width, stride, pad, true);
  ComputeRowStride(width, turnedStride, pad, true);
  std::vector<BYTE> rows(static_cast<std::size_t>(stride) * static_cast<std::size_t>(layout.height));
  std::vector<BYTE> turnedRows(static_cast<std::size_t>(turnedStride) * static_cast<std::size_t>(height));
  BITMAPINFO info{};
  // The positive height asks GetDIBits for bottom-up rows, which is why `from` starts at the last
  // one.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), layout.width, layout.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(layout.height), rows.data(), &info, DIB_RGB_COLORS) == 0) return false;
  const Rows from{rows.data() + std::ptrdiff_t{layout.height - 1} * stride, -std::ptrdiff_t{stride}};
  TurnRows(from, layout.width, layout.height, 3, orientation,
           PixelRows{turnedRows.data() + std::ptrdiff_t{height - 1} * turnedStride, -std::ptrdiff_t{turnedStride}});
  // The same header now describes the turned rows for SetDIBits; its 24-bit format stays.
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  return SetDIBits(dc, turned, 0, static_cast<UINT>(height), turnedRows.data(), &info, DIB_RGB_COLORS) != 0;
}

// The caller owns the bitmap returned. Null means that the device context, the bitmap or the turn
// itself failed, with nothing left allocated.
HBITMAP TurnBitmap(const LoadedImage& image, LONG width, LONG height, int orientation) {
  HDC dc = CreateDisplayDC();
  if (dc == nullptr) return nullptr;
  HBITMAP turned = CreateCompatibleBitmap(dc, width, height);
  if (turned != nullptr && !TurnBitmapPixels(dc, image.m_hBitmap, turned, width, height, orientation)) {
    // The bitmap may be partly written at this point, so it is dropped rather than returned.
    DeleteObject(turned);
    turned = nullptr;
  }
  DeleteDC(dc);
  return turned;
}

}  // namespace

// Everything new is made before anything old is freed, so a failure at any step leaves the picture
// as it was.
BOOL TurnPicture(LoadedImage* image, int orientation) {
  if (image == nullptr || !image->m_bHasPixels || image->m_pBitmapInfo == nullptr) return FALSE;
  // Nothing to move, so this succeeds without reserving storage.
  if (ValidOrientation(orientation) == kOrientationAsStored) return TRUE;
  const bool swaps = OrientationSwapsSides(orientation);
  // The sides as they will be after the turn: a 640x480 picture turned a quarter becomes 480x640.
  const LONG width = swaps ? image->m_nHeight : image->m_nWidth;
  const LONG height = swaps ? image->m_nWidth : image->m_nHeight;
  const std::int64_t bytes = image->m_nStorageBytes;
  // Both storages exist for a while, so the same number of bytes is counted a second time until
  // one of them is freed.
  if (!ReservePictureStorage(bytes)) return FALSE;
  BITMAPINFO* header = TurnedHeader(image->m_pBitmapInfo, width, height);
  BYTE* rows = nullptr;
  HBITMAP bitmap = nullptr;
  if (header != nullptr && image->m_pBits != nullptr) rows = TurnIndexRows(*image, width, height, orientation);
  if (header != nullptr && image->m_hBitmap != nullptr) bitmap = TurnBitmap(*image, width, height, orientation);
  // A missing header leaves both of these null as well, so this one test catches every failure.
  // One of the two at most is freed by it: none was made, only the header.
  if (rows == nullptr && bitmap == nullptr) {
    if (header != nullptr) HeapFree(GetProcessHeap(), 0, header);
    ReturnPictureStorage(bytes);
    return FALSE;
  }
  // No step from here on can fail, so the old parts can be replaced one by one.
  HeapFree(GetProcessHeap(), 0, image->m_pBitmapInfo);
  image->m_pBitmapInfo = header;
  if (rows != nullptr) {
    HeapFree(GetProcessHeap(), 0, image->m_pBits);
    image->m_pBits = rows;
  } else {
    DeleteObject(image->m_hBitmap);
    image->m_hBitmap = bitmap;
  }
  ReturnPictureStorage(bytes);  // the old storage's count; the new one's stays
  image->m_nWidth = width;
  image->m_nHeight = height;
  image->m_nTurn = ComposeOrientation(image->m_nTurn, orientation);
  // PicturePlayer::Open accepts only orientation 1, so a turned picture does not animate until its
  // turns compose back to 1.
  image->m_nOrientation = ComposeOrientation(image->m_nOrientation, orientation);
  return TRUE;
}

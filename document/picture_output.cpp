// Display tests, the logical palette made from a reader's colour map, and the
// shapes of bottom-up DIB rows and headers.
#include "document/picture_output.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "document/load_context.h"
#include "document/load_errors.h"
#include "document/loaded_image.h"
#include "document/storage_budget.h"
#include "document/storage_reuse.h"
#include "platform/kernel/kernel.h"

std::int64_t GetDeviceColorCount(HDC dc) {
  // 64 bits, so a 32-bit display counts 2^32 colours instead of wrapping.
  const int bits = std::clamp(GetDeviceCaps(dc, BITSPIXEL), 0, 62);
  // The clamp keeps the shift between 0 and 62, so the result is a positive signed 64-bit number:
  // 8 bits per pixel give 256, and a device that reports 0 gives 1.
  return std::int64_t{1} << bits;
}

bool IsPaletteDisplay(HDC dc) {
  // The count alone is not enough: a display of 256 colours or fewer without RC_PALETTE has no
  // palette to set and is treated like a true-colour one.
  return GetDeviceColorCount(dc) <= 256 && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
}

void CreateImagePalette(HDC dc, LoadContext* context, int colorCount, BYTE* const* colormap) {
  LoadedImage* image = context->m_pImage;
  const std::int64_t n = GetDeviceColorCount(dc);
  // Both fields are cleared here so that a picture never keeps an earlier palette. Past this test
  // n is at most 256, which is why the cast to WORD below loses nothing.
  if (!IsPaletteDisplay(dc) || colorCount <= 0 || !colormap) {
    image->m_hPalette = nullptr;
    image->m_nPaletteColors = 0;
    return;
  }
  // The palette has the display's size; entries past the colour map are black.
  LOGPALETTE palette{};
  palette.palVersion = 0x300;
  palette.palNumEntries = static_cast<WORD>(n);
  // Bounded by both counts: a map of 16 colours on a 256-colour display fills entries 0 to 15, and
  // a map larger than the display is cut at n.
  for (int i = 0; i < n && i < colorCount; ++i) {
    palette.palPalEntry[i].peRed = colormap[0][i];
    palette.palPalEntry[i].peGreen = colormap[1][i];
    palette.palPalEntry[i].peBlue = colormap[2][i];
    palette.palPalEntry[i].peFlags = 0;
  }
  image->m_hPalette = CreatePalette(&palette);
  // Follows the handle, so a palette that could not be created counts no colours. PixelsFor in the
  // player reads 0 as the full 256-entry table.
  image->m_nPaletteColors = image->m_hPalette ? static_cast<LONG>(std::min<std::int64_t>(colorCount, n)) : 0;
}

// Rounds a row up to a multiple of 4 bytes, as DIB rows require. A width of 5 in true colour is 15
// bytes, so pad is 1 and stride 16; in 8 bits it is 5 bytes, so pad is 3 and stride 8.
void ComputeRowStride(LONG width, LONG& stride, LONG& pad, bool trueColor) {
  const LONG base = trueColor ? 3 * width : width;
  pad = (base % 4 == 0) ? 0 : 4 - base % 4;
  stride = base + pad;
}

BITMAPINFO* CreateDibHeader(LONG height, LONG width, bool trueColor, int colorCount, BYTE* const* colormap) {
  const std::size_t bytes = trueColor ? sizeof(BITMAPINFOHEADER) : sizeof(BITMAPINFO);
  // Zeroed memory leaves the header fields not set below at 0 and the colour table entries past
  // the map black. The caller owns the block and must give it back with HeapFree on the process
  // heap.
  auto* info = static_cast<BITMAPINFO*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
  if (!info) return nullptr;
  BITMAPINFOHEADER& header = info->bmiHeader;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  header.biHeight = height;  // positive: bottom-up
  header.biPlanes = 1;
  header.biBitCount = trueColor ? 24 : 8;
  header.biCompression = BI_RGB;
  if (!trueColor && colormap) {
    const int count = std::clamp(colorCount, 0, 256);
    for (int i = 0; i < count; ++i) {
      // The map's rows run red, green, blue while RGBQUAD starts with blue, hence row 2 first.
      info->bmiColors[i].rgbBlue = colormap[2][i];
      info->bmiColors[i].rgbGreen = colormap[1][i];
      info->bmiColors[i].rgbRed = colormap[0][i];
      info->bmiColors[i].rgbReserved = 0;
    }
  }
  return info;
}

namespace {
std::atomic<std::int64_t> g_storageLimit{std::int64_t{1} << 31};
}  // namespace

std::int64_t GetPictureStorageLimit() { return g_storageLimit.load(); }

void SetPictureStorageLimit(std::int64_t bytes) { g_storageLimit.store(bytes); }

BYTE* AllocatePictureRows(std::int64_t bytes) {
  // A size of zero or less gives null just as a refused one does, so callers have a single failure
  // to test.
  if (bytes <= 0 || bytes > GetPictureStorageLimit()) return nullptr;
  return static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, static_cast<std::size_t>(bytes)));
}

std::int64_t PictureStorageBytes(HDC dc, LONG width, LONG height, bool trueColor) {
  const std::int64_t bits = trueColor ? std::max(GetDeviceCaps(dc, BITSPIXEL), 1) : 8;
  // `bits` is 64 bits wide, so the product cannot wrap a LONG. Five pixels at 24 bits are 120
  // bits, rounded up to four 32-bit words, or 16 bytes.
  const std::int64_t rowBytes = (width * bits + 31) / 32 * 4;
  return rowBytes * height;
}

bool PictureStorageFits(HDC dc, LONG width, LONG height, bool trueColor, std::int64_t readerBytes) {
  // Tested first, so that a negative side cannot make a negative total that passes the limit.
  if (width <= 0 || height <= 0) return false;
  return PictureStorageBytes(dc, width, height, trueColor) + readerBytes <= GetPictureStorageLimit();
}

void PictureMemoryText(char* buffer, std::size_t size, LONG width, LONG height) {
  std::snprintf(buffer, size, "Not enough memory for a picture of %dx%d pixels", static_cast<int>(width),
                static_cast<int>(height));
}

const char kFileTooLargeText[] = "The file is too large";

BOOL MapPictureFile(const char* path, MappedFile& file) {
  if (file.Open(path) != MappedFile::Status::kTooLarge) return TRUE;
  std::snprintf(LoadMessageBuffer(), kLoadMessageLength, "%s", kFileTooLargeText);
  return FALSE;
}

void ReleaseStorageWithoutPixels(LoadedImage* image) {
  // Once pixels are published another thread may be drawing them, so nothing is touched here.
  if (image->m_bHasPixels) return;
  if (image->m_pBitmapInfo != nullptr) HeapFree(GetProcessHeap(), 0, image->m_pBitmapInfo);
  if (image->m_pBits != nullptr) HeapFree(GetProcessHeap(), 0, image->m_pBits);
  if (image->m_hBitmap != nullptr) DeleteObject(image->m_hBitmap);
  // The count is 0 until CreatePictureStorage has reserved, so an earlier failure gives nothing
  // back. Clearing the fields afterwards makes a second call harmless.
  ReturnPictureStorage(image->m_nStorageBytes);
  image->m_nStorageBytes = 0;
  image->m_pBitmapInfo = nullptr;
  image->m_pBits = nullptr;
  image->m_hBitmap = nullptr;
}

namespace {

BOOL DropStorageWithoutPixels(LoadedImage* image) {
  ReleaseStorageWithoutPixels(image);
  PictureMemoryText(LoadMessageBuffer(), kLoadMessageLength, image->m_nWidth, image->m_nHeight);
  return FALSE;
}

}  // namespace

BOOL CreatePictureStorage(HDC dc, LoadContext* context, const PictureShape& shape, std::optional<BitmapSink>* sink) {
  LoadedImage* image = context->m_pImage;
  // Stored before the event is set, so a thread woken by it finds the size. The failure text reads
  // it from here too.
  image->m_nWidth = shape.width;
  image->m_nHeight = shape.height;
  SetEvent(context->m_hSizeEvent);  // the view's wait for the size ends
  if (!PictureStorageFits(dc, shape.width, shape.height, shape.trueColor, shape.readerBytes))
    return DropStorageWithoutPixels(image);
  // Counted before it is made, so pictures decoding at once share the budget;
  // a spare of the picture's size was counted already.
  const std::int64_t storageBytes = PictureStorageBytes(dc, shape.width, shape.height, shape.trueColor);
  // Only device bitmaps are handed on; 8-bit rows are allocated anew each time.
  image->m_hBitmap = shape.trueColor ? TakeSpareStorage(shape.width, shape.height, storageBytes) : nullptr;
  if (image->m_hBitmap == nullptr && !ReservePictureStorage(storageBytes)) return DropStorageWithoutPixels(image);
  // Recorded before anything else can fail, so that each later failure returns exactly what was
  // reserved or taken over with the spare.
  image->m_nStorageBytes = storageBytes;
  LONG stride = 0;
  LONG pad = 0;
  ComputeRowStride(shape.width, stride, pad, shape.trueColor);
  image->m_pBitmapInfo = CreateDibHeader(shape.height, shape.width, shape.trueColor, shape.colorCount, shape.colormap);
  if (image->m_pBitmapInfo == nullptr) return DropStorageWithoutPixels(image);
  if (!shape.trueColor) {
    // The height is widened first, so the product is computed in 64 bits and AllocatePictureRows
    // sees the true size.
    image->m_pBits = AllocatePictureRows(std::int64_t{shape.height} * stride);
    if (image->m_pBits == nullptr) return DropStorageWithoutPixels(image);
  } else {
    if (image->m_hBitmap == nullptr) image->m_hBitmap = CreateCompatibleBitmap(dc, shape.width, shape.height);
    if (image->m_hBitmap == nullptr) return DropStorageWithoutPixels(image);
    if (sink != nullptr) {
      // An exception here (no memory for the sink) is the load thread's to
      // turn into a failure, with the rule above.
      sink->emplace(dc, image->m_hBitmap, stride, shape.height, image->m_pBitmapInfo, &context->m_bitmapLock);
      if ((*sink)->m_pBand == nullptr) {
        // The sink was built on this bitmap and header, so it goes before they are freed.
        sink->reset();
        return DropStorageWithoutPixels(image);
      }
    }
  }
  // Last: what it publishes (header, rows or bitmap, palette) is made.
  image->m_bHasPixels.store(TRUE, std::memory_order_release);
  return TRUE;
}

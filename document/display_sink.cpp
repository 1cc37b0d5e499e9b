// The display's picture sink over the picture output stage, and the loader
// that runs a format's core with it.
#include "document/display_sink.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "document/load_context.h"
#include "document/load_errors.h"
#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "readers/pcd_decoder.h"
#include "readers/quantize.h"

namespace {

constexpr std::uint32_t kMaxSide = 0x7FFFFFFF;  // the DIB header's and the view's sizes are 32-bit signed

BYTE* const* MapRows(const std::uint8_t* const* map) { return const_cast<BYTE* const*>(map); }

void SetLoadText(const char* text) {
  // The error hooks format straight into the buffer: a text already there stays.
  if (text != LoadMessageBuffer()) std::snprintf(LoadMessageBuffer(), kLoadMessageLength, "%s", text);
}

}  // namespace

DisplaySink::DisplaySink(LoadContext* context, HDC dc, const MappedFile* file)
    : m_pContext(context), m_hDC(dc), m_pFile(file) {}

DisplaySink::~DisplaySink() = default;

DecodeOptions DisplaySink::Options() const {
  DecodeOptions options;
  options.dctMethod = static_cast<int>(m_pContext->m_nDctMethod);
  options.fancyUpsampling = m_pContext->m_nUpsampling != 0;
  options.dither = m_pContext->m_bDither != FALSE;
  options.twoPassQuantize = m_pContext->m_bTwoPassQuantize != FALSE;
  options.displayColors = GetDeviceColorCount(m_hDC);
  options.paletteColors = IsPaletteDisplay(m_hDC) ? static_cast<int>(options.displayColors) : 0;
  const int bits = GetDeviceCaps(m_hDC, BITSPIXEL);
  options.devicePixelBytes = bits == 24 ? 3 : bits == 32 ? 4 : 0;
  options.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  options.screenHeight = GetSystemMetrics(SM_CYSCREEN);
  return options;
}

std::int64_t DisplaySink::StorageBytes(std::uint32_t width, std::uint32_t height, bool indices) const {
  return PictureStorageBytes(m_hDC, static_cast<LONG>(std::min(width, kMaxSide)),
                             static_cast<LONG>(std::min(height, kMaxSide)), !indices);
}

bool DisplaySink::Stopped() const { return AbortRequested(m_pContext); }

bool DisplaySink::Begin(const PictureHeader& header) {
  m_nWidth = static_cast<LONG>(std::min(header.width, kMaxSide));
  m_nHeight = static_cast<LONG>(std::min(header.height, kMaxSide));
  if (header.width > kMaxSide || header.height > kMaxSide) {
    PictureMemoryText(LoadMessageBuffer(), kLoadMessageLength, m_nWidth, m_nHeight);
    return false;
  }
  // A true-colour picture leaves the picture's palette as it is (none): the
  // view may be reading it while the load runs.
  if (header.colorMap != nullptr) CreateImagePalette(m_hDC, m_pContext, header.colorCount, MapRows(header.colorMap));
  // Index rows where the display shows the picture's own palette, or where
  // the core reduced the colours because the display asked for it.
  m_bIndices = header.colorMap != nullptr && (header.reduced || m_pContext->m_pImage->m_hPalette != nullptr);
  if (!m_bIndices && header.colorMap == nullptr && m_bMayGather && IsPaletteDisplay(m_hDC))
    return BeginGathering(header);
  const PictureShape shape{m_nWidth,          m_nHeight, !m_bIndices, header.colorCount, MapRows(header.colorMap),
                           header.readerBytes};
  if (!CreatePictureStorage(m_hDC, m_pContext, shape, m_bIndices || header.deviceRows ? nullptr : &m_bitmap))
    return false;
  ComputeRowStride(m_nWidth, m_nStride, m_nPad, !m_bIndices);
  m_nWriteOffset = (static_cast<std::int64_t>(m_nHeight) - 1) * m_nStride;
  return true;
}

// The whole picture in RGB first; its storage (8-bit rows) counts from now.
bool DisplaySink::BeginGathering(const PictureHeader& header) {
  LoadedImage* image = m_pContext->m_pImage;
  image->m_nWidth = m_nWidth;
  image->m_nHeight = m_nHeight;
  SetEvent(m_pContext->m_hSizeEvent);
  const std::int64_t rgbBytes = std::int64_t{m_nWidth} * m_nHeight * 3;
  m_pGathered.reset(new (std::nothrow) PhotoCdImage);
  if (!m_pGathered || !PictureStorageFits(m_hDC, m_nWidth, m_nHeight, false, header.readerBytes + rgbBytes)) {
    PictureMemoryText(LoadMessageBuffer(), kLoadMessageLength, m_nWidth, m_nHeight);
    return false;
  }
  // Cleared: rows a truncated file never gave stay black.
  m_pGathered->pixels =
      static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, static_cast<std::size_t>(rgbBytes)));
  if (m_pGathered->pixels == nullptr) {
    PictureMemoryText(LoadMessageBuffer(), kLoadMessageLength, m_nWidth, m_nHeight);
    return false;
  }
  m_pGathered->width = m_nWidth;
  m_pGathered->height = m_nHeight;
  return true;
}

void DisplaySink::StoreIndexRow(const std::uint8_t* row) {
  BYTE* destination = m_pContext->m_pImage->m_pBits + m_nWriteOffset;
  std::memcpy(destination, row, static_cast<std::size_t>(m_nWidth));
  std::memset(destination + m_nWidth, 0, static_cast<std::size_t>(m_nPad));
  m_nWriteOffset -= m_nStride;
  CountRowDone(m_pContext);
}

bool DisplaySink::Row(const std::uint8_t* row) {
  // A core that gives more rows than it announced writes nothing more.
  if (m_nRowsGiven >= m_nHeight) return false;
  if (m_pGathered) {
    std::memcpy(m_pGathered->pixels + std::int64_t{m_nRowsGiven} * m_nWidth * 3, row,
                static_cast<std::size_t>(m_nWidth) * 3);
  } else if (m_bIndices) {
    StoreIndexRow(row);
  } else if (m_bitmap) {
    m_bitmap->WriteRow(row, m_nWidth, m_nPad, m_pContext->m_nRowsDone);
  } else {
    return false;  // device rows were announced: Row has nowhere to write
  }
  ++m_nRowsGiven;
  return !AbortRequested(m_pContext);
}

bool DisplaySink::DibRow(const std::uint8_t* row) {
  if (m_nRowsGiven >= m_nHeight || !m_bitmap) return false;
  m_bitmap->WriteDibRow(row, m_nWidth, m_nPad, m_pContext->m_nRowsDone);
  ++m_nRowsGiven;
  return !AbortRequested(m_pContext);
}

std::uint8_t* DisplaySink::LockDeviceRows(std::uint32_t first, std::uint32_t count, std::ptrdiff_t* stride) {
  PrepareDeviceRows(first, count);  // before the lock: the view never waits for the pages
  EnterCriticalSection(&m_pContext->m_bitmapLock);
  HBITMAP bitmap = m_pContext->m_pImage->m_hBitmap;
  if (bitmap == nullptr || first > static_cast<std::uint32_t>(m_nHeight) ||
      count > static_cast<std::uint32_t>(m_nHeight) - first)
    return nullptr;
  LONG rowStride = 0;
  BYTE* rows = DeviceBitmapRows(bitmap, static_cast<int>(first), static_cast<int>(count), &rowStride);
  *stride = rowStride;
  return rows;
}

void DisplaySink::PrepareDeviceRows(std::uint32_t first, std::uint32_t count) {
  // The bitmap was made by this load (Begin) before any writer started, so
  // it is read here unlocked.
  if (first <= static_cast<std::uint32_t>(m_nHeight) && count <= static_cast<std::uint32_t>(m_nHeight) - first)
    PrepareDeviceBitmapRows(m_pContext->m_pImage->m_hBitmap, static_cast<int>(first), static_cast<int>(count));
}

void DisplaySink::UnlockDeviceRows() { LeaveCriticalSection(&m_pContext->m_bitmapLock); }

void DisplaySink::DeviceRowsDone(std::uint32_t rows) { PublishRowsDone(m_pContext, static_cast<LONG>(rows)); }

void DisplaySink::BytesDone(std::size_t offset) {
  if (m_pFile != nullptr) m_pFile->ReleasePages(static_cast<ULONG>(std::min<std::size_t>(offset, m_pFile->Size())));
}

void DisplaySink::Fail(const char* text) { SetLoadText(text); }

void DisplaySink::Warn(const char* text) { SetLoadText(text); }

BOOL DisplaySink::Finish() {
  m_bitmap.reset();  // the rows that did not fill a band
  if (!m_pGathered || AbortRequested(m_pContext)) return TRUE;
  PhotoCdImage& picture = *m_pGathered;
  if (!QuantizeImage(&picture, static_cast<int>(GetDeviceColorCount(m_hDC)))) {
    PictureMemoryText(LoadMessageBuffer(), kLoadMessageLength, m_nWidth, m_nHeight);
    return FALSE;
  }
  CreateImagePalette(m_hDC, m_pContext, picture.colorCount, picture.colorMap);
  // The RGB rows stay while the 8-bit rows are made.
  const std::int64_t rgbBytes = std::int64_t{m_nWidth} * m_nHeight * 3;
  const PictureShape shape{m_nWidth, m_nHeight, false, picture.colorCount, picture.colorMap, rgbBytes};
  if (!CreatePictureStorage(m_hDC, m_pContext, shape, nullptr)) return FALSE;
  m_bIndices = true;
  ComputeRowStride(m_nWidth, m_nStride, m_nPad, false);
  m_nWriteOffset = (static_cast<std::int64_t>(m_nHeight) - 1) * m_nStride;
  for (LONG y = 0; y < m_nHeight; ++y) StoreIndexRow(picture.pixels + std::int64_t{y} * m_nWidth);
  m_pGathered.reset();
  return TRUE;
}

BOOL LoadWithCore(const char* path, LoadContext* context, HDC dc, PictureCore core) {
  MappedFile file;
  if (!MapPictureFile(path, file)) return FALSE;
  // After the file: rows the bitmap takes where they lie are written as it goes.
  DisplaySink sink(context, dc, &file);
  sink.ReduceTrueColorOnPaletteDisplay();
  if (!core(PictureBytes(file.Data(), file.Size()), sink)) return FALSE;
  return sink.Finish();
}

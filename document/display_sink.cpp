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
  m_nSourceWidth = static_cast<LONG>(std::min(header.width, kMaxSide));
  m_nSourceHeight = static_cast<LONG>(std::min(header.height, kMaxSide));
  if (header.width > kMaxSide || header.height > kMaxSide) {
    PictureMemoryText(LoadMessageBuffer(), kLoadMessageLength, m_nSourceWidth, m_nSourceHeight);
    return false;
  }
  m_nOrientation = ComposeOrientation(m_pContext->m_bAutoOrient ? header.orientation : kOrientationAsStored,
                                      m_pContext->m_pImage->m_nTurn);
  m_pContext->m_pImage->m_nOrientation = m_nOrientation;
  m_pContext->m_nRowsOrientation.store(header.deviceRows ? m_nOrientation : kOrientationAsStored,
                                       std::memory_order_relaxed);
  const bool swaps = OrientationSwapsSides(m_nOrientation);
  m_nWidth = swaps ? m_nSourceHeight : m_nSourceWidth;
  m_nHeight = swaps ? m_nSourceWidth : m_nSourceHeight;
  // A true-colour picture leaves the picture's palette as it is (none): the
  // view may be reading it while the load runs.
  if (header.colorMap != nullptr) CreateImagePalette(m_hDC, m_pContext, header.colorCount, MapRows(header.colorMap));
  // Index rows where the display shows the picture's own palette, or where
  // the core reduced the colours because the display asked for it.
  m_bIndices = header.colorMap != nullptr && (header.reduced || m_pContext->m_pImage->m_hPalette != nullptr);
  if (!m_bIndices && header.colorMap == nullptr && m_bMayGather && IsPaletteDisplay(m_hDC))
    return BeginGathering(header);
  std::int64_t readerBytes = header.readerBytes;
  if (m_nOrientation != kOrientationAsStored) {
    m_nTurnPixelBytes = header.deviceRows ? GetDeviceCaps(m_hDC, BITSPIXEL) / 8 : m_bIndices ? 1 : 3;
    m_bTurnedDeviceRows = header.deviceRows;
    readerBytes += std::int64_t{m_nSourceWidth} * m_nSourceHeight * m_nTurnPixelBytes;
    if (!PictureStorageFits(m_hDC, m_nWidth, m_nHeight, !m_bIndices, readerBytes) || !BeginTurnRows()) {
      PictureMemoryText(LoadMessageBuffer(), kLoadMessageLength, m_nWidth, m_nHeight);
      return false;
    }
  }
  const PictureShape shape{m_nWidth, m_nHeight, !m_bIndices, header.colorCount, MapRows(header.colorMap), readerBytes};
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
  const std::int64_t turnBytes = m_nOrientation == kOrientationAsStored ? 0 : rgbBytes;
  m_pGathered.reset(new (std::nothrow) PhotoCdImage);
  if (!m_pGathered ||
      !PictureStorageFits(m_hDC, m_nWidth, m_nHeight, false, header.readerBytes + rgbBytes + turnBytes)) {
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
  m_pGathered->width = m_nSourceWidth;
  m_pGathered->height = m_nSourceHeight;
  return true;
}

// Cleared: rows a truncated file never gave stay black.
bool DisplaySink::BeginTurnRows() {
  const auto bytes = static_cast<std::size_t>(m_nSourceWidth) * static_cast<std::size_t>(m_nSourceHeight) *
                     static_cast<std::size_t>(m_nTurnPixelBytes);
  m_pTurnRows.reset(new (std::nothrow) BYTE[bytes]());
  return m_pTurnRows != nullptr;
}

// The shown rows, top first, through the path an upright picture's rows take.
void DisplaySink::EmitTurnedRows() {
  const auto width = static_cast<std::uint32_t>(m_nSourceWidth);
  const auto height = static_cast<std::uint32_t>(m_nSourceHeight);
  const std::unique_ptr<BYTE[]> row(new BYTE[static_cast<std::size_t>(m_nWidth) * m_nTurnPixelBytes]);
  const std::ptrdiff_t stride = std::ptrdiff_t{m_nSourceWidth} * m_nTurnPixelBytes;
  for (LONG y = 0; y < m_nHeight && !AbortRequested(m_pContext); ++y) {
    ReadShownRow(m_pTurnRows.get(), stride, width, height, m_nTurnPixelBytes, m_nOrientation,
                 static_cast<std::uint32_t>(y), row.get());
    if (m_bIndices) {
      StoreIndexRow(row.get());
    } else if (m_bitmap) {
      m_bitmap->WriteRow(row.get(), m_nWidth, m_nPad, m_pContext->m_nRowsDone);
    }
  }
  m_pTurnRows.reset();
}

// The gathered RGB picture turned before it is reduced.
bool DisplaySink::TurnGathered() {
  PhotoCdImage& picture = *m_pGathered;
  const auto bytes = static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight) * 3;
  auto* turned = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (turned == nullptr) return false;
  OrientRows(picture.pixels, std::ptrdiff_t{m_nSourceWidth} * 3, static_cast<std::uint32_t>(m_nSourceWidth),
             static_cast<std::uint32_t>(m_nSourceHeight), 0, static_cast<std::uint32_t>(m_nSourceHeight), 3,
             m_nOrientation, PixelRows{turned, std::ptrdiff_t{m_nWidth} * 3});
  HeapFree(GetProcessHeap(), 0, picture.pixels);
  picture.pixels = turned;
  picture.width = m_nWidth;
  picture.height = m_nHeight;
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
  if (m_nRowsGiven >= m_nSourceHeight) return false;
  if (m_pGathered) {
    std::memcpy(m_pGathered->pixels + std::int64_t{m_nRowsGiven} * m_nSourceWidth * 3, row,
                static_cast<std::size_t>(m_nSourceWidth) * 3);
  } else if (m_pTurnRows) {
    const std::size_t rowBytes = static_cast<std::size_t>(m_nSourceWidth) * m_nTurnPixelBytes;
    std::memcpy(m_pTurnRows.get() + static_cast<std::size_t>(m_nRowsGiven) * rowBytes, row, rowBytes);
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
  if (m_nOrientation != kOrientationAsStored) return LockTurnedRows(first, count, stride);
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
  // it is read here unlocked. A turned picture's rows go elsewhere first.
  if (m_nOrientation != kOrientationAsStored) return;
  if (first <= static_cast<std::uint32_t>(m_nHeight) && count <= static_cast<std::uint32_t>(m_nHeight) - first)
    PrepareDeviceBitmapRows(m_pContext->m_pImage->m_hBitmap, static_cast<int>(first), static_cast<int>(count));
}

void DisplaySink::UnlockDeviceRows() {
  if (m_nOrientation != kOrientationAsStored && m_bTurnedDeviceRows)
    WriteTurnedRows(m_nRowsReady.load(std::memory_order_acquire));
  LeaveCriticalSection(&m_pContext->m_bitmapLock);
}

// The core writes a turned picture's rows where the file has them, into a
// copy of the whole stored picture (a core may write any row of it while it
// holds one: several threads at once). Rows the core has said are in place
// go into the bitmap where they are shown as the core lets go of the lock,
// a band at a time.
std::uint8_t* DisplaySink::LockTurnedRows(std::uint32_t first, std::uint32_t count, std::ptrdiff_t* stride) {
  const auto height = static_cast<std::uint32_t>(m_nSourceHeight);
  if (m_pContext->m_pImage->m_hBitmap == nullptr || !m_pTurnRows || first > height || count > height - first)
    return nullptr;
  const std::size_t rowBytes = static_cast<std::size_t>(m_nSourceWidth) * m_nTurnPixelBytes;
  *stride = static_cast<std::ptrdiff_t>(rowBytes);
  return m_pTurnRows.get() + first * rowBytes;
}

// Under the bitmap lock, with no core thread writing.
void DisplaySink::WriteTurnedRows(std::uint32_t rows) {
  if (rows <= m_nTurnedRowsDone) return;
  LONG stride = 0;
  BYTE* top = DeviceBitmapRows(m_pContext->m_pImage->m_hBitmap, 0, static_cast<int>(m_nHeight), &stride);
  if (top == nullptr) return;
  const std::size_t rowBytes = static_cast<std::size_t>(m_nSourceWidth) * m_nTurnPixelBytes;
  OrientRows(m_pTurnRows.get() + m_nTurnedRowsDone * rowBytes, static_cast<std::ptrdiff_t>(rowBytes),
             static_cast<std::uint32_t>(m_nSourceWidth), static_cast<std::uint32_t>(m_nSourceHeight), m_nTurnedRowsDone,
             rows - m_nTurnedRowsDone, m_nTurnPixelBytes, m_nOrientation, PixelRows{top, stride});
  m_nTurnedRowsDone = rows;
  PublishRowsDone(m_pContext, static_cast<LONG>(rows));
}

// A turned picture's rows are counted as they go into the bitmap.
void DisplaySink::DeviceRowsDone(std::uint32_t rows) {
  if (m_nOrientation == kOrientationAsStored) {
    PublishRowsDone(m_pContext, static_cast<LONG>(rows));
  } else {
    m_nRowsReady.store(rows, std::memory_order_release);
  }
}

void DisplaySink::BytesDone(std::size_t offset) {
  if (m_pFile != nullptr) m_pFile->ReleasePages(static_cast<ULONG>(std::min<std::size_t>(offset, m_pFile->Size())));
}

void DisplaySink::Fail(const char* text) { SetLoadText(text); }

void DisplaySink::Warn(const char* text) { SetLoadText(text); }

BOOL DisplaySink::Finish() {
  if (m_bTurnedDeviceRows && !AbortRequested(m_pContext)) {
    EnterCriticalSection(&m_pContext->m_bitmapLock);
    WriteTurnedRows(static_cast<std::uint32_t>(m_nSourceHeight));
    LeaveCriticalSection(&m_pContext->m_bitmapLock);
    m_pTurnRows.reset();
  } else if (m_pTurnRows) {
    EmitTurnedRows();
  }
  m_bitmap.reset();  // the rows that did not fill a band
  if (!m_pGathered || AbortRequested(m_pContext)) return TRUE;
  if (m_nOrientation != kOrientationAsStored && !TurnGathered()) {
    PictureMemoryText(LoadMessageBuffer(), kLoadMessageLength, m_nWidth, m_nHeight);
    return FALSE;
  }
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

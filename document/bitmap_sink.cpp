// Writes 24-bit rows into a device bitmap, 40 rows per band and lock.
#include "document/bitmap_sink.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/kernel/vector_loops.h"

#ifdef MIRAVEL_X86
#include <immintrin.h>
#endif

namespace {

std::atomic<document_testing::BandFailure> g_nextBandFailure{document_testing::BandFailure::kNone};

BYTE* AllocateBand(std::size_t bytes) {
  switch (g_nextBandFailure.exchange(document_testing::BandFailure::kNone)) {
    case document_testing::BandFailure::kRefused:
      return nullptr;
    case document_testing::BandFailure::kThrows:
      throw std::bad_alloc();
    case document_testing::BandFailure::kNone:
      break;
  }
  return static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, bytes));
}

#ifdef MIRAVEL_X86
// Four pixels a step: swaps red and blue within each 3-byte pixel. Returns
// how many pixels it did; it stops while 16 bytes can still be read.
__attribute__((target("ssse3"))) LONG SwapRedBlueSsse3(const BYTE* in, LONG width, BYTE* out) {
  const __m128i swap = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
  LONG x = 0;
  for (; x + 6 <= width; x += 4, in += 12, out += 12) {
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), swap);
    // Only the 12 bytes of the four pixels are written.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
    const int tail = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    std::memcpy(out + 8, &tail, 4);
  }
  return x;
}
#endif

}  // namespace

// RGB pixels to the DIB's BGR order.
void SwapRedBlue(const BYTE* in, LONG width, BYTE* out) {
  LONG x = 0;
#ifdef MIRAVEL_X86
  if (UseSsse3()) x = SwapRedBlueSsse3(in, width, out);
#endif
  for (in += 3 * x, out += 3 * x; x < width; ++x, in += 3, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

BitmapSink::BitmapSink(HDC dc, HBITMAP bitmap, LONG stride, LONG height, const BITMAPINFO* bitmapInfo,
                       CRITICAL_SECTION* lock)
    : m_hDisplayDC(dc),
      m_hTargetBitmap(bitmap),
      m_pLock(lock),
      m_nTotalRows(height),
      m_nStride(stride),
      m_pHeader(bitmapInfo) {
  m_pBand = AllocateBand(static_cast<std::size_t>(kBandRows) * stride);
  // The band is a small bottom-up DIB: a band's first row goes in its last row.
  if (m_pBand) m_pNextOut = m_pBand + static_cast<std::size_t>(kBandRows - 1) * stride;
}

BitmapSink::~BitmapSink() {
  if (m_pBand && m_nBandRows > 0) {
    // The pending rows end at the row before m_nNextRow; after a complete
    // decode that is the picture's bottom, scan line 0.
    const LONG start = m_nTotalRows - (m_nNextRow - 1);
    const BYTE* rows = m_pDibRows ? m_pDibRows : m_pNextOut + m_nStride;
    EnterCriticalSection(m_pLock);
    SetDIBits(m_hDisplayDC, m_hTargetBitmap, static_cast<UINT>(start), static_cast<UINT>(m_nBandRows), rows, m_pHeader,
              DIB_RGB_COLORS);
    LeaveCriticalSection(m_pLock);
  }
  if (m_pBand) HeapFree(GetProcessHeap(), 0, m_pBand);
}

void BitmapSink::WriteRow(const BYTE* rgbRow, LONG width, LONG pad, std::atomic<LONG>& rowsDone) {
  if (!m_pBand) return;
  if (m_pDibRows) MoveDibRowsToBand();
  SwapRedBlue(rgbRow, width, m_pNextOut);
  if (pad > 0) std::memset(m_pNextOut + 3 * static_cast<std::size_t>(width), 0, static_cast<std::size_t>(pad));
  EndRow(rowsDone);
}

void BitmapSink::WriteDibRow(const BYTE* dibRow, LONG width, LONG pad, std::atomic<LONG>& rowsDone) {
  if (!m_pBand) return;
  // Compared as addresses: the row below need not be part of the same buffer.
  const bool below = m_pDibRows && reinterpret_cast<std::uintptr_t>(dibRow) + static_cast<std::uintptr_t>(m_nStride) ==
                                       reinterpret_cast<std::uintptr_t>(m_pDibRows);
  if (m_nBandRows == 0 || below) {
    m_pDibRows = dibRow;  // left where it lies
  } else {
    if (m_pDibRows) MoveDibRowsToBand();
    std::memcpy(m_pNextOut, dibRow, 3 * static_cast<std::size_t>(width));
    if (pad > 0) std::memset(m_pNextOut + 3 * static_cast<std::size_t>(width), 0, static_cast<std::size_t>(pad));
  }
  EndRow(rowsDone);
}

// The band so far, all rows left where they lie, into the band buffer: the
// same bottom-up order, so one copy.
void BitmapSink::MoveDibRowsToBand() {
  const auto bytes = static_cast<std::size_t>(m_nBandRows) * static_cast<std::size_t>(m_nStride);
  std::memcpy(m_pNextOut + m_nStride, m_pDibRows, bytes);
  m_pDibRows = nullptr;
}

void BitmapSink::EndRow(std::atomic<LONG>& rowsDone) {
  m_nBandRows += 1;
  if (m_nBandRows == kBandRows) {
    m_nBandRows = 0;
    const BYTE* rows = m_pDibRows ? m_pDibRows : m_pBand;
    EnterCriticalSection(m_pLock);
    SetDIBits(m_hDisplayDC, m_hTargetBitmap, static_cast<UINT>(m_nTotalRows - m_nNextRow), static_cast<UINT>(kBandRows),
              rows, m_pHeader, DIB_RGB_COLORS);
    LeaveCriticalSection(m_pLock);
    m_pDibRows = nullptr;
    m_pNextOut = m_pBand + static_cast<std::size_t>(kBandRows - 1) * m_nStride;
    // After the band is in the bitmap, so a reader of the counter finds the rows.
    rowsDone.store(m_nNextRow, std::memory_order_release);
  } else {
    m_pNextOut -= m_nStride;
  }
  m_nNextRow += 1;
}

void document_testing::FailNextBand(BandFailure failure) { g_nextBandFailure.store(failure); }

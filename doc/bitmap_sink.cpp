// Writes 24-bit rows into a device bitmap, 40 rows per band and lock.
#include "doc/bitmap_sink.h"

#include <cstring>

BitmapSink::BitmapSink(HDC dc, HBITMAP bitmap, LONG stride, LONG height, const BITMAPINFO* bitmapInfo,
                       CRITICAL_SECTION* lock)
    : m_hDisplayDC(dc),
      m_hTargetBitmap(bitmap),
      m_pLock(lock),
      m_nTotalRows(height),
      m_nStride(stride),
      m_pHeader(bitmapInfo) {
  m_pBand = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, static_cast<std::size_t>(kBandRows) * stride));
  // The band is a small bottom-up DIB: a band's first row goes in its last row.
  if (m_pBand) m_pNextOut = m_pBand + static_cast<std::size_t>(kBandRows - 1) * stride;
}

BitmapSink::~BitmapSink() {
  if (m_pBand && m_nBandRows > 0) {
    // The pending rows end at the row before m_nNextRow; after a complete
    // decode that is the picture's bottom, scan line 0.
    const LONG start = m_nTotalRows - (m_nNextRow - 1);
    EnterCriticalSection(m_pLock);
    SetDIBits(m_hDisplayDC, m_hTargetBitmap, static_cast<UINT>(start), static_cast<UINT>(m_nBandRows),
              m_pNextOut + m_nStride, m_pHeader, DIB_RGB_COLORS);
    LeaveCriticalSection(m_pLock);
  }
  if (m_pBand) HeapFree(GetProcessHeap(), 0, m_pBand);
}

void BitmapSink::WriteRow(const BYTE* rgbRow, LONG width, LONG pad, volatile LONG& rowsDone) {
  if (!m_pBand) return;
  // RGB to the DIB's BGR order, then the row's padding.
  BYTE* out = m_pNextOut;
  const BYTE* in = rgbRow;
  for (LONG x = 0; x < width; ++x, in += 3, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
  if (pad > 0) std::memset(out, 0, static_cast<std::size_t>(pad));
  m_nBandRows += 1;
  if (m_nBandRows == kBandRows) {
    m_nBandRows = 0;
    EnterCriticalSection(m_pLock);
    SetDIBits(m_hDisplayDC, m_hTargetBitmap, static_cast<UINT>(m_nTotalRows - m_nNextRow),
              static_cast<UINT>(kBandRows), m_pBand, m_pHeader, DIB_RGB_COLORS);
    LeaveCriticalSection(m_pLock);
    m_pNextOut = m_pBand + static_cast<std::size_t>(kBandRows - 1) * m_nStride;
    // After the band is in the bitmap, so a reader of the counter finds the rows.
    rowsDone = m_nNextRow;
  } else {
    m_pNextOut -= m_nStride;
  }
  m_nNextRow += 1;
}

// Takes 24-bit rows top first and writes them into a device bitmap in bands
// of 40 rows, each band under the document's bitmap lock.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

// Copies `width` RGB pixels to `out` as BGR (the rows may not overlap).
void SwapRedBlue(const BYTE* in, LONG width, BYTE* out);

class BitmapSink {
 public:
  static constexpr LONG kBandRows = 40;

  BitmapSink(HDC dc, HBITMAP bitmap, LONG stride, LONG height, const BITMAPINFO* bitmapInfo, CRITICAL_SECTION* lock);
  // Writes the rows that did not fill a band.
  ~BitmapSink();
  BitmapSink(const BitmapSink&) = delete;
  BitmapSink& operator=(const BitmapSink&) = delete;

  // rgbRow: width pixels as red, green, blue bytes.
  void WriteRow(const BYTE* rgbRow, LONG width, LONG pad, volatile LONG& rowsDone);

  HDC m_hDisplayDC;
  HBITMAP m_hTargetBitmap;    // not owned
  CRITICAL_SECTION* m_pLock;  // not owned
  LONG m_nTotalRows;
  LONG m_nNextRow = 1;
  LONG m_nBandRows = 0;
  LONG m_nStride;
  const BITMAPINFO* m_pHeader;  // not owned
  BYTE* m_pBand = nullptr;      // owned, process heap
  BYTE* m_pNextOut = nullptr;
};

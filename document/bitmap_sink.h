// Takes 24-bit rows top first and writes them into a device bitmap in bands
// of 40 rows, each band under the document's bitmap lock.
#pragma once

#include <atomic>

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
  void WriteRow(const BYTE* rgbRow, LONG width, LONG pad, std::atomic<LONG>& rowsDone);
  // dibRow: a row already in the DIB's form (blue, green, red, m_nStride
  // bytes apart from the next row below it, as in a bottom-up DIB file).
  // Rows that lie that way one below the other are written into the bitmap
  // from where they lie, when their band is full: each must stay readable
  // until then (at the latest until the sink goes). Otherwise it is copied.
  void WriteDibRow(const BYTE* dibRow, LONG width, LONG pad, std::atomic<LONG>& rowsDone);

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
  // The band's rows when they are the caller's DIB rows: the latest given,
  // the lowest in memory (the others follow it upwards).
  const BYTE* m_pDibRows = nullptr;

 private:
  void MoveDibRowsToBand();
  void EndRow(std::atomic<LONG>& rowsDone);
};

namespace document_testing {

// How the next band buffer a BitmapSink asks for fails, as a heap that is
// exhausted would make it fail: refused, or an allocation that throws.
enum class BandFailure { kNone, kRefused, kThrows };
void FailNextBand(BandFailure failure);

}  // namespace document_testing

// The display's picture sink: what a reader's core gives becomes the
// document's picture, shaped for the display DC by the picture output stage
// (storage, palette, 8-bit index rows or a device bitmap filled in bands),
// with the row count the view follows, the user's stop and the load message
// buffer for texts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "document/bitmap_sink.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "readers/orientation.h"
#include "readers/picture_sink.h"

struct LoadContext;
struct PhotoCdImage;

class DisplaySink : public PictureSink {
 public:
  // `file`: the mapping the core's bytes lie in, or null; it must outlive
  // the sink (rows the bitmap takes where they lie are written as it goes).
  DisplaySink(LoadContext* context, HDC dc, const MappedFile* file);
  ~DisplaySink() override;
  DisplaySink(const DisplaySink&) = delete;
  DisplaySink& operator=(const DisplaySink&) = delete;

  // A true-colour picture on a palette display is kept whole and reduced to
  // the display's palette with the program's quantiser at Finish, rather
  // than drawn as it comes (the readers the first formats had do without).
  void ReduceTrueColorOnPaletteDisplay() { m_bMayGather = true; }
  // After the core succeeded: a picture kept whole gets its storage now.
  // FALSE, with the text in the load message buffer, when it cannot be had.
  BOOL Finish();

  bool Begin(const PictureHeader& header) override;
  bool WantsIndices() const override { return m_bIndices; }
  bool Row(const std::uint8_t* row) override;
  void Fail(const char* text) override;
  void Warn(const char* text) override;

  DecodeOptions Options() const override;
  std::int64_t StorageBytes(std::uint32_t width, std::uint32_t height, bool indices) const override;
  bool Stopped() const override;
  bool TakesDibRows() const override { return m_bitmap.has_value() && m_nOrientation == kOrientationAsStored; }
  bool DibRow(const std::uint8_t* row) override;
  std::uint8_t* LockDeviceRows(std::uint32_t first, std::uint32_t count, std::ptrdiff_t* stride) override;
  void UnlockDeviceRows() override;
  void PrepareDeviceRows(std::uint32_t first, std::uint32_t count) override;
  void DeviceRowsDone(std::uint32_t rows) override;
  void BytesDone(std::size_t offset) override;

 private:
  bool BeginGathering(const PictureHeader& header);
  void StoreIndexRow(const std::uint8_t* row);
  // A turned picture (m_nOrientation not 1): its rows wait whole in
  // m_pTurnRows (device rows too, written there by the core).
  bool BeginTurnRows();
  std::uint8_t* LockTurnedRows(std::uint32_t first, std::uint32_t count, std::ptrdiff_t* stride);
  void WriteTurnedRows(std::uint32_t rows);
  void EmitTurnedRows();
  bool TurnGathered();

  LoadContext* m_pContext;
  HDC m_hDC;
  const MappedFile* m_pFile;
  bool m_bMayGather = false;
  bool m_bIndices = false;
  LONG m_nWidth = 0;  // as shown
  LONG m_nHeight = 0;
  int m_nOrientation = kOrientationAsStored;  // the camera's and the user's, composed
  LONG m_nSourceWidth = 0;                    // as the core gives the rows
  LONG m_nSourceHeight = 0;
  int m_nTurnPixelBytes = 0;
  std::unique_ptr<BYTE[]> m_pTurnRows;  // every stored row, when they are turned at Finish
  bool m_bTurnedDeviceRows = false;
  std::atomic<std::uint32_t> m_nRowsReady{0};  // device rows [0, this) the core has written
  std::uint32_t m_nTurnedRowsDone = 0;         // rows [0, this) are in the bitmap
  LONG m_nStride = 0;
  LONG m_nPad = 0;
  LONG m_nRowsGiven = 0;
  std::int64_t m_nWriteOffset = 0;            // of the next index row; the DIB is bottom-up
  std::unique_ptr<PhotoCdImage> m_pGathered;  // the whole picture's RGB rows, when kept whole
  std::optional<BitmapSink> m_bitmap;
};

// The loader of a format with no loader of its own: maps the file and runs
// the format's core with the display's sink. Same shape as LoadJpeg.
using PictureCore = bool (*)(PictureBytes bytes, PictureSink& sink);
BOOL LoadWithCore(const char* path, LoadContext* context, HDC dc, PictureCore core);

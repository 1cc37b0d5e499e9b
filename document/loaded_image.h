// One picture of a document: its path, load state, pixels shaped for the
// display, and its per-picture display settings.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/app_options.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/wintypes.h"

// m_nState: where the picture's decode stands.
enum ImageStateValue : LONG {
  kImageNotLoaded = 0,
  kImageLoading = 1,
  kImageLoaded = 2,
};

class PicturePlayer;

class LoadedImage {
 public:
  explicit LoadedImage(const std::string& path);
  ~LoadedImage();
  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;

  // Clears every field but the path; the rendering mode becomes the
  // application's default.
  void Reset();
  // Frees the storage and the palette, then Reset. Only while no load
  // writes the picture; on the UI thread once it has pixels.
  void Release();
  // The one way the storage goes: the header, the rows or the bitmap freed
  // and their bytes given back to the storage budget. The picture owns its
  // storage from the moment the load makes it; once it has pixels
  // (m_bHasPixels) a view may be drawing them, so only the UI thread frees
  // it (Release); before that only the load thread, when the load fails.
  void FreeStorage();

  std::string m_strPath;
  // Written by the load thread as a decode starts and ends, read by the UI
  // thread to choose what to ask for or release. kImageLoaded is stored with
  // release and read with acquire or stronger, so a picture seen loaded is
  // seen with its pixels; the other values need no order.
  std::atomic<LONG> m_nState{kImageNotLoaded};
  // Set by the load thread once the header and the rows or bitmap (and the
  // palette) exist; the UI thread draws only after seeing it. Stored with
  // release and read with acquire or stronger, so those fields are seen made.
  std::atomic<BOOL> m_bHasPixels{FALSE};
  // Set by the load thread from the header, polled by the UI thread to lay
  // the window out while the decode runs. Each is a value of its own, so
  // relaxed order suffices.
  std::atomic<LONG> m_nWidth{0};
  std::atomic<LONG> m_nHeight{0};
  HPALETTE m_hPalette = nullptr;
  LONG m_nPaletteColors = 0;            // colours of the reader's map behind m_hPalette
  BITMAPINFO* m_pBitmapInfo = nullptr;  // process heap; owned
  BYTE* m_pBits = nullptr;              // process heap; owned; palette displays only
  HBITMAP m_hBitmap = nullptr;          // owned; non-palette displays only
  std::int64_t m_nStorageBytes = 0;     // what the storage budget counts for the rows or bitmap
  SHORT m_nBrightness = 0;
  SHORT m_nContrast = 0;
  SHORT m_nColorfulness = 0;
  SHORT m_nRedGreenTint = 0;
  LONG m_nRenderMode = kRenderBlackOnWhite;  // a RenderModeValue
  // The user's turn (readers/orientation.h), on top of the camera's: the
  // sink applies it as the picture decodes, so set it before the request.
  int m_nTurn = 1;
  // How the stored pixels stand against the file's own rows (the camera's
  // orientation and the user's turn, composed): written with the pixels.
  int m_nOrientation = 1;
  // The animation playing in the pixels above, or null; owned, UI thread
  // only (the views showing the picture drive it). Goes with the pixels.
  std::unique_ptr<PicturePlayer> m_pPlayer;
};

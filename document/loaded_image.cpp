// One picture of a document and what it owns: header, pixels, bitmap, palette.
#include "document/loaded_image.h"

#include "app/app_options.h"
#include "document/picture_player.h"
#include "document/storage_budget.h"
#include "platform/kernel/kernel.h"

// Construction and Release both end in Reset, which overwrites pointers and handles without
// freeing them, so Release must first let go of the player, the storage and the palette.
LoadedImage::LoadedImage(const std::string& path) : m_strPath(path) { Reset(); }

LoadedImage::~LoadedImage() { Release(); }

void LoadedImage::Reset() {
  m_nState = kImageNotLoaded;
  m_bHasPixels = FALSE;
  m_nWidth = 0;
  m_nHeight = 0;
  m_hPalette = nullptr;
  m_nPaletteColors = 0;
  m_pBitmapInfo = nullptr;
  m_pBits = nullptr;
  m_hBitmap = nullptr;
  m_nStorageBytes = 0;
  m_nBrightness = 0;
  m_nContrast = 0;
  m_nColorfulness = 0;
  m_nRedGreenTint = 0;
  m_nRenderMode = CurrentOptions().m_nRenderMode;
  m_nTurn = 1;
  m_nOrientation = 1;
}

void LoadedImage::Release() {
  // The player works in the pixels freed next, so it has to go first.
  m_pPlayer.reset();
  FreeStorage();
  if (m_hPalette) DeleteObject(m_hPalette);
  Reset();
}

void LoadedImage::FreeStorage() {
  if (m_pBits) HeapFree(GetProcessHeap(), 0, m_pBits);
  if (m_hBitmap) DeleteObject(m_hBitmap);
  if (m_pBitmapInfo) HeapFree(GetProcessHeap(), 0, m_pBitmapInfo);
  // The count is zeroed below, so a second call, such as Release after a failed load, passes 0 and
  // returns no bytes twice.
  ReturnPictureStorage(m_nStorageBytes);
  m_pBits = nullptr;
  m_hBitmap = nullptr;
  m_pBitmapInfo = nullptr;
  m_nStorageBytes = 0;
}

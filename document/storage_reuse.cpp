// The spare storage of a load context.
#include "document/storage_reuse.h"

#include <mutex>

#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/storage_budget.h"

namespace {

// Frees the spare; the caller holds the spare lock.
void FreeSpare(LoadContext* context) {
  if (context->m_hSpareBitmap == nullptr) return;
  DeleteObject(context->m_hSpareBitmap);
  ReturnPictureStorage(context->m_nSpareBytes);
  context->m_hSpareBitmap = nullptr;
  context->m_nSpareBytes = 0;
}

}  // namespace

void ReleaseKeepingStorage(LoadContext* context, LoadedImage* picture) {
  if (context != nullptr && picture->m_bHasPixels && picture->m_hBitmap != nullptr) {
    const std::lock_guard<std::mutex> hold(context->m_spareLock);
    FreeSpare(context);
    context->m_hSpareBitmap = picture->m_hBitmap;
    context->m_nSpareWidth = picture->m_nWidth;
    context->m_nSpareHeight = picture->m_nHeight;
    context->m_nSpareBytes = picture->m_nStorageBytes;
    picture->m_hBitmap = nullptr;
    picture->m_nStorageBytes = 0;
  }
  picture->Release();
}

HBITMAP TakeSpareStorage(LoadContext* context, LONG width, LONG height, std::int64_t bytes) {
  const std::lock_guard<std::mutex> hold(context->m_spareLock);
  HBITMAP spare = context->m_hSpareBitmap;
  if (spare == nullptr) return nullptr;
  if (context->m_nSpareWidth != width || context->m_nSpareHeight != height || context->m_nSpareBytes != bytes ||
      !RenewDeviceBitmap(spare)) {
    FreeSpare(context);
    return nullptr;
  }
  context->m_hSpareBitmap = nullptr;
  context->m_nSpareBytes = 0;
  return spare;
}

void DropSpareStorage(LoadContext* context) {
  const std::lock_guard<std::mutex> hold(context->m_spareLock);
  FreeSpare(context);
}

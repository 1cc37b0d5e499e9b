// The program's spare picture storage.
#include "document/storage_reuse.h"

#include <mutex>

#include "document/loaded_image.h"
#include "document/storage_budget.h"

namespace {

// The bitmap of a picture let go, owned here until a picture takes it.
struct Spare {
  std::mutex mutex;  // guards what follows
  HBITMAP bitmap = nullptr;
  LONG width = 0;
  LONG height = 0;
  std::int64_t bytes = 0;

  // The caller holds the mutex.
  void Free() {
    // Makes the call harmless when there is no spare. Otherwise the bitmap and its count go
    // together.
    if (bitmap == nullptr) return;
    DeleteObject(bitmap);
    ReturnPictureStorage(bytes);
    bitmap = nullptr;
    bytes = 0;
  }
};

Spare& TheSpare() {
  static Spare spare;
  return spare;
}

}  // namespace

void ReleaseKeepingStorage(LoadedImage* picture) {
  if (picture->m_bHasPixels && picture->m_hBitmap != nullptr) {
    Spare& spare = TheSpare();
    const std::lock_guard<std::mutex> hold(spare.mutex);
    spare.Free();
    spare.bitmap = picture->m_hBitmap;
    spare.width = picture->m_nWidth;
    spare.height = picture->m_nHeight;
    spare.bytes = picture->m_nStorageBytes;
    // The bitmap and its count now belong to the spare, so both are taken from the picture before
    // Release runs.
    picture->m_hBitmap = nullptr;
    picture->m_nStorageBytes = 0;
  }
  picture->Release();
}

HBITMAP TakeSpareStorage(LONG width, LONG height, std::int64_t bytes) {
  Spare& spare = TheSpare();
  const std::lock_guard<std::mutex> hold(spare.mutex);
  if (spare.bitmap == nullptr) return nullptr;
  // Bytes are compared too, since the same size at another pixel depth takes different storage.
  // Renewal is tried only on a match, and a spare that cannot be renewed is freed.
  if (spare.width != width || spare.height != height || spare.bytes != bytes || !RenewDeviceBitmap(spare.bitmap)) {
    spare.Free();
    return nullptr;
  }
  HBITMAP taken = spare.bitmap;
  // Cleared without ReturnPictureStorage: the count passes to the taker, which must not reserve
  // again.
  spare.bitmap = nullptr;
  spare.bytes = 0;
  return taken;
}

void DropSpareStorage() {
  Spare& spare = TheSpare();
  const std::lock_guard<std::mutex> hold(spare.mutex);
  spare.Free();
}

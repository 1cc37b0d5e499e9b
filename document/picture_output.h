// What every reader shares to shape a picture for the display: the display
// tests, the logical palette and the bottom-up DIB row and header shapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "document/bitmap_sink.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

struct LoadContext;

// 2 to the power of the display's bits per pixel (64 bits: no wrap at 32).
std::int64_t GetDeviceColorCount(HDC dc);
// True for a display of at most 256 colours with a settable palette.
bool IsPaletteDisplay(HDC dc);
// Sets context.m_pImage->m_hPalette (none on a non-palette display or for
// an empty colour map). colormap: three rows, red, green, blue.
void CreateImagePalette(HDC dc, LoadContext* context, int colorCount, BYTE* const* colormap);
void ComputeRowStride(LONG width, LONG& stride, LONG& pad, bool trueColor);
// A header from the process heap: 40 bytes for 24 bits, with a 256-entry
// colour table for 8 bits. Null when it cannot be allocated.
BITMAPINFO* CreateDibHeader(LONG height, LONG width, bool trueColor, int colorCount, BYTE* const* colormap);

// Rows of one picture's 8-bit pixels, from the process heap (not cleared).
// Null when the heap refuses them or they would pass the storage limit
// (2 GiB by default, the most a device bitmap may take too): a huge header
// then fails with PictureMemoryText instead of exhausting memory.
BYTE* AllocatePictureRows(std::int64_t bytes);
std::int64_t GetPictureStorageLimit();
// Pictures this small are never refused for claiming more pixels than the
// file's bytes could code: they cost a few megabytes at most, and their data
// fails with its own text.
constexpr std::uint64_t kSmallPicturePixels = std::uint64_t{1} << 20;

// Bytes of a picture's own storage: 8-bit DIB rows, or the display's rows
// padded to 32 bits for a device bitmap.
std::int64_t PictureStorageBytes(HDC dc, LONG width, LONG height, bool trueColor);
// Whether a picture of that size, 8-bit rows or a device bitmap, stays
// within the limit together with `readerBytes` the reader holds for the
// whole picture (an interlaced GIF's array). Readers ask before the decoder
// allocates anything.
bool PictureStorageFits(HDC dc, LONG width, LONG height, bool trueColor, std::int64_t readerBytes = 0);
void SetPictureStorageLimit(std::int64_t bytes);
// The failure text for a picture whose storage cannot be had.
void PictureMemoryText(char* buffer, std::size_t size, LONG width, LONG height);

// Maps a picture file for a loader. FALSE, with "The file is too large" in
// the load message buffer, for a file a reader cannot count in 32 bits; any
// other file that cannot be mapped gives no bytes, so that the reader's
// first bounds check fails with its own text.
BOOL MapPictureFile(const char* path, MappedFile& file);
extern const char kFileTooLargeText[];

// What the picture storage step makes: the picture's size and form, and the
// colour map its 8-bit header carries.
struct PictureShape {
  LONG width = 0;
  LONG height = 0;
  bool trueColor = false;  // a device bitmap; otherwise 8-bit rows with a colour table
  int colorCount = 0;
  BYTE* const* colormap = nullptr;  // red, green, blue rows, or null
  std::int64_t readerBytes = 0;     // what the reader holds for the whole picture besides
};

// The picture storage step of every loader: sets the picture's size, then
// makes its DIB header and either its 8-bit rows (m_pBits) or its device
// bitmap and, when `sink` is given, the sink that fills it in bands. With all
// of it made the picture has pixels, so its Release frees them (on the UI
// thread: a view may be drawing rows that arrived). When any part passes the
// storage limit or cannot be had, FALSE with PictureMemoryText in the load
// message buffer and nothing left behind.
BOOL CreatePictureStorage(HDC dc, LoadContext* context, const PictureShape& shape, std::optional<BitmapSink>* sink);
// A failed load's storage: freed (LoadedImage::FreeStorage) while the
// picture has no pixels yet, left to the UI thread's Release once it has.
class LoadedImage;
void ReleaseStorageWithoutPixels(LoadedImage* image);

// What every reader shares to shape a picture for the display: the display
// tests, the logical palette and the bottom-up DIB row and header shapes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/gdi.h"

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
// Whether a picture of that size, 8-bit rows or a device bitmap, stays
// within the limit. Readers ask before the decoder allocates anything.
bool PictureStorageFits(HDC dc, LONG width, LONG height, bool trueColor);
void SetPictureStorageLimit(std::int64_t bytes);
// The failure text for a picture whose storage cannot be had.
void PictureMemoryText(char* buffer, std::size_t size, LONG width, LONG height);

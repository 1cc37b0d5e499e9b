// The software GDI the loaders and the view draw through: the display model,
// device contexts, DIB transfers, device bitmaps and palettes.
// (The loaders' part is declared here; the view's drawing operations join it.)
#pragma once

#include "platform/kernel/wintypes.h"

// ---- The display model -----------------------------------------------------
// What the program believes the screen to be. The default is the primary
// screen (true colour, no palette); tests and the decode tool choose any.
struct DisplayModel {
  int bitsPerPixel = 32;   // 8, 16, 24 or 32
  bool hasPalette = false; // RC_PALETTE: a settable system palette (8-bit only)
  int screenWidth = 1024;  // SM_CXSCREEN, device pixels
  int screenHeight = 768;  // SM_CYSCREEN

  static DisplayModel Palette8(int w = 1024, int h = 768) { return {8, true, w, h}; }
  static DisplayModel Rgb16(int w = 1024, int h = 768) { return {16, false, w, h}; }
  static DisplayModel Rgb24(int w = 1024, int h = 768) { return {24, false, w, h}; }
  static DisplayModel Rgb32(int w = 1024, int h = 768) { return {32, false, w, h}; }
};
// Thread-safe; set before any DC or bitmap is made (tests, tool, start-up).
void SetDisplayModel(const DisplayModel& model);
DisplayModel GetDisplayModel();

// ---- Device capabilities and metrics ------------------------------------
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int RC_PALETTE = 0x0100;
int GetDeviceCaps(HDC dc, int index);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);

// ---- DIB types (reference layout and field names) -------------------------
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

// Room for a full 256-entry colour table; a 24-bit header is the first 40
// bytes alone (callers allocate only sizeof(BITMAPINFOHEADER) for it).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

// ---- Palettes ------------------------------------------------------------
struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
// Room for 256 entries; palNumEntries says how many count.
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[256];
};
HPALETTE CreatePalette(const LOGPALETTE* palette);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);

// ---- Device contexts and bitmaps ---------------------------------------------
// A DC over no surface that reports the display model: the load thread's
// display DC (caps, bitmap creation and SetDIBits only; safe off the UI
// thread). Freed with DeleteDC.
HDC CreateDisplayDC();
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);

// A device bitmap in the display's format; null when it cannot be made.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Writes `lines` bottom-up DIB rows starting at scan line `start` (0 is the
// bitmap's bottom row). Returns the number of lines written.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// Reads rows back as a bottom-up DIB in the format `info` asks for (24-bit).
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);

BOOL DeleteObject(HBITMAP object);
BOOL DeleteObject(HPALETTE object);

// The software GDI the loaders and the view draw through: the display model,
// device contexts, DIB transfers, device bitmaps and palettes.
#pragma once

#include "platform/kernel/wintypes.h"

// ---- The display model -----------------------------------------------------
// What the program believes the screen to be. The GUI sets it at start-up
// from the primary screen (DisplayModelFromPrimaryScreen, surface_dc.h, and
// the platform's display setting); tests and the decode tool choose any.
// Until it is set: 1024x768, 32 bits, no palette.
struct DisplayModel {
  int bitsPerPixel = 32;    // 8, 16, 24 or 32
  bool hasPalette = false;  // RC_PALETTE: a settable system palette (8-bit only)
  int screenWidth = 1024;   // SM_CXSCREEN, device pixels
  int screenHeight = 768;   // SM_CYSCREEN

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
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;
int GetDeviceCaps(HDC dc, int index);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXMINTRACK = 34;  // a captioned window's smallest size, the classic platform's
constexpr int SM_CYMINTRACK = 35;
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
// Makes a device bitmap black again for another picture of its size, in the
// pages it already has: a few threads clear it as a fresh bitmap is filled
// (a writer waits only for the rows it writes), and its kept stretches go.
// FALSE for a bitmap selected into a memory DC or a stock one.
BOOL RenewDeviceBitmap(HBITMAP bitmap);
// Writes `lines` bottom-up DIB rows starting at scan line `start` (0 is the
// bitmap's bottom row). Returns the number of lines written.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// For a loader that decodes straight into the display's pixels: the first
// byte of image row `row` (0 is the top row) once rows [row, row + count)
// may be written, with the distance between rows in *stride. Only for
// bitmaps whose pixels are blue, green, red bytes (24-bit displays) or blue,
// green, red, 0xFF (32-bit displays); null for any other bitmap or rows
// outside it. The caller keeps drawing off the bitmap (its lock) meanwhile.
BYTE* DeviceBitmapRows(HBITMAP bitmap, int row, int count, LONG* stride);
// Returns once rows [row, row + count) of a fresh bitmap may be written (the
// system's first zeroing of their pages, done here where no thread has
// reached them yet): called before the caller's lock, so that writers of
// other rows do not wait for it.
void PrepareDeviceBitmapRows(HBITMAP bitmap, int row, int count);
// The pixels of a device bitmap, for reading (tools and tests), once its
// first fill is done: top row first. Null for a null or stock handle.
struct DeviceBitmapLayout {
  int width = 0;
  int height = 0;
  LONG stride = 0;       // bytes from one row to the next
  int bitsPerPixel = 0;  // 8: system palette indices; 16: 5-6-5 words; 24: B, G, R bytes; 32: 0xFFRRGGBB words
};
const BYTE* DeviceBitmapBits(HBITMAP bitmap, DeviceBitmapLayout* layout);
// Reads rows back as a bottom-up DIB in the format `info` asks for (24-bit).
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);

BOOL DeleteObject(HBITMAP object);
BOOL DeleteObject(HPALETTE object);

// ---- Raster operations and drawing state ---------------------------------
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr DWORD DSTINVERT = 0x00550009;

// Stretch modes (the STRETCH_ names are the same modes).
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;
// The previous mode, or 0 when `mode` is not one of the four.
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

// Binary raster operations of lines.
constexpr int R2_BLACK = 1;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOP = 11;
constexpr int R2_COPYPEN = 13;
constexpr int R2_WHITE = 16;
// The previous mode, or 0 when `mode` is not a binary raster operation 1..16.
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);

// The colour adjustment halftone stretching applies. Members keep the
// reference ranges; values outside them are drawn as the nearest end.
struct COLORADJUSTMENT {
  WORD caSize;             // sizeof(COLORADJUSTMENT)
  WORD caFlags;            // CA_NEGATIVE (CA_LOG_FILTER is kept but not used)
  WORD caIlluminantIndex;  // ILLUMINANT_DEVICE_DEFAULT .. ILLUMINANT_F2 (not used when drawing)
  WORD caRedGamma;         // 2500..65000, 10000 = 1.0
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;  // 0..4000: input level (in 1/10000) drawn as black
  WORD caReferenceWhite;  // 6000..10000: input level drawn as white
  SHORT caContrast;       // -100..100, 0 = none
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;  // positive towards red, negative towards green
};
static_assert(sizeof(COLORADJUSTMENT) == 24);
constexpr WORD CA_NEGATIVE = 0x0001;
constexpr WORD CA_LOG_FILTER = 0x0002;
constexpr WORD ILLUMINANT_DEVICE_DEFAULT = 0;
constexpr WORD RGB_GAMMA_MIN = 2500;
constexpr WORD RGB_GAMMA_MAX = 65000;
constexpr WORD REFERENCE_BLACK_MAX = 4000;
constexpr WORD REFERENCE_WHITE_MIN = 6000;
constexpr SHORT COLOR_ADJ_MIN = -100;
constexpr SHORT COLOR_ADJ_MAX = 100;
// A DC starts with this record: size 24, no flags, gammas 10000, black 0,
// white 10000 and the four adjustments 0.
BOOL GetColorAdjustment(HDC dc, COLORADJUSTMENT* adjustment);
BOOL SetColorAdjustment(HDC dc, const COLORADJUSTMENT* adjustment);

BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);

// ---- Coordinates and clipping ----------------------------------------------
// Device = logical + viewport origin. A scroll view sets the origin to minus
// its scroll position.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);

constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
// The clip box in logical coordinates: the DC's clip rectangle within its
// surface. Returns NULLREGION when it is empty, RGN_ERROR for a bad DC.
int GetClipBox(HDC dc, LPRECT rect);

// ---- Objects selected into DCs ---------------------------------------------
// Selects a device bitmap into a memory DC; returns the previous bitmap (the
// DC's stock 1x1 bitmap at first), or null when the DC is not a memory DC.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
// The previous palette (the stock palette of the 20 static colours at first).
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// Maps the DC's palette onto the system palette: in the foreground it takes
// over every non-static entry, in the background it only fills free ones.
// Returns how many system entries changed; 0 on a display without a palette.
UINT RealizePalette(HDC dc);
// Makes the next RealizePalette of the palette map it afresh.
BOOL UnrealizeObject(HPALETTE palette);
HPALETTE GetStockPalette();  // DEFAULT_PALETTE

constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// ---- Transfers -----------------------------------------------------------------
// Draws scan lines `startScan`..`startScan + lines - 1` of a bottom-up DIB
// (the rows in `bits`) that fall in the source rectangle whose lower left
// corner is (xSrc, ySrc), one to one at (x, y). Returns the lines given.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage);
// Stretches a source rectangle of a DIB onto the destination rectangle in the
// DC's stretch mode. ySrc counts from the DIB's bottom row. Returns the
// source height, 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// SRCCOPY from another DC, or BLACKNESS/WHITENESS/DSTINVERT (source unused).
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC dest, int xDest, int yDest, int destWidth, int destHeight, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop);

// ---- Lines and text ------------------------------------------------------------
// Lines are one pixel wide with the stock black pen; LineTo does not draw
// its end point.
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);

constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOPREFIX = 0x0800;
// Draws `text` (`count` bytes, or up to its terminator when count is -1) in
// the application's font within `rect`. Returns the text height, 0 when
// nothing could be drawn (no GUI application).
int DrawText(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);

// Pixel rows of the sources the GDI reads (DIBs and device bitmaps) and the
// conversion of colours into each device format.
//
// Device formats, named by their QImage formats: 32-bit is RGB32
// (0xFFRRGGBB), 24-bit BGR888 (bytes blue, green, red), 16-bit RGB16 (5-6-5,
// each channel's high bits kept), 8-bit Indexed8 whose values are
// system-palette entries; a colour goes to the entry PaletteSnapshot::Nearest
// gives.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/system_palette.h"

enum class SourceKind {
  Bgr24,    // blue, green, red bytes (24-bit DIBs, BGR888 bitmaps)
  Bgrx32,   // 0xFFRRGGBB words, i.e. blue, green, red, pad bytes (RGB32 bitmaps)
  Rgb565,   // 16-bit words
  Indexed,  // one byte per pixel through `lut`
};

// A read-only picture addressed top row first.
struct SourceImage {
  const std::uint8_t* top = nullptr;  // first byte of the top row
  std::ptrdiff_t stride = 0;          // bytes from a row to the one below it (negative for bottom-up DIBs)
  int width = 0;
  int height = 0;
  SourceKind kind = SourceKind::Bgr24;
  const QRgb* lut = nullptr;  // Indexed: 256 colours

  const std::uint8_t* Row(int y) const { return top + static_cast<std::ptrdiff_t>(y) * stride; }
  int BytesPerPixel() const;
};

// A bottom-up DIB (8-bit with colour table or 24-bit, rows padded to 4) of
// `rows` scan lines as a SourceImage; `lut` receives the colour table. False
// for any other format.
bool DescribeDib(const BITMAPINFO* info, const void* bits, int rows, std::vector<QRgb>& lut, SourceImage& out);
// A device bitmap's or backing image's pixels; Indexed8 reads through the
// system palette.
SourceImage DescribePixels(const DevicePixels& pixels, const PaletteSnapshot& palette);

// Converts source pixels into one device format, with the per-colour work
// of indexed sources done once.
class RowConverter {
 public:
  RowConverter(const SourceImage& source, QImage::Format destFormat, std::shared_ptr<const PaletteSnapshot> palette);
  // n pixels from source row y, column x, to `dest` (the first pixel's byte).
  void Convert(int y, int x, int n, std::uint8_t* dest) const;

 private:
  SourceImage source_;
  QImage::Format format_;
  std::shared_ptr<const PaletteSnapshot> palette_;
  std::vector<std::uint32_t> lut_;  // Indexed source: each index as a device pixel
};

// Colours to device pixels. `in` holds QRgb values (alpha ignored).
void StoreColors(const QRgb* in, int n, QImage::Format format, std::uint8_t* dest, const PaletteSnapshot& palette);
// Device pixels to colours (through `palette` for Indexed8).
void LoadColors(const SourceImage& source, int y, int x, int n, QRgb* out);
// One colour as a device pixel value.
std::uint32_t DevicePixel(QRgb color, QImage::Format format, const PaletteSnapshot& palette);
int FormatBytes(QImage::Format format);

inline std::uint16_t To565(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
inline QRgb From565(std::uint16_t v) {
  const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return qRgb(static_cast<int>((r << 3) | (r >> 2)), static_cast<int>((g << 2) | (g >> 4)),
              static_cast<int>((b << 3) | (b >> 2)));
}

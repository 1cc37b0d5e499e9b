// Device bitmaps and the DIB transfers into and out of them (the loaders'
// band writes run here, on the load thread).
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/pixel_rows.h"
#include "platform/gdi/surface_dc.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A run of pages of our own, mapped for one large device bitmap.
struct PixelMapping {
  void* base;
  std::size_t bytes;
};

void UnmapPixels(void* info) {
  auto* mapping = static_cast<PixelMapping*>(info);
  munmap(mapping->base, mapping->bytes);
  delete mapping;
}

// Storage for a large bitmap straight from the system: its pages start out
// zero (black in every device format but 32-bit, whose unused byte is 0xFF)
// and are aligned to and advised for huge pages, so that first touching a
// picture-sized bitmap costs a fault per 2 MB instead of one per 4 KB.
// Null when the system refuses; the caller then lets QImage allocate.
PixelMapping* MapPixels(std::size_t bytes) {
  const std::size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  // Trim the mapping to a huge-page boundary on both ends.
  auto* start = static_cast<std::uint8_t*>(raw);
  auto* aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) &
                                                  ~std::uintptr_t{kHugePage - 1});
  if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
  const std::size_t tail = static_cast<std::size_t>(start + size + kHugePage - (aligned + size));
  if (tail > 0) munmap(aligned + size, tail);
  madvise(aligned, size, MADV_HUGEPAGE);  // only advice: without huge pages it works as before
  auto* mapping = new (std::nothrow) PixelMapping{aligned, size};
  if (!mapping) munmap(aligned, size);
  return mapping;
}

// A black image in the display's format.
QImage BlackImage(int width, int height, QImage::Format format) {
  const auto bytesPerLine = static_cast<std::size_t>(((width * FormatBytes(format) + 3) / 4) * 4);
  const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(height);
  QImage image;
  PixelMapping* mapping = bytes >= kHugePage ? MapPixels(bytes) : nullptr;
  if (mapping) {
    image = QImage(static_cast<uchar*>(mapping->base), width, height, static_cast<qsizetype>(bytesPerLine), format,
                   UnmapPixels, mapping);
    if (image.isNull()) {
      UnmapPixels(mapping);
      return image;
    }
    if (format == QImage::Format_RGB32) image.fill(Qt::black);  // the fresh pages are black already otherwise
    return image;
  }
  image = QImage(width, height, format);
  if (image.isNull()) return image;
  if (format == QImage::Format_Indexed8) {
    image.fill(0);
  } else {
    image.fill(Qt::black);
  }
  return image;
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (!dc || width <= 0 || height <= 0) return nullptr;
  // QImage keeps its byte count within what it can address; check first so
  // that a huge request fails here rather than inside Qt.
  const long long bytes = static_cast<long long>(width) * height * 4;
  if (bytes > (1LL << 31) - 1) return nullptr;
  const DisplayModel model = GetDisplayModel();
  // Rows not yet written show as the background.
  QImage image = BlackImage(width, height, DeviceFormat(model));
  if (image.isNull()) return nullptr;
  if (image.format() == QImage::Format_Indexed8) {
    const auto table = SystemPaletteColorTable();
    image.setColorTable(QList<QRgb>(table.begin(), table.end()));
  }
  auto* bitmap = new HBITMAP__;
  bitmap->image = std::move(image);
  return bitmap;
}

BOOL DeleteObject(HBITMAP object) {
  if (!object) return FALSE;
  if (object->stock) return TRUE;
  if (object->selectedCount.load() > 0) return FALSE;  // still selected into a memory DC
  delete object;
  return TRUE;
}

const QImage* DeviceBitmapImage(HBITMAP bitmap) { return bitmap ? &bitmap->image : nullptr; }

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  if (!dc || !bitmap || bitmap->stock || !bits || !info || usage != DIB_RGB_COLORS || lines == 0) return 0;
  const long long total =
      info->bmiHeader.biHeight < 0 ? -static_cast<long long>(info->bmiHeader.biHeight) : info->bmiHeader.biHeight;
  if (start >= total) return 0;
  const int count = static_cast<int>(std::min<long long>(lines, total - start));
  std::vector<QRgb> lut;
  SourceImage src;
  if (!DescribeDib(info, bits, count, lut, src)) return 0;
  QImage& image = bitmap->image;
  RowConverter convert(src, image.format(), SystemPalette());
  const int width = std::min(src.width, image.width());
  const bool bottomUp = info->bmiHeader.biHeight > 0;
  for (int k = 0; k < count; ++k) {
    const long long scan = static_cast<long long>(start) + k;
    const long long row = bottomUp ? total - 1 - scan : scan;
    if (row < 0 || row >= image.height()) continue;
    // Buffer row k holds scan line start + k; SourceImage counts from the top.
    const int y = bottomUp ? count - 1 - k : k;
    convert.Convert(y, 0, width, image.scanLine(static_cast<int>(row)));
  }
  return count;
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  if (!dc || !bitmap || !info || usage != DIB_RGB_COLORS) return 0;
  const QImage& image = bitmap->image;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits) {
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = image.width();
    h.biHeight = image.height();
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(((3 * image.width() + 3) & ~3) * image.height());
    h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
    h.biClrUsed = h.biClrImportant = 0;
    return image.height();
  }
  if (h.biBitCount != 24 && h.biBitCount != 32) return 0;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biCompression != BI_RGB) return 0;
  const long long total = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  if (start >= total) return 0;
  const int count = static_cast<int>(std::min<long long>(lines, total - start));
  const std::size_t rowBytes = (static_cast<std::size_t>(h.biWidth) * (h.biBitCount / 8) + 3) & ~std::size_t{3};
  const SourceImage src = DescribeImage(image, *SystemPalette());
  const int width = std::min<int>(h.biWidth, image.width());
  std::vector<QRgb> colors(static_cast<std::size_t>(width));
  const bool bottomUp = h.biHeight > 0;
  for (int k = 0; k < count; ++k) {
    auto* out = static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(k) * rowBytes;
    std::memset(out, 0, rowBytes);
    const long long scan = static_cast<long long>(start) + k;
    const long long row = bottomUp ? total - 1 - scan : scan;
    if (row < 0 || row >= image.height()) continue;
    LoadColors(src, static_cast<int>(row), 0, width, colors.data());
    for (int x = 0; x < width; ++x) {
      const QRgb c = colors[static_cast<std::size_t>(x)];
      std::uint8_t* p = out + static_cast<std::size_t>(x) * (h.biBitCount / 8);
      p[0] = static_cast<std::uint8_t>(qBlue(c));
      p[1] = static_cast<std::uint8_t>(qGreen(c));
      p[2] = static_cast<std::uint8_t>(qRed(c));
    }
  }
  return count;
}

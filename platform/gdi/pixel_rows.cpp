// Row conversions between the DIB layouts and the device formats.
#include "platform/gdi/pixel_rows.h"

#include <cstring>

int SourceImage::BytesPerPixel() const {
  switch (kind) {
    case SourceKind::Bgr24:
      return 3;
    case SourceKind::Bgrx32:
      return 4;
    case SourceKind::Rgb565:
      return 2;
    case SourceKind::Indexed:
      return 1;
  }
  return 1;
}

int FormatBytes(QImage::Format format) {
  switch (format) {
    case QImage::Format_Indexed8:
      return 1;
    case QImage::Format_RGB16:
      return 2;
    case QImage::Format_BGR888:
      return 3;
    default:
      return 4;
  }
}

bool DescribeDib(const BITMAPINFO* info, const void* bits, int rows, std::vector<QRgb>& lut, SourceImage& out) {
  if (!info || !bits) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
      h.biCompression != BI_RGB || (h.biBitCount != 8 && h.biBitCount != 24) || rows <= 0)
    return false;
  const std::ptrdiff_t rowBytes = h.biBitCount == 24 ? 3 * static_cast<std::ptrdiff_t>(h.biWidth) : h.biWidth;
  const std::ptrdiff_t stride = (rowBytes + 3) & ~std::ptrdiff_t{3};
  const auto* base = static_cast<const std::uint8_t*>(bits);
  out.width = h.biWidth;
  out.height = rows;
  if (h.biHeight > 0) {  // bottom-up: the buffer's first row is the lowest
    out.top = base + (rows - 1) * stride;
    out.stride = -stride;
  } else {
    out.top = base;
    out.stride = stride;
  }
  if (h.biBitCount == 24) {
    out.kind = SourceKind::Bgr24;
    out.lut = nullptr;
    return true;
  }
  // biClrUsed 0 means a full table; entries past the used count are black.
  const DWORD used = h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : h.biClrUsed;
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(info) + h.biSize);
  lut.assign(256, qRgb(0, 0, 0));
  for (DWORD i = 0; i < used; ++i) lut[i] = qRgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
  out.kind = SourceKind::Indexed;
  out.lut = lut.data();
  return true;
}

SourceImage DescribeImage(const QImage& image, const PaletteSnapshot& palette) {
  SourceImage s;
  s.top = image.constBits();
  s.stride = image.bytesPerLine();
  s.width = image.width();
  s.height = image.height();
  switch (image.format()) {
    case QImage::Format_Indexed8:
      s.kind = SourceKind::Indexed;
      s.lut = palette.Colors().data();
      break;
    case QImage::Format_RGB16:
      s.kind = SourceKind::Rgb565;
      break;
    case QImage::Format_BGR888:
      s.kind = SourceKind::Bgr24;
      break;
    default:
      s.kind = SourceKind::Bgrx32;
      break;
  }
  return s;
}

std::uint32_t DevicePixel(QRgb c, QImage::Format format, const PaletteSnapshot& palette) {
  switch (format) {
    case QImage::Format_Indexed8:
      return palette.Nearest(c);
    case QImage::Format_RGB16:
      return To565(static_cast<unsigned>(qRed(c)), static_cast<unsigned>(qGreen(c)), static_cast<unsigned>(qBlue(c)));
    case QImage::Format_BGR888:
      return c & 0xFFFFFF;
    default:
      return 0xFF000000u | c;
  }
}

void StoreColors(const QRgb* in, int n, QImage::Format format, std::uint8_t* dest, const PaletteSnapshot& palette) {
  switch (format) {
    case QImage::Format_Indexed8:
      for (int i = 0; i < n; ++i) dest[i] = palette.Nearest(in[i]);
      break;
    case QImage::Format_RGB16: {
      auto* d = reinterpret_cast<std::uint16_t*>(dest);
      for (int i = 0; i < n; ++i) {
        const QRgb c = in[i];
        d[i] = static_cast<std::uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
      }
      break;
    }
    case QImage::Format_BGR888:
      for (int i = 0; i < n; ++i) {
        const QRgb c = in[i];
        dest[3 * i] = static_cast<std::uint8_t>(c);
        dest[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        dest[3 * i + 2] = static_cast<std::uint8_t>(c >> 16);
      }
      break;
    default: {
      auto* d = reinterpret_cast<std::uint32_t*>(dest);
      for (int i = 0; i < n; ++i) d[i] = 0xFF000000u | in[i];
      break;
    }
  }
}

void LoadColors(const SourceImage& s, int y, int x, int n, QRgb* out) {
  const std::uint8_t* row = s.Row(y);
  switch (s.kind) {
    case SourceKind::Bgr24: {
      const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x);
      for (int i = 0; i < n; ++i, p += 3) out[i] = qRgb(p[2], p[1], p[0]);
      break;
    }
    case SourceKind::Bgrx32: {
      const auto* p = reinterpret_cast<const std::uint32_t*>(row) + x;
      for (int i = 0; i < n; ++i) out[i] = 0xFF000000u | p[i];
      break;
    }
    case SourceKind::Rgb565: {
      const auto* p = reinterpret_cast<const std::uint16_t*>(row) + x;
      for (int i = 0; i < n; ++i) out[i] = From565(p[i]);
      break;
    }
    case SourceKind::Indexed: {
      const std::uint8_t* p = row + x;
      for (int i = 0; i < n; ++i) out[i] = 0xFF000000u | s.lut[p[i]];
      break;
    }
  }
}

RowConverter::RowConverter(const SourceImage& source, QImage::Format destFormat,
                           std::shared_ptr<const PaletteSnapshot> palette)
    : source_(source), format_(destFormat), palette_(std::move(palette)) {
  if (source_.kind == SourceKind::Indexed) {
    lut_.resize(256);
    for (int i = 0; i < 256; ++i) lut_[static_cast<std::size_t>(i)] = DevicePixel(source_.lut[i], format_, *palette_);
  }
}

namespace {

// 24-bit BGR to RGB32: the loaders' band writes and direct paints.
void Bgr24ToRgb32(const std::uint8_t* s, int n, std::uint32_t* d) {
  for (int i = 0; i < n; ++i, s += 3) d[i] = 0xFF000000u | (std::uint32_t{s[2]} << 16) | (std::uint32_t{s[1]} << 8) | s[0];
}

void Bgr24ToRgb16(const std::uint8_t* s, int n, std::uint16_t* d) {
  for (int i = 0; i < n; ++i, s += 3) d[i] = To565(s[2], s[1], s[0]);
}

}  // namespace

void RowConverter::Convert(int y, int x, int n, std::uint8_t* dest) const {
  if (n <= 0) return;
  const std::uint8_t* row = source_.Row(y);
  if (source_.kind == SourceKind::Indexed) {
    const std::uint8_t* p = row + x;
    switch (format_) {
      case QImage::Format_Indexed8:
        for (int i = 0; i < n; ++i) dest[i] = static_cast<std::uint8_t>(lut_[p[i]]);
        return;
      case QImage::Format_RGB16: {
        auto* d = reinterpret_cast<std::uint16_t*>(dest);
        for (int i = 0; i < n; ++i) d[i] = static_cast<std::uint16_t>(lut_[p[i]]);
        return;
      }
      case QImage::Format_BGR888:
        for (int i = 0; i < n; ++i) {
          const std::uint32_t v = lut_[p[i]];
          dest[3 * i] = static_cast<std::uint8_t>(v);
          dest[3 * i + 1] = static_cast<std::uint8_t>(v >> 8);
          dest[3 * i + 2] = static_cast<std::uint8_t>(v >> 16);
        }
        return;
      default: {
        auto* d = reinterpret_cast<std::uint32_t*>(dest);
        for (int i = 0; i < n; ++i) d[i] = lut_[p[i]];
        return;
      }
    }
  }
  const int bpp = source_.BytesPerPixel();
  const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * bpp;
  // Same layout: a plain copy.
  if ((source_.kind == SourceKind::Bgr24 && format_ == QImage::Format_BGR888) ||
      (source_.kind == SourceKind::Bgrx32 && format_ == QImage::Format_RGB32) ||
      (source_.kind == SourceKind::Rgb565 && format_ == QImage::Format_RGB16)) {
    std::memcpy(dest, p, static_cast<std::size_t>(n) * static_cast<std::size_t>(bpp));
    return;
  }
  if (source_.kind == SourceKind::Bgr24 && format_ == QImage::Format_RGB32) {
    Bgr24ToRgb32(p, n, reinterpret_cast<std::uint32_t*>(dest));
    return;
  }
  if (source_.kind == SourceKind::Bgr24 && format_ == QImage::Format_RGB16) {
    Bgr24ToRgb16(p, n, reinterpret_cast<std::uint16_t*>(dest));
    return;
  }
  constexpr int kChunk = 256;
  QRgb colors[kChunk];
  for (int done = 0; done < n; done += kChunk) {
    const int m = n - done < kChunk ? n - done : kChunk;
    LoadColors(source_, y, x + done, m, colors);
    StoreColors(colors, m, format_, dest + static_cast<std::ptrdiff_t>(done) * FormatBytes(format_), *palette_);
  }
}

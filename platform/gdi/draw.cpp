// Lines in the binary raster operations and text through QPainter.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <cstring>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/pixel_rows.h"

namespace {

// The bits of a device pixel that hold colour (RGB32 keeps alpha opaque).
std::uint32_t ColorMask(QImage::Format format) {
  switch (format) {
    case QImage::Format_Indexed8:
      return 0xFF;
    case QImage::Format_RGB16:
      return 0xFFFF;
    default:
      return 0xFFFFFF;
  }
}

// A binary raster operation: code - 1 is the truth table of (pen, dest),
// bit (pen * 2 + dest) giving the result bit.
std::uint32_t Rop2(int code, std::uint32_t pen, std::uint32_t dest) {
  const unsigned t = static_cast<unsigned>(code - 1);
  std::uint32_t r = 0;
  if (t & 1) r |= ~pen & ~dest;
  if (t & 2) r |= ~pen & dest;
  if (t & 4) r |= pen & ~dest;
  if (t & 8) r |= pen & dest;
  return r;
}

void PlotRop2(const DevicePixels& image, int x, int y, int code, std::uint32_t pen) {
  const QImage::Format format = image.format;
  const int bpp = FormatBytes(format);
  std::uint8_t* p = image.Row(y) + static_cast<std::ptrdiff_t>(x) * bpp;
  std::uint32_t v = 0;
  std::memcpy(&v, p, static_cast<std::size_t>(bpp));
  const std::uint32_t mask = ColorMask(format);
  v = (v & ~mask) | (Rop2(code, pen, v) & mask);
  std::memcpy(p, &v, static_cast<std::size_t>(bpp));
}

}  // namespace

// Bresenham from the current position to (x, y), the end point excluded, so
// a closed outline touches each corner once.
BOOL LineTo(HDC dc, int x, int y) {
  if (!dc) return FALSE;
  const POINT from = dc->position;
  dc->position = POINT{x, y};
  const DevicePixels surface = SourcePixels(dc);
  if (surface.IsNull()) return FALSE;
  if (dc->rop2 == R2_NOP) return TRUE;
  const RECT clip = DeviceClip(dc);
  const std::uint32_t pen = DevicePixel(qRgb(0, 0, 0), surface.format, *SystemPalette());  // stock black pen
  DevicePixels image;  // taken for writing at the first pixel plotted
  long long x0 = static_cast<long long>(from.x) + dc->viewportOrg.x,
            y0 = static_cast<long long>(from.y) + dc->viewportOrg.y;
  const long long x1 = static_cast<long long>(x) + dc->viewportOrg.x,
                  y1 = static_cast<long long>(y) + dc->viewportOrg.y;
  const long long dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
  const int stepX = x1 > x0 ? 1 : -1, stepY = y1 > y0 ? 1 : -1;
  long long err = dx - dy;
  // A line far longer than any surface is cut to what can touch it.
  const long long limit = 4LL * (1 << 16) * 1024;
  for (long long n = 0; (x0 != x1 || y0 != y1) && n < limit; ++n) {
    if (x0 >= clip.left && x0 < clip.right && y0 >= clip.top && y0 < clip.bottom) {
      if (image.IsNull()) image = DrawingPixels(dc);
      PlotRop2(image, static_cast<int>(x0), static_cast<int>(y0), dc->rop2, pen);
    }
    const long long e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x0 += stepX;
    }
    if (e2 < dx) {
      err += dx;
      y0 += stepY;
    }
  }
  return TRUE;
}

int DrawText(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
  if (!dc || !text || !rect || !HasSurface(dc)) return 0;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;  // fonts need the GUI application
  const QString string = count < 0 ? QString::fromUtf8(text) : QString::fromUtf8(text, count);
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  if (width <= 0 || height <= 0) return 0;
  int flags = 0;
  flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  if (format & DT_SINGLELINE) {
    flags |= Qt::TextSingleLine;
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  } else {
    flags |= Qt::AlignTop | Qt::TextWordWrap;
  }
  if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;

  // The text is rendered as coverage into a mask, then blended into the
  // device pixels, so every device format (Indexed8 too) is drawn alike.
  // Only the text's own box (with a margin for anti-aliasing) is rendered
  // and blended: a window-sized rectangle costs no more than the text in it.
  const QFont font = QGuiApplication::font();
  const QRect textBox = QFontMetrics(font).boundingRect(QRect(0, 0, width, height), flags, string);
  const QRect bounds = textBox.adjusted(-2, -2, 2, 2) & QRect(0, 0, width, height);
  if (bounds.isEmpty()) return textBox.height();
  QImage mask(bounds.size(), QImage::Format_ARGB32_Premultiplied);
  if (mask.isNull()) return 0;
  mask.fill(Qt::transparent);
  {
    QPainter painter(&mask);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.translate(-bounds.topLeft());
    painter.drawText(QRect(0, 0, width, height), flags, string);
  }
  // Taken once: the reads below see the pixels written.
  const DevicePixels image = DrawingPixels(dc);
  const RECT clip = DeviceClip(dc);
  const int ox = rect->left + dc->viewportOrg.x, oy = rect->top + dc->viewportOrg.y;
  const auto palette = SystemPalette();
  const QRgb textColor = qRgb(GetRValue(dc->textColor), GetGValue(dc->textColor), GetBValue(dc->textColor));
  const QRgb bkColor = qRgb(GetRValue(dc->bkColor), GetGValue(dc->bkColor), GetBValue(dc->bkColor));
  const bool indexed = image.format == QImage::Format_Indexed8;
  const SourceImage view = DescribePixels(image, *palette);
  const int bpp = FormatBytes(image.format);
  for (int my = bounds.top(); my <= bounds.bottom(); ++my) {
    const int y = oy + my;
    if (y < clip.top || y >= clip.bottom) continue;
    const auto* coverage = reinterpret_cast<const QRgb*>(mask.constScanLine(my - bounds.top()));
    for (int mx = bounds.left(); mx <= bounds.right(); ++mx) {
      const int x = ox + mx;
      if (x < clip.left || x >= clip.right) continue;
      int a = qAlpha(coverage[mx - bounds.left()]);
      const bool opaque = dc->bkMode == OPAQUE;
      if (a == 0 && !opaque) continue;
      QRgb under;
      if (opaque) {
        under = bkColor;
      } else {
        LoadColors(view, y, x, 1, &under);
      }
      if (indexed) a = a >= 128 ? 255 : 0;  // no blending between palette entries
      const auto mix = [a](int f, int b) { return (f * a + b * (255 - a) + 127) / 255; };
      const QRgb c = qRgb(mix(qRed(textColor), qRed(under)), mix(qGreen(textColor), qGreen(under)),
                          mix(qBlue(textColor), qBlue(under)));
      StoreColors(&c, 1, image.format, image.Row(y) + static_cast<std::ptrdiff_t>(x) * bpp, *palette);
    }
  }
  return textBox.height();
}

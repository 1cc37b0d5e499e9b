// A device bitmap's pixels as a QImage, for the window layer and tests. Kept
// apart from bitmap.cpp so that the load path links no QImage code.
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/surface_dc.h"
#include "platform/gdi/system_palette.h"

const QImage* DeviceBitmapImage(HBITMAP bitmap) {
  if (!bitmap) return nullptr;
  WaitForPixels(bitmap);
  std::call_once(bitmap->imageOnce, [bitmap] {
    const DevicePixels& p = bitmap->pixels;
    // Over the bitmap's own pixels, not a copy: the image shows every later
    // write. Its colour table is set while no copy shares it, so the
    // pixels stay where they are.
    auto image = std::make_shared<QImage>(p.bits, p.width, p.height, static_cast<qsizetype>(p.stride), p.format);
    if (p.format == QImage::Format_Indexed8 && bitmap->colorTable) {
      const auto& colors = bitmap->colorTable->Colors();
      image->setColorTable(QList<QRgb>(colors.begin(), colors.end()));
    }
    bitmap->image = std::move(image);
  });
  return bitmap->image.get();
}

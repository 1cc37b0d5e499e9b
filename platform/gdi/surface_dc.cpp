// Backing images and their presentation, for the window layer.
#include "platform/gdi/surface_dc.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/gdi/gdi_objects.h"

QImage CreateBackingImage(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  QImage image(width, height, DeviceFormat(GetDisplayModel()));
  if (image.isNull()) return image;
  if (image.format() == QImage::Format_Indexed8) {
    const auto table = SystemPaletteColorTable();
    image.setColorTable(QList<QRgb>(table.begin(), table.end()));
    image.fill(0);
  } else {
    image.fill(Qt::black);
  }
  return image;
}

QImage PresentableImage(const QImage& backing) {
  if (backing.format() != QImage::Format_Indexed8) return backing;
  QImage shown = backing;
  const auto table = SystemPaletteColorTable();
  shown.setColorTable(QList<QRgb>(table.begin(), table.end()));
  return shown;
}

DisplayModel DisplayModelFromPrimaryScreen() {
  DisplayModel model;
  const QScreen* screen =
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
  if (!screen) return model;
  const qreal ratio = screen->devicePixelRatio();
  // A screen of depth 24 is a 24-bit display: a picture kept for it takes
  // three bytes a pixel, as it shows, not four.
  const int depth = screen->depth();
  model.bitsPerPixel = depth == 16 || depth == 24 ? depth : 32;
  model.hasPalette = false;
  model.screenWidth = static_cast<int>(screen->geometry().width() * ratio + 0.5);
  model.screenHeight = static_cast<int>(screen->geometry().height() * ratio + 0.5);
  return model;
}

DisplayModel ApplyDisplaySetting(const DisplayModel& screen, std::string_view setting) {
  DisplayModel model = screen;
  if (setting == "8") {
    model.bitsPerPixel = 8;
    model.hasPalette = true;
  } else if (setting == "16" || setting == "24" || setting == "32") {
    model.bitsPerPixel = setting == "16" ? 16 : setting == "24" ? 24 : 32;
    model.hasPalette = false;
  }
  return model;
}

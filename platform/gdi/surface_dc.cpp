// Backing images and their presentation, for the window layer.
#include "platform/gdi/surface_dc.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/pixel_rows.h"

QImage CreateBackingImage(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  QImage image(width, height, DeviceFormat(GetDisplayModel()));
  // A failed allocation leaves the image null, and the caller gets it back before any colour table
  // or fill is tried.
  if (image.isNull()) return image;
  if (image.format() == QImage::Format_Indexed8) {
    const auto table = SystemPaletteColorTable();
    image.setColorTable(QList<QRgb>(table.begin(), table.end()));
    // The 0 is a palette index, not a colour.
    image.fill(0);
  } else {
    image.fill(Qt::black);
  }
  return image;
}

QImage PresentableImage(const QImage& backing) {
  if (backing.format() != QImage::Format_Indexed8) return backing;
  // The copy shares the pixels until setColorTable detaches it, so the backing image keeps its own
  // table, at the cost of copying the pixels on each call.
  QImage shown = backing;
  const auto table = SystemPaletteColorTable();
  shown.setColorTable(QList<QRgb>(table.begin(), table.end()));
  return shown;
}

void DrawBacking(QPainter& painter, const QRectF& logical, const QImage& backing, const QRectF& device, double ratio) {
  // Rounding outwards and clipping make `pixels` equal to `device` only when `device` lies on
  // whole pixels inside the image. One starting at x = 10.5 and 20 wide becomes 10 to 31, fails
  // the test below and takes the general path.
  const QRect pixels = device.toAlignedRect().intersected(backing.rect());
  if (backing.format() == QImage::Format_BGR888 && ratio == 1.0 && QRectF(pixels) == device &&
      logical.size() == device.size()) {
    // Qt widens three-byte pixels for the window system several times more
    // slowly than our row conversion does; a strip at a time keeps the
    // scratch small.
    constexpr int kStripRows = 32;
    QImage strip(pixels.width(), std::min(kStripRows, pixels.height()), QImage::Format_RGB32);
    // An empty area or a failed allocation gives a null strip, and drawing falls through to the
    // general path.
    if (!strip.isNull()) {
      const SourceImage source{backing.constBits(), backing.bytesPerLine(), backing.width(), backing.height(),
                               SourceKind::Bgr24, nullptr};
      const RowConverter converter(source, QImage::Format_RGB32, nullptr);
      for (int y = pixels.top(); y <= pixels.bottom(); y += kStripRows) {
        // bottom() is the last row itself, hence the + 1. Seventy rows go as 32, 32 and 6, and the
        // source rectangle passed to drawImage keeps the rows left over from the previous strip
        // from being drawn.
        const int rows = std::min(kStripRows, pixels.bottom() + 1 - y);
        for (int k = 0; k < rows; ++k) converter.Convert(y + k, pixels.left(), pixels.width(), strip.scanLine(k));
        painter.drawImage(logical.topLeft() + QPointF(0, y - pixels.top()), strip, QRectF(0, 0, pixels.width(), rows));
      }
      return;
    }
  }
  QImage shown = PresentableImage(backing);
  shown.setDevicePixelRatio(ratio);
  painter.drawImage(logical, shown, device);
}

DisplayModel DisplayModelFromPrimaryScreen() {
  DisplayModel model;
  // The cast gives null both without an application object and with one that has no GUI, so
  // primaryScreen() is asked only when there are screens to know of; otherwise the default model
  // is returned.
  const QScreen* screen =
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
  if (!screen) return model;
  const qreal ratio = screen->devicePixelRatio();
  // A screen of depth 24 is a 24-bit display: a picture kept for it takes
  // three bytes a pixel, as it shows, not four.
  const int depth = screen->depth();
  // Depths other than 16 and 24, such as 30, are taken as 32.
  model.bitsPerPixel = depth == 16 || depth == 24 ? depth : 32;
  model.hasPalette = false;
  // Qt's geometry is in logical pixels. The cast truncates, so the 0.5 makes it round: 1097 * 1.75
  // = 1919.75 gives 1920 rather than 1919.
  model.screenWidth = static_cast<int>(screen->geometry().width() * ratio + 0.5);
  model.screenHeight = static_cast<int>(screen->geometry().height() * ratio + 0.5);
  return model;
}

std::optional<DisplayModel> ExpectedDisplayModel(std::string_view setting) {
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value ? value : "");
  };
  // Qt tries the platforms of a list in turn: the first is the likely one.
  std::string_view platform = variable("QT_QPA_PLATFORM");
  platform = platform.substr(0, platform.find(';'));
  // Qt prefers Wayland in a Wayland session unless told otherwise.
  if (platform.empty()) platform = variable("XDG_SESSION_TYPE") == "wayland" ? "wayland" : "xcb";
  DisplayModel screen;
  screen.hasPalette = false;
  if (platform.substr(0, 3) == "xcb" && !variable("DISPLAY").empty()) {
    screen.bitsPerPixel = 24;  // what X desktops run
  } else if (platform.substr(0, 7) == "wayland" && !variable("WAYLAND_DISPLAY").empty()) {
    screen.bitsPerPixel = 32;  // Qt's Wayland screens all have depth 32
  } else {
    return std::nullopt;
  }
  const DisplayModel model = ApplyDisplaySetting(screen, setting);
  if (model.hasPalette) return std::nullopt;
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

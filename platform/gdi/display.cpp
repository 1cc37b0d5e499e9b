// The display model the program believes in, and the device capabilities and
// metrics derived from it.
#include <mutex>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/system_palette.h"

namespace {

// Guards g_model. Readers copy the whole model under it, so one query never mixes fields of two
// models.
std::mutex g_modelMutex;
DisplayModel g_model;

DisplayModel Normalised(DisplayModel m) {
  // Any other depth becomes 32: 15 or 0, for instance, is stored as 32.
  if (m.bitsPerPixel != 8 && m.bitsPerPixel != 16 && m.bitsPerPixel != 24) m.bitsPerPixel = 32;
  // Only an 8-bit display can have a settable palette.
  if (m.bitsPerPixel != 8) m.hasPalette = false;
  if (m.screenWidth < 1) m.screenWidth = 1;
  if (m.screenHeight < 1) m.screenHeight = 1;
  return m;
}

}  // namespace

void SetDisplayModel(const DisplayModel& model) {
  {
    std::lock_guard lock(g_modelMutex);
    g_model = Normalised(model);
  }
  // Runs after the new model is stored and the lock released: the mutex is not recursive, so a
  // GetDisplayModel call from inside the reset would otherwise deadlock.
  ResetSystemPalette();
}

DisplayModel GetDisplayModel() {
  std::lock_guard lock(g_modelMutex);
  return g_model;
}

QImage::Format DeviceFormat(const DisplayModel& model) {
  switch (model.bitsPerPixel) {
    case 8:
      return QImage::Format_Indexed8;
    case 16:
      return QImage::Format_RGB16;
    case 24:
      // Blue comes first in memory, the byte order of 24-bit DIB rows.
      return QImage::Format_BGR888;
    default:
      return QImage::Format_RGB32;
  }
}

// The DC is only tested for null; a memory DC too reports the current display model, not its
// bitmap's format.
int GetDeviceCaps(HDC dc, int index) {
  if (!dc) return 0;
  const DisplayModel m = GetDisplayModel();
  const bool palette = m.hasPalette;
  switch (index) {
    case BITSPIXEL:
      return m.bitsPerPixel;
    case PLANES:
      return 1;
    case NUMCOLORS:
      // An 8-bit model without a settable palette also gives -1.
      return palette ? 20 : -1;
    case HORZRES:
      return m.screenWidth;
    case VERTRES:
      return m.screenHeight;
    case RASTERCAPS:
      return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB | (palette ? RC_PALETTE : 0);
    case SIZEPALETTE:
      return palette ? 256 : 0;
    case NUMRESERVED:
      return palette ? 20 : 0;
    default:
      return 0;
  }
}

int GetSystemMetrics(int index) {
  const DisplayModel m = GetDisplayModel();
  switch (index) {
    case SM_CXSCREEN:
      return m.screenWidth;
    case SM_CYSCREEN:
      return m.screenHeight;
    case SM_CXMINTRACK:
      return 112;
    case SM_CYMINTRACK:
      return 27;
    default:
      return 0;
  }
}

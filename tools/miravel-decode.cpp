// miravel-decode: the viewer's load path without windows. A document is
// opened on the picture, its load thread decodes it on a simulated display,
// and the picture is written as a binary PPM in the colours that display
// shows. Failures print the texts of the boxes the viewer would show.
#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/miravel_app.h"
#include "doc/bitmap_sink.h"
#include "doc/load_context.h"
#include "doc/loaded_image.h"
#include "doc/miravel_doc.h"
#include "doc/picture_output.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/messages.h"
#include "readers/loaders.h"

namespace {

constexpr const char* kUsage =
    "usage: miravel-decode [options] PICTURE OUTPUT.ppm\n"
    "  --display=8|16|24|32   bits per pixel of the display (8 = 256-colour palette; default 32)\n"
    "  --screen=WxH           screen size (default 1024x768)\n"
    "  --dct=0|1|2            DCT method: accurate integers, fast integers, floating point (default 1)\n"
    "  --upsampling=0|1       fast or smooth chroma upsampling (default 1)\n"
    "  --two-pass=0|1         two-pass colour quantisation (default 1)\n"
    "  --dither=0|1           Floyd-Steinberg dithering when quantising (default 0)\n";

struct Settings {
  int display = 32;
  int screenWidth = 1024;
  int screenHeight = 768;
  std::string picture;
  std::string output;
};

bool ParseInt(std::string_view text, int& value) {
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

bool ParseChoice(std::string_view text, int low, int high, int& value) {
  return ParseInt(text, value) && value >= low && value <= high;
}

// Fills the settings and the options record; false on a usage error.
bool ParseArguments(int argc, char** argv, Settings& settings, AppOptions& options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() < 2 || arg.substr(0, 2) != "--") {
      positional.emplace_back(arg);
      continue;
    }
    const auto eq = arg.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view name = arg.substr(2, eq - 2);
    const std::string_view value = arg.substr(eq + 1);
    int v = 0;
    if (name == "display") {
      if (!ParseInt(value, v) || (v != 8 && v != 16 && v != 24 && v != 32)) return false;
      settings.display = v;
    } else if (name == "screen") {
      const auto x = value.find('x');
      if (x == std::string_view::npos || !ParseInt(value.substr(0, x), settings.screenWidth) ||
          !ParseInt(value.substr(x + 1), settings.screenHeight) || settings.screenWidth <= 0 ||
          settings.screenHeight <= 0)
        return false;
    } else if (name == "dct") {
      if (!ParseChoice(value, 0, 2, options.m_nDctMethod)) return false;
    } else if (name == "upsampling") {
      if (!ParseChoice(value, 0, 1, options.m_nUpsampling)) return false;
    } else if (name == "two-pass") {
      if (!ParseChoice(value, 0, 1, options.m_bTwoPassQuantize)) return false;
    } else if (name == "dither") {
      if (!ParseChoice(value, 0, 1, options.m_bDither)) return false;
    } else {
      return false;
    }
  }
  if (positional.size() != 2) return false;
  settings.picture = positional[0];
  settings.output = positional[1];
  return true;
}

DisplayModel ModelFor(const Settings& s) {
  switch (s.display) {
    case 8:
      return DisplayModel::Palette8(s.screenWidth, s.screenHeight);
    case 16:
      return DisplayModel::Rgb16(s.screenWidth, s.screenHeight);
    case 24:
      return DisplayModel::Rgb24(s.screenWidth, s.screenHeight);
    default:
      return DisplayModel::Rgb32(s.screenWidth, s.screenHeight);
  }
}

// Stands in for the view: learns how the load ended.
class LoadReceiver : public CMessageTarget {
 public:
  LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
    if (message == WM_IMAGE_LOADED || message == WM_IMAGE_FAILED) m_nResult = message;
    return 0;
  }
  UINT m_nResult = 0;
};

// 16-bit displays hold 5-6-5 bits; this is what they show, back in 8 bits.
void ReduceTo565(BYTE* rgb, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
    const unsigned r = rgb[0] >> 3, g = rgb[1] >> 2, b = rgb[2] >> 3;
    rgb[0] = static_cast<BYTE>((r << 3) | (r >> 2));
    rgb[1] = static_cast<BYTE>((g << 2) | (g >> 4));
    rgb[2] = static_cast<BYTE>((b << 3) | (b >> 2));
  }
}

// Writes the picture as a binary PPM, top row first, in the colours the
// display shows, one row at a time so that a large picture needs no copy.
bool WritePicture(std::FILE* file, const LoadedImage& image, int displayBits) {
  const auto width = static_cast<std::size_t>(image.m_nWidth);
  const LONG height = image.m_nHeight;
  if (std::fprintf(file, "P6\n%d %d\n255\n", static_cast<int>(image.m_nWidth), static_cast<int>(height)) <= 0)
    return false;
  std::vector<BYTE> rgb(width * 3);
  if (image.m_pBits) {
    RGBQUAD colors[256] = {};
    for (int i = 0; i < 256; ++i) colors[i] = image.m_pBitmapInfo->bmiColors[i];
    if (image.m_hPalette) {
      PALETTEENTRY entries[256] = {};
      const UINT count = GetPaletteEntries(image.m_hPalette, 0, 256, entries);
      for (UINT i = 0; i < count; ++i) colors[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    }
    LONG stride = 0;
    LONG pad = 0;
    ComputeRowStride(image.m_nWidth, stride, pad, false);
    for (LONG y = 0; y < height; ++y) {
      const BYTE* in = image.m_pBits + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(stride);
      BYTE* out = rgb.data();
      for (std::size_t x = 0; x < width; ++x, out += 3) {
        const RGBQUAD& c = colors[in[x]];
        out[0] = c.rgbRed;
        out[1] = c.rgbGreen;
        out[2] = c.rgbBlue;
      }
      if (std::fwrite(rgb.data(), 1, rgb.size(), file) != rgb.size()) return false;
    }
    return true;
  }
  // Device bitmaps are read back in chunks of rows, each chunk bottom-up.
  constexpr LONG kChunkRows = 64;
  LONG stride = 0;
  LONG pad = 0;
  ComputeRowStride(image.m_nWidth, stride, pad, true);
  std::vector<BYTE> dib(static_cast<std::size_t>(stride) * kChunkRows);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.m_nWidth;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateDisplayDC();
  bool ok = true;
  for (LONG top = 0; top < height && ok; top += kChunkRows) {
    const LONG rows = std::min(kChunkRows, height - top);
    // Scan line 0 is the bottom row; the chunk's first scan line is its lowest row.
    GetDIBits(dc, image.m_hBitmap, static_cast<UINT>(height - top - rows), static_cast<UINT>(rows), dib.data(), &info,
              DIB_RGB_COLORS);
    for (LONG r = 0; r < rows && ok; ++r) {
      const BYTE* in = dib.data() + static_cast<std::size_t>(rows - 1 - r) * static_cast<std::size_t>(stride);
      SwapRedBlue(in, image.m_nWidth, rgb.data());  // BGR to RGB is the same swap
      if (displayBits == 16) ReduceTo565(rgb.data(), width);
      ok = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    }
  }
  DeleteDC(dc);
  return ok;
}

bool WritePpm(const std::string& path, const LoadedImage& image, int displayBits) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = WritePicture(file, image, displayBits);
  const bool closed = std::fclose(file) == 0;
  if (!(written && closed)) std::remove(path.c_str());
  return written && closed;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  CMiravelApp app;
  if (!ParseArguments(argc, argv, settings, app.m_options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Every box the viewer would show becomes a line of standard error.
  std::mutex boxMutex;
  std::vector<std::string> boxes;
  SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    std::lock_guard<std::mutex> lock(boxMutex);
    boxes.push_back(request.text);
    return IDOK;
  });
  auto printBoxes = [&] {
    std::lock_guard<std::mutex> lock(boxMutex);
    for (const auto& text : boxes) std::fprintf(stderr, "%s\n", text.c_str());
  };

  SetDisplayModel(ModelFor(settings));
  BuildYccTables();
  QCoreApplication qapp(argc, argv);
  LoadReceiver receiver;
  HWND hwnd = RegisterWindowHandle(&receiver);

  auto* doc = new CMiravelDoc;
  if (!doc->OnOpenDocument(settings.picture.c_str())) {
    delete doc;
    UnregisterWindowHandle(hwnd);
    printBoxes();
    return 1;
  }
  doc->LoadImageSettings();
  LoadContext* context = doc->m_pContext;
  context->m_hwndNotify = hwnd;
  context->m_nRowsDone = -1;
  SetEvent(context->m_hRequestEvent);
  while (receiver.m_nResult == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  int status = 0;
  LoadedImage* image = doc->m_pImage;
  if (receiver.m_nResult == WM_IMAGE_FAILED) {
    AfxMessageBox(image->m_strPath + ": " + context->m_strError, MB_OK | MB_ICONEXCLAMATION);
    printBoxes();
    status = 1;
  } else {
    const std::string warning = context->m_strWarning;
    if (!WritePpm(settings.output, *image, settings.display)) {
      std::fprintf(stderr, "%s: cannot write the picture\n", settings.output.c_str());
      status = 1;
    } else {
      std::printf("%dx%d", static_cast<int>(image->m_nWidth), static_cast<int>(image->m_nHeight));
      if (image->m_hPalette) std::printf(" colors=%d", static_cast<int>(image->m_nPaletteColors));
      std::printf("\n");
      if (!warning.empty()) std::fprintf(stderr, "warning: %s\n", warning.c_str());
    }
    doc->LoadCompleted();
  }
  doc->OnCloseDocument();  // destroys the document and ends its thread
  UnregisterWindowHandle(hwnd);
  return status;
}

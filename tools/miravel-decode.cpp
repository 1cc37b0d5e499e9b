// miravel-decode: the viewer's load path without windows. The picture is
// opened as a document opens it, a load context and its thread (the
// viewer's own) decode it on a simulated display, and the picture is
// written as a binary PPM in the colours that display shows. Failures print
// the texts of the boxes the viewer would show. It links none of the window
// layer, so that starting it costs little next to a decode.
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QRgb>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_options.h"
#include "app/open_rules.h"
#include "document/bitmap_sink.h"
#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface_dc.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/vector_loops.h"
#include "platform/ui/document.h"
#include "platform/ui/messages.h"
#include "readers/loaders.h"

#ifdef MIRAVEL_X86
#include <immintrin.h>
#endif

namespace {

constexpr const char* kUsage =
    "usage: miravel-decode [options] PICTURE OUTPUT.ppm\n"
    "  --display=8|16|24|32   bits per pixel of the display (8 = 256-colour palette; default 32)\n"
    "  --screen=WxH           screen size (default 1024x768)\n"
    "  --dct=0|1|2            DCT method: accurate integers, fast integers, floating point (default 1)\n"
    "  --upsampling=0|1       fast or smooth chroma upsampling (default 1)\n"
    "  --two-pass=0|1         two-pass colour quantisation (default 1)\n"
    "  --dither=0|1           Floyd-Steinberg dithering when quantising (default 0)\n"
    "  --orient=0|1           turn the picture as the camera held it (default 1)\n";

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
    } else if (name == "orient") {
      if (!ParseChoice(value, 0, 1, options.m_bAutoOrient)) return false;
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

// The PPM goes out in pieces of about this many bytes: few writes, and a
// buffer that stays in the cache while the kernel copies it.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// Pixel-format converters; each writes `width` RGB pixels and may write up
// to 16 bytes past them (the buffer has that much to spare).
using RowToRgb = void (*)(const BYTE* in, std::size_t width, BYTE* out);

void Rgb32ToRgbPlain(const BYTE* in, std::size_t width, BYTE* out) {
  const auto* p = reinterpret_cast<const std::uint32_t*>(in);
  for (std::size_t x = 0; x < width; ++x, out += 3) {
    const std::uint32_t c = p[x];
    out[0] = static_cast<BYTE>(c >> 16);
    out[1] = static_cast<BYTE>(c >> 8);
    out[2] = static_cast<BYTE>(c);
  }
}

#ifdef MIRAVEL_X86
// Four 0xFFRRGGBB words to twelve RGB bytes by one shuffle; each store is 16
// bytes wide and the next one overwrites its last four.
__attribute__((target("ssse3"))) void Rgb32ToRgbSsse3(const BYTE* in, std::size_t width, BYTE* out) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  std::size_t x = 0;
  for (; x + 4 <= width; x += 4, out += 12) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, order));
  }
  Rgb32ToRgbPlain(in + 4 * x, width - x, out);
}
#endif

RowToRgb Rgb32ToRgb() {
#ifdef MIRAVEL_X86
  if (UseSsse3()) return Rgb32ToRgbSsse3;
#endif
  return Rgb32ToRgbPlain;
}

void Bgr24ToRgb(const BYTE* in, std::size_t width, BYTE* out) {
  SwapRedBlue(in, static_cast<LONG>(width), out);  // BGR to RGB is the same swap
}

// 16-bit displays hold 5-6-5 bits; this is what they show, back in 8 bits.
void Rgb565ToRgb(const BYTE* in, std::size_t width, BYTE* out) {
  for (std::size_t x = 0; x < width; ++x, out += 3) {
    std::uint16_t v = 0;
    std::memcpy(&v, in + 2 * x, 2);
    const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    out[0] = static_cast<BYTE>((r << 3) | (r >> 2));
    out[1] = static_cast<BYTE>((g << 2) | (g >> 4));
    out[2] = static_cast<BYTE>((b << 3) | (b >> 2));
  }
}

// Indexed pixels through a table of 256 colours, each as its three RGB bytes.
void IndexedToRgb(const BYTE* in, std::size_t width, const std::array<std::uint32_t, 256>& table, BYTE* out) {
  for (std::size_t x = 0; x < width; ++x, out += 3) std::memcpy(out, &table[in[x]], 4);  // the fourth is overwritten
}

std::uint32_t PackRgb(BYTE r, BYTE g, BYTE b) {
  const BYTE bytes[4] = {r, g, b, 0};
  std::uint32_t packed = 0;
  std::memcpy(&packed, bytes, 4);
  return packed;
}

// Writes the picture as a binary PPM, top row first, in the colours the
// display shows: `rowRgb(y, out)` fills row y; rows go out in large pieces.
template <typename RowFn>
bool WriteRows(std::FILE* file, std::size_t width, LONG height, RowFn rowRgb) {
  const std::size_t rowBytes = width * 3;
  // No more rows than the picture has: a small picture touches no more memory than it needs.
  const std::size_t chunkRows =
      std::min<std::size_t>(std::max<std::size_t>(1, kChunkBytes / std::max<std::size_t>(rowBytes, 1)),
                            static_cast<std::size_t>(std::max<LONG>(height, 1)));
  std::vector<BYTE> chunk(chunkRows * rowBytes + 16);
  for (LONG top = 0; top < height;) {
    const auto rows = static_cast<LONG>(std::min<std::size_t>(chunkRows, static_cast<std::size_t>(height - top)));
    for (LONG r = 0; r < rows; ++r) rowRgb(top + r, chunk.data() + static_cast<std::size_t>(r) * rowBytes);
    const std::size_t bytes = static_cast<std::size_t>(rows) * rowBytes;
    if (std::fwrite(chunk.data(), 1, bytes, file) != bytes) return false;
    top += rows;
  }
  return true;
}

bool WritePicture(std::FILE* file, const LoadedImage& image) {
  const auto width = static_cast<std::size_t>(image.m_nWidth);
  const LONG height = image.m_nHeight;
  if (std::fprintf(file, "P6\n%d %d\n255\n", static_cast<int>(image.m_nWidth), static_cast<int>(height)) <= 0)
    return false;
  if (image.m_pBits) {
    RGBQUAD colors[256] = {};
    for (int i = 0; i < 256; ++i) colors[i] = image.m_pBitmapInfo->bmiColors[i];
    if (image.m_hPalette) {
      PALETTEENTRY entries[256] = {};
      const UINT count = GetPaletteEntries(image.m_hPalette, 0, 256, entries);
      for (UINT i = 0; i < count; ++i) colors[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    }
    std::array<std::uint32_t, 256> table{};
    for (int i = 0; i < 256; ++i)
      table[static_cast<std::size_t>(i)] = PackRgb(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue);
    LONG stride = 0;
    LONG pad = 0;
    ComputeRowStride(image.m_nWidth, stride, pad, false);
    // The DIB is bottom-up.
    return WriteRows(file, width, height, [&](LONG y, BYTE* out) {
      IndexedToRgb(image.m_pBits + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(stride), width,
                   table, out);
    });
  }
  // A device bitmap is read where it lies, top row first, in the display's
  // own format; what it lacks (if it is smaller than the picture) is black.
  DeviceBitmapLayout layout;
  const BYTE* bits = DeviceBitmapBits(image.m_hBitmap, &layout);
  if (!bits) return false;
  const std::size_t have = std::min<std::size_t>(width, static_cast<std::size_t>(layout.width));
  const LONG haveRows = std::min<LONG>(height, layout.height);
  std::array<std::uint32_t, 256> table{};
  RowToRgb convert = Rgb32ToRgb();
  switch (layout.bitsPerPixel) {
    case 8: {
      const auto colors = SystemPaletteColorTable();
      for (std::size_t i = 0; i < 256 && i < colors.size(); ++i)
        table[i] = PackRgb(static_cast<BYTE>(qRed(colors[i])), static_cast<BYTE>(qGreen(colors[i])),
                           static_cast<BYTE>(qBlue(colors[i])));
      convert = nullptr;
      break;
    }
    case 16:
      convert = Rgb565ToRgb;
      break;
    case 24:
      convert = Bgr24ToRgb;
      break;
    default:
      break;
  }
  return WriteRows(file, width, height, [&](LONG y, BYTE* out) {
    if (y < haveRows) {
      const BYTE* in = bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.stride);
      if (convert) {
        convert(in, have, out);
      } else {
        IndexedToRgb(in, have, table, out);
      }
    }
    if (y >= haveRows || have < width) {
      const std::size_t from = y < haveRows ? have : 0;
      std::memset(out + 3 * from, 0, 3 * (width - from));
    }
  });
}

bool WritePpm(const std::string& path, const LoadedImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = WritePicture(file, image);
  const bool closed = std::fclose(file) == 0;
  if (!(written && closed)) std::remove(path.c_str());
  return written && closed;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  AppOptions options;
  if (!ParseArguments(argc, argv, settings, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  SetCurrentOptions(&options);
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

  LoadContext* context = CreateLoadContext(options);
  if (!StartLoadThread(context)) {
    std::fprintf(stderr, "miravel-decode: the load thread cannot be started\n");
    EndLoadContext(context, FALSE);
    UnregisterWindowHandle(hwnd);
    return 1;
  }
  LoadedImage image(settings.picture);
  // The slide-show name opens the viewer's slide list, which the tool has
  // not got: an empty list fails as the viewer's open does.
  const int fd = IsSlideShowName(settings.picture) ? -1 : OpenDocumentForReading(settings.picture.c_str());
  if (fd < 0) {
    AfxMessageBox(CDocument::kFailedToOpenText, MB_OK | MB_ICONEXCLAMATION);
    EndLoadContext(context, TRUE);
    UnregisterWindowHandle(hwnd);
    printBoxes();
    return 1;
  }
  close(fd);
  context->m_hwndNotify = hwnd;
  RequestPicture(context, &image);
  while (receiver.m_nResult == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  int status = 0;
  if (receiver.m_nResult == WM_IMAGE_FAILED) {
    AfxMessageBox(image.m_strPath + ": " + context->m_strError, MB_OK | MB_ICONEXCLAMATION);
    printBoxes();
    status = 1;
  } else {
    const std::string warning = context->m_strWarning;
    if (!WritePpm(settings.output, image)) {
      std::fprintf(stderr, "%s: cannot write the picture\n", settings.output.c_str());
      status = 1;
    } else {
      std::printf("%dx%d", static_cast<int>(image.m_nWidth), static_cast<int>(image.m_nHeight));
      if (image.m_hPalette) std::printf(" colors=%d", static_cast<int>(image.m_nPaletteColors));
      std::printf("\n");
      if (!warning.empty()) std::fprintf(stderr, "warning: %s\n", warning.c_str());
    }
  }
  EndLoadContext(context, TRUE);  // the thread ends before the picture it decoded goes
  UnregisterWindowHandle(hwnd);
  return status;
}

// The load harness of the row reader tests: see row_reader_harness.h.
#include "tests/readers/row_reader_harness.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "document/load_errors.h"
#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "platform/kernel/kernel.h"

namespace testing_support {

namespace {

// Runs a picture loader against a chosen display model and turns what it leaves behind into plain
// vectors that tests can compare. DecodePicture sets the model, builds the context, image and
// device context, calls the loader on this thread or another one, and copies the results before it
// releases anything. ReadBack does the pixel part: it takes index rows from memory through the
// colour table, or asks GDI for the bitmap as 24-bit rows, and flips both to top row first. The
// remaining helpers read and write whole files and run shell commands for tests that make their
// own pictures.
void ReadBack(HDC dc, LoadedImage& image, DecodedPicture& out) {
  const LONG w = image.m_nWidth;
  const LONG h = image.m_nHeight;
  // Without pixels the vectors stay empty and the stride stays 0.
  if (!image.m_bHasPixels || w <= 0 || h <= 0) return;
  out.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
  if (image.m_pBits != nullptr) {
    LONG stride = 0, pad = 0;
    ComputeRowStride(w, stride, pad, false);
    out.stride = stride;
    out.bits.assign(image.m_pBits, image.m_pBits + static_cast<std::size_t>(stride) * h);
    out.indices.resize(static_cast<std::size_t>(w) * h);
    const RGBQUAD* colors = image.m_pBitmapInfo->bmiColors;
    for (LONG y = 0; y < h; y++) {
      // Rows are stored bottom up: with h = 3, the top row y = 0 is stored row 2.
      const BYTE* row = image.m_pBits + static_cast<std::size_t>(h - 1 - y) * stride;
      for (LONG x = 0; x < w; x++) {
        const BYTE v = row[x];
        out.indices[static_cast<std::size_t>(y) * w + x] = v;
        std::uint8_t* p = &out.rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        p[0] = colors[v].rgbRed;
        p[1] = colors[v].rgbGreen;
        p[2] = colors[v].rgbBlue;
      }
    }
  } else if (image.m_hBitmap != nullptr) {
    LONG stride = 0, pad = 0;
    ComputeRowStride(w, stride, pad, true);
    out.stride = stride;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A positive height asks for bottom-up rows, which the flip below relies on.
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    std::vector<BYTE> dib(static_cast<std::size_t>(stride) * h);
    GetDIBits(dc, image.m_hBitmap, 0, static_cast<UINT>(h), dib.data(), &info, DIB_RGB_COLORS);
    for (LONG y = 0; y < h; y++) {
      const BYTE* row = dib.data() + static_cast<std::size_t>(h - 1 - y) * stride;
      for (LONG x = 0; x < w; x++) {
        std::uint8_t* p = &out.rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        // DIB pixels are stored blue, green, red, so the outer two bytes change places.
        p[0] = row[3 * x + 2];
        p[1] = row[3 * x + 1];
        p[2] = row[3 * x];
      }
    }
  }
}

}  // namespace

DecodedPicture DecodePicture(PictureLoader loader, const std::string& path, const DisplayModel& model,
                             const std::function<void(LoadContext&)>& before,
                             const std::function<void(LoadContext&)>& during) {
  // The model has to be in place before the device context is created for it.
  SetDisplayModel(model);
  DecodedPicture out;
  LoadContext context;
  // The lock must exist before the hooks or the loader receive the context, and it is deleted only
  // after the load has ended.
  InitializeCriticalSection(&context.m_bitmapLock);
  LoadedImage image(path);
  context.m_pImage = &image;
  context.m_nRowsDone = 0;
  HDC dc = CreateDisplayDC();
  LoadMessageBuffer()[0] = '\0';
  if (before) before(context);
  if (during) {
    std::string message;
    std::thread load([&] {
      // The buffer is cleared and copied on the loading thread, so the text is what that thread
      // sees there. The local string carries it past the join.
      LoadMessageBuffer()[0] = '\0';
      out.ok = loader(path.c_str(), &context, dc);
      message = LoadMessageBuffer();
    });
    during(context);
    // The results below may be read only after the join, since the loader writes to the image and
    // the context until it returns.
    load.join();
    out.message = message;
  } else {
    out.ok = loader(path.c_str(), &context, dc);
    out.message = LoadMessageBuffer();
  }
  out.width = image.m_nWidth;
  out.height = image.m_nHeight;
  out.hasPixels = image.m_bHasPixels != FALSE;
  out.palette = image.m_hPalette != nullptr;
  out.bitsNull = image.m_pBits == nullptr;
  out.headerNull = image.m_pBitmapInfo == nullptr;
  out.rowsDone = context.m_nRowsDone;
  // Must run before Release and DeleteDC, because it reads the image's bits or bitmap through dc.
  ReadBack(dc, image, out);
  image.Release();
  DeleteDC(dc);
  DeleteCriticalSection(&context.m_bitmapLock);
  return out;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream s;
  // A missing file and an empty one both give an empty string, so callers have to check for that.
  s << file.rdbuf();
  return s.str();
}

bool RunCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string FindPythonWithPil() {
  // The second candidate helps when the python3 found first on the PATH has no PIL but the
  // system's own has.
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    if (RunCommand(std::string(candidate) + " -c 'import PIL.Image'")) return candidate;
  }
  return {};
}

}  // namespace testing_support

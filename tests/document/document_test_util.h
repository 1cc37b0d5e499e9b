// Shared pieces of the document tests: a chosen display, a load context for
// calling a reader directly, reading pictures back, and a stand-in view that
// receives the load thread's posted messages.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/messages.h"

namespace doc_test {

// Sets the display model while it lives.
struct DisplayGuard {
  explicit DisplayGuard(const DisplayModel& model) { SetDisplayModel(model); }
  ~DisplayGuard() { SetDisplayModel(DisplayModel{}); }
};

// A load context and picture as a document makes them, for calling a
// reader on the test's own thread.
struct DirectLoad {
  explicit DirectLoad(const std::string& path, int dct = 1, int upsampling = 1, bool twoPass = true,
                      bool dither = false)
      : image(path) {
    context.m_nDctMethod = dct;
    context.m_nUpsampling = upsampling;
    context.m_bTwoPassQuantize = twoPass;
    context.m_bDither = dither;
    context.m_nRowsDone = -1;
    context.m_pImage = &image;
    InitializeCriticalSection(&context.m_bitmapLock);
    dc = CreateDisplayDC();
  }
  ~DirectLoad() {
    image.Release();
    DeleteDC(dc);
    DeleteCriticalSection(&context.m_bitmapLock);
  }
  LoadContext context;
  LoadedImage image;
  HDC dc = nullptr;
};

// A device bitmap's pixels as RGB, top row first.
inline std::vector<std::uint8_t> BitmapRgb(HBITMAP bitmap, LONG width, LONG height) {
  LONG stride = 0, pad = 0;
  ComputeRowStride(width, stride, pad, true);
  std::vector<std::uint8_t> dib(std::size_t(stride) * height);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateDisplayDC();
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), dib.data(), &info, DIB_RGB_COLORS);
  DeleteDC(dc);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(std::size_t(width) * height * 3);
  for (LONG y = 0; y < height; ++y) {
    const std::uint8_t* row = dib.data() + std::size_t(height - 1 - y) * stride;
    for (LONG x = 0; x < width; ++x) rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
  }
  return rgb;
}

// An 8-bit picture's indices, top row first, without the row padding.
inline std::vector<std::uint8_t> PaletteIndices(const LoadedImage& image) {
  LONG stride = 0, pad = 0;
  ComputeRowStride(image.m_nWidth, stride, pad, false);
  std::vector<std::uint8_t> indices;
  for (LONG y = 0; y < image.m_nHeight; ++y) {
    const BYTE* row = image.m_pBits + std::size_t(image.m_nHeight - 1 - y) * stride;
    indices.insert(indices.end(), row, row + image.m_nWidth);
  }
  return indices;
}

// Stands in for a view: records the messages posted to its handle.
class MessageRecorder : public CMessageTarget {
 public:
  MessageRecorder() : m_hwnd(RegisterWindowHandle(this)) {}
  ~MessageRecorder() override { UnregisterWindowHandle(m_hwnd); }
  LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
    m_messages.push_back(message);
    return 0;
  }
  // Pumps the UI thread's events until `done` holds or the time is up.
  bool PumpUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool WaitForMessages(std::size_t count, int milliseconds = 20000) {
    return PumpUntil([&] { return m_messages.size() >= count; }, milliseconds);
  }
  HWND m_hwnd;
  std::vector<UINT> m_messages;
};

}  // namespace doc_test

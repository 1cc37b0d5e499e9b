// GetTickCount: milliseconds since the program started, in 32 bits.
#include <chrono>
#include <mutex>

#include "platform/kernel/kernel.h"

namespace {
const auto g_start = std::chrono::steady_clock::now();
std::mutex g_sourceMutex;
std::function<DWORD()> g_source;  // a test's clock; guarded by g_sourceMutex
}  // namespace

DWORD GetTickCount() {
  {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    if (g_source) return g_source();
  }
  const auto elapsed = std::chrono::steady_clock::now() - g_start;
  // Truncation to 32 bits is the wrap the callers expect.
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void SetTickCountSource(std::function<DWORD()> source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_source = std::move(source);
}

// Device bitmaps and the DIB transfers into and out of them (the loaders'
// band writes run here, on the load thread). Nothing here needs Qt's GUI
// library: the pixels are the bitmap's own.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/pixel_rows.h"
#include "platform/gdi/system_palette.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Rows start on their own cache line at least; the vector loops need no more.
constexpr std::align_val_t kHeapAlignment{64};

// Pages of our own for a large bitmap, straight from the system: they start
// out zero (black in every device format but 32-bit, whose unused byte is
// 0xFF) and are aligned to and advised for huge pages, so that first
// touching a picture-sized bitmap costs a fault per 2 MB instead of one per
// 4 KB. Null when the system refuses; `size` receives the bytes mapped.
std::uint8_t* MapPixels(std::size_t bytes, std::size_t& size) {
  size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  // Trim the mapping to a huge-page boundary on both ends.
  auto* start = static_cast<std::uint8_t*>(raw);
  auto* aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) &
                                                  ~std::uintptr_t{kHugePage - 1});
  if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
  const std::size_t tail = static_cast<std::size_t>(start + size + kHugePage - (aligned + size));
  if (tail > 0) munmap(aligned + size, tail);
  madvise(aligned, size, MADV_HUGEPAGE);  // only advice: without huge pages it works as before
  return aligned;
}

}  // namespace

PixelStorage::~PixelStorage() {
  if (!data_) return;
  if (mapped_ > 0) {
    munmap(data_, mapped_);
  } else {
    ::operator delete(data_, kHeapAlignment);
  }
}

bool PixelStorage::Allocate(std::size_t bytes, bool& fresh) {
  fresh = false;
  if (bytes >= kHugePage) {
    std::size_t size = 0;
    if (std::uint8_t* mapped = MapPixels(bytes, size)) {
      data_ = mapped;
      mapped_ = size;
      fresh = true;
      return true;
    }
  }
  data_ = static_cast<std::uint8_t*>(::operator new(std::max<std::size_t>(bytes, 1), kHeapAlignment, std::nothrow));
  return data_ != nullptr;
}

// First touch of fresh pages is where the system zeroes them (and, on a
// virtual machine, backs them): for a picture-sized bitmap that costs about
// as much as decoding into it. A few threads of the bitmap's own do it in
// chunks, top rows first, while the loader goes on; a writer waits only for
// the chunks it writes, which are long done when its rows come. 32-bit
// pixels are filled with opaque black on the way; the other formats are
// black as zero and only need each page touched, unless the pages held a
// picture before (`clear`).
struct PixelFill {
  static constexpr int kThreads = 8;
  // A chunk's state: no thread has it, one is filling it, it is filled.
  static constexpr int kFree = 0;
  static constexpr int kTaken = 1;
  static constexpr int kFilled = 2;

  PixelFill(const DevicePixels& pixels, bool clear) : clear(clear) {
    base = pixels.bits;
    bytesPerLine = static_cast<std::size_t>(pixels.stride);
    height = pixels.height;
    fill32 = pixels.format == QImage::Format_RGB32;
    rowsPerChunk = static_cast<int>(std::max<std::size_t>(1, kHugePage / bytesPerLine));
    chunks = (height + rowsPerChunk - 1) / rowsPerChunk;
    done = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(chunks));
    const int hw = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int t = 0; t < std::min({kThreads, hw, chunks}); ++t) {
      try {
        threads.emplace_back([this] { Run(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    if (threads.empty()) Run();  // no thread to spare: fill it now
  }

  ~PixelFill() {
    stop.store(true);
    for (auto& thread : threads) thread.join();
  }

  PixelFill(const PixelFill&) = delete;
  PixelFill& operator=(const PixelFill&) = delete;

  void Run() {
    for (int c = next.fetch_add(1); c < chunks && !stop.load(std::memory_order_relaxed); c = next.fetch_add(1))
      Claim(c);
  }

  // Fills chunk `c` unless another thread has taken it; true when this one did.
  bool Claim(int c) const {
    std::atomic<int>& flag = done[static_cast<std::size_t>(c)];
    int expected = kFree;
    if (!flag.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) return false;
    FillChunk(c);
    flag.store(kFilled, std::memory_order_release);
    flag.notify_all();
    return true;
  }

  void FillChunk(int c) const {
    const int first = c * rowsPerChunk;
    const int last = std::min(height, first + rowsPerChunk);
    std::uint8_t* from = base + static_cast<std::size_t>(first) * bytesPerLine;
    std::uint8_t* to = base + static_cast<std::size_t>(last) * bytesPerLine;
    if (fill32) {
      std::fill(reinterpret_cast<std::uint32_t*>(from), reinterpret_cast<std::uint32_t*>(to), 0xFF000000u);
      return;
    }
    if (clear) {
      std::memset(from, 0, static_cast<std::size_t>(to - from));
      return;
    }
    // One write a page, to the pages that start within the chunk: no byte
    // of another chunk's rows is written here.
    const std::uintptr_t page = 4096;
    auto* p = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1));
    for (; p < to; p += page) *reinterpret_cast<volatile std::uint8_t*>(p) = 0;
  }

  void Wait(int first, int last) const {
    first = std::max(first, 0);
    last = std::min(last, height);
    if (first >= last) return;
    // A chunk no fill thread has reached yet is filled here: writers far
    // down the picture (strips decoded side by side) need not wait for the
    // fill to come down to them.
    for (int c = first / rowsPerChunk; c <= (last - 1) / rowsPerChunk; ++c) {
      if (Claim(c)) continue;
      std::atomic<int>& flag = done[static_cast<std::size_t>(c)];
      for (int state = flag.load(std::memory_order_acquire); state != kFilled;
           state = flag.load(std::memory_order_acquire))
        flag.wait(state, std::memory_order_acquire);
    }
  }

  std::uint8_t* base = nullptr;
  std::size_t bytesPerLine = 0;
  int height = 0;
  bool fill32 = false;
  bool clear = false;
  int rowsPerChunk = 1;
  int chunks = 0;
  std::unique_ptr<std::atomic<int>[]> done;  // per chunk: kFree, kTaken or kFilled
  std::atomic<int> next{0};                  // next chunk to take
  std::atomic<bool> stop{false};             // the bitmap goes: leave the rest
  std::vector<std::thread> threads;          // last member: joined first
};

namespace {

// Every pixel black at once, on the caller's thread.
void BlackenPixels(const DevicePixels& pixels) {
  const std::size_t bytes = static_cast<std::size_t>(pixels.stride) * static_cast<std::size_t>(pixels.height);
  if (pixels.format == QImage::Format_RGB32) {
    auto* words = reinterpret_cast<std::uint32_t*>(pixels.bits);
    std::fill(words, words + bytes / 4, 0xFF000000u);
  } else {
    std::memset(pixels.bits, 0, bytes);
  }
}

}  // namespace

void WaitForPixels(HBITMAP bitmap, int first, int last) {
  if (bitmap && bitmap->fill) bitmap->fill->Wait(first, last);
}

HBITMAP__* NewDeviceBitmap(int width, int height, QImage::Format format) {
  // Rows padded to 4 bytes, as DIBs and QImage lay them out.
  const auto stride = static_cast<std::size_t>(((width * FormatBytes(format) + 3) / 4) * 4);
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  auto* bitmap = new (std::nothrow) HBITMAP__;
  if (!bitmap) return nullptr;
  bool fresh = false;
  if (!bitmap->storage.Allocate(bytes, fresh)) {
    delete bitmap;
    return nullptr;
  }
  bitmap->pixels = DevicePixels{bitmap->storage.Data(), static_cast<std::ptrdiff_t>(stride), width, height, format};
  if (format == QImage::Format_Indexed8) bitmap->colorTable = SystemPalette();
  // Rows not yet written show as the background: black, which is zero but
  // for 32-bit's opaque unused byte.
  if (fresh) {
    try {
      bitmap->fill = std::make_shared<PixelFill>(bitmap->pixels, false);
    } catch (const std::bad_alloc&) {
      delete bitmap;
      return nullptr;
    }
  } else {
    BlackenPixels(bitmap->pixels);
  }
  return bitmap;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (!dc || width <= 0 || height <= 0) return nullptr;
  // Drawing code wraps the pixels in a QImage, which keeps its byte count
  // within what it can address: larger requests fail here.
  const long long bytes = static_cast<long long>(width) * height * 4;
  if (bytes > (1LL << 31) - 1) return nullptr;
  return NewDeviceBitmap(width, height, DeviceFormat(GetDisplayModel()));
}

BOOL RenewDeviceBitmap(HBITMAP bitmap) {
  if (!bitmap || bitmap->stock || bitmap->selectedCount.load() > 0) return FALSE;
  bitmap->fill.reset();  // the first fill's threads, long done
  bitmap->writes.fetch_add(1);
  {
    const std::lock_guard<std::mutex> hold(bitmap->stretchCache.mutex);
    bitmap->stretchCache.Clear();
  }
  try {
    bitmap->fill = std::make_shared<PixelFill>(bitmap->pixels, true);
  } catch (const std::bad_alloc&) {
    BlackenPixels(bitmap->pixels);  // no room for the chunks' record: here and now
  }
  return TRUE;
}

BOOL DeleteObject(HBITMAP object) {
  if (!object) return FALSE;
  if (object->stock) return TRUE;
  if (object->selectedCount.load() > 0) return FALSE;  // still selected into a memory DC
  delete object;
  return TRUE;
}

const BYTE* DeviceBitmapBits(HBITMAP bitmap, DeviceBitmapLayout* layout) {
  if (!bitmap || bitmap->stock) return nullptr;
  WaitForPixels(bitmap);
  const DevicePixels& p = bitmap->pixels;
  if (layout) {
    layout->width = p.width;
    layout->height = p.height;
    layout->stride = static_cast<LONG>(p.stride);
    layout->bitsPerPixel = 8 * FormatBytes(p.format);
  }
  return p.bits;
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  if (!dc || !bitmap || bitmap->stock || !bits || !info || usage != DIB_RGB_COLORS || lines == 0) return 0;
  const long long total =
      info->bmiHeader.biHeight < 0 ? -static_cast<long long>(info->bmiHeader.biHeight) : info->bmiHeader.biHeight;
  if (start >= total) return 0;
  const int count = static_cast<int>(std::min<long long>(lines, total - start));
  std::vector<QRgb> lut;
  SourceImage src;
  if (!DescribeDib(info, bits, count, lut, src)) return 0;
  const DevicePixels& image = bitmap->pixels;
  RowConverter convert(src, image.format, SystemPalette());
  const int width = std::min(src.width, image.width);
  const bool bottomUp = info->bmiHeader.biHeight > 0;
  {
    const long long first = bottomUp ? total - start - count : start;  // image rows written
    WaitForPixels(bitmap, static_cast<int>(std::clamp<long long>(first, 0, INT_MAX)),
                  static_cast<int>(std::clamp<long long>(first + count, 0, INT_MAX)));
  }
  bitmap->writes.fetch_add(1);
  for (int k = 0; k < count; ++k) {
    const long long scan = static_cast<long long>(start) + k;
    const long long row = bottomUp ? total - 1 - scan : scan;
    if (row < 0 || row >= image.height) continue;
    // Buffer row k holds scan line start + k; SourceImage counts from the top.
    const int y = bottomUp ? count - 1 - k : k;
    convert.Convert(y, 0, width, image.Row(static_cast<int>(row)));
  }
  return count;
}

BYTE* DeviceBitmapRows(HBITMAP bitmap, int row, int count, LONG* stride) {
  if (!bitmap || bitmap->stock || !stride || row < 0 || count <= 0) return nullptr;
  const DevicePixels& image = bitmap->pixels;
  if ((image.format != QImage::Format_RGB32 && image.format != QImage::Format_BGR888) || count > image.height - row)
    return nullptr;
  WaitForPixels(bitmap, row, row + count);
  bitmap->writes.fetch_add(1);
  *stride = static_cast<LONG>(image.stride);
  return image.Row(row);
}

void PrepareDeviceBitmapRows(HBITMAP bitmap, int row, int count) {
  if (bitmap && !bitmap->stock && row >= 0 && count > 0) WaitForPixels(bitmap, row, row + count);
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  if (!dc || !bitmap || !info || usage != DIB_RGB_COLORS) return 0;
  WaitForPixels(bitmap);
  const DevicePixels& image = bitmap->pixels;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits) {
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = image.width;
    h.biHeight = image.height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(((3 * image.width + 3) & ~3) * image.height);
    h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
    h.biClrUsed = h.biClrImportant = 0;
    return image.height;
  }
  if (h.biBitCount != 24 && h.biBitCount != 32) return 0;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biCompression != BI_RGB) return 0;
  const long long total = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  if (start >= total) return 0;
  const int count = static_cast<int>(std::min<long long>(lines, total - start));
  const std::size_t rowBytes = (static_cast<std::size_t>(h.biWidth) * (h.biBitCount / 8) + 3) & ~std::size_t{3};
  const SourceImage src = DescribePixels(image, *SystemPalette());
  const int width = std::min<int>(h.biWidth, image.width);
  std::vector<QRgb> colors(static_cast<std::size_t>(width));
  const bool bottomUp = h.biHeight > 0;
  for (int k = 0; k < count; ++k) {
    auto* out = static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(k) * rowBytes;
    std::memset(out, 0, rowBytes);
    const long long scan = static_cast<long long>(start) + k;
    const long long row = bottomUp ? total - 1 - scan : scan;
    if (row < 0 || row >= image.height) continue;
    LoadColors(src, static_cast<int>(row), 0, width, colors.data());
    for (int x = 0; x < width; ++x) {
      const QRgb c = colors[static_cast<std::size_t>(x)];
      std::uint8_t* p = out + static_cast<std::size_t>(x) * (h.biBitCount / 8);
      p[0] = static_cast<std::uint8_t>(qBlue(c));
      p[1] = static_cast<std::uint8_t>(qGreen(c));
      p[2] = static_cast<std::uint8_t>(qRed(c));
    }
  }
  return count;
}

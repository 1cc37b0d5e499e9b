// The formats whose pictures animate, told by their first bytes: the file
// may be named anything once its still decode has succeeded.
#include "readers/frame_source.h"

#include <cstring>

#include "document/picture_output.h"
#include "readers/apng_animation.h"
#include "readers/avif_animation.h"
#include "readers/gif_animation.h"
#include "readers/jxl_animation.h"
#include "readers/webp_animation.h"

namespace {

// Chooses an animation source from a file's leading bytes, and gives the sources a storage check
// and a row writer. OpenFrameSource tries the signatures in turn and hands the bytes to the first
// that matches; null means none did. PutFrameRows forms each row as RGB, then has CanvasPixels
// convert it in place on the canvas.
bool StartsWith(PictureBytes bytes, const char* signature) {
  const std::size_t length = std::strlen(signature);
  return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

}  // namespace

std::unique_ptr<FrameSource> OpenFrameSource(PictureBytes bytes) {
  if (StartsWith(bytes, "GIF8")) return OpenGifAnimation(bytes);
  if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return OpenApngAnimation(bytes);
  if (StartsWith(bytes, "RIFF") && bytes.size() >= 12 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) {
    return OpenWebpAnimation(bytes);
  }
  if (bytes.size() >= 12 && std::memcmp(bytes.data() + 4, "ftyp", 4) == 0) return OpenAvifAnimation(bytes);
  static constexpr std::uint8_t kJxlContainer[12] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', '\r', '\n', 0x87, '\n'};
  // The container signature begins with zero bytes, so StartsWith, which measures with strlen,
  // would take it as empty and match every file; hence the memcmp.
  if (StartsWith(bytes, "\xFF\x0A") || (bytes.size() >= 12 && std::memcmp(bytes.data(), kJxlContainer, 12) == 0))
    return OpenJxlAnimation(bytes);
  return nullptr;
}

bool FrameBuffersFit(std::int64_t bytes) { return bytes <= GetPictureStorageLimit(); }

void PutFrameRows(const std::uint8_t* samples, std::size_t rowBytes, const SampleLayout& layout,
                  const FrameCanvas& canvas, CanvasPixels& pixels, std::uint8_t* row) {
  for (std::uint32_t y = 0; y < canvas.height; y++) {
    FormRgbRow(layout, samples + y * rowBytes, canvas.width, y, row);
    // The cast keeps the offset signed for bottom-up canvases: with a stride of -12, row 2 starts
    // 24 bytes before top.
    pixels.MapRow(row, canvas.width, canvas.top + static_cast<std::ptrdiff_t>(y) * canvas.stride);
  }
}

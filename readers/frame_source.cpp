// The formats whose pictures animate, told by their first bytes: the file
// may be named anything once its still decode has succeeded.
#include "readers/frame_source.h"

#include <cstring>

#include "readers/gif_animation.h"
#include "readers/webp_animation.h"

namespace {

bool StartsWith(PictureBytes bytes, const char* signature) {
  const std::size_t length = std::strlen(signature);
  return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

}  // namespace

std::unique_ptr<FrameSource> OpenFrameSource(PictureBytes bytes) {
  if (StartsWith(bytes, "GIF8")) return OpenGifAnimation(bytes);
  if (StartsWith(bytes, "RIFF") && bytes.size() >= 12 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) {
    return OpenWebpAnimation(bytes);
  }
  return nullptr;
}

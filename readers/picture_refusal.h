// The failure of a picture whose storage cannot be had, told by a reader's
// core before anything is made for it: the same text the display's storage
// step gives, so a tiny file claiming a huge picture reads as what it is.
#pragma once

#include <cstdint>

#include "document/load_errors.h"
#include "document/picture_output.h"
#include "readers/picture_sink.h"

inline bool RefusePictureStorage(PictureSink& sink, std::uint32_t width, std::uint32_t height) {
  char text[kLoadMessageLength];
  PictureMemoryText(text, sizeof text, static_cast<LONG>(width), static_cast<LONG>(height));
  sink.Fail(text);
  return false;
}

// The core of the WebP reader: a WebP file's bytes to a picture sink, through
// libwebp. Lossy and lossless pictures, alpha composited over the
// checkerboard; an animated file shows its first frame.
#pragma once

#include "readers/picture_sink.h"

// Rows reach the sink as the incremental decoder makes them (an animation's
// first frame is composed whole first). False, with the library's text or the
// storage text given to sink.Fail, when the picture cannot be had.
bool DecodeWebp(PictureBytes bytes, PictureSink& sink);

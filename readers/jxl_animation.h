// A JPEG XL animation's frames after the first, each decoded whole by libjxl
// (coalesced onto the full canvas, upright, as the still picture is), put
// over the checkerboard, timed by the frames' durations and looped as the
// animation header says.
#pragma once

#include <memory>

#include "readers/frame_source.h"

// Null when the bytes are not a JPEG XL animation of two frames or more.
std::unique_ptr<FrameSource> OpenJxlAnimation(PictureBytes bytes);

// An AVIF image sequence's frames after the first, each decoded whole by
// libavif (its planes and our RGB pixels, once), put over the checkerboard as
// the still picture is, timed by the frames' durations and played for ever.
#pragma once

#include <memory>

#include "readers/frame_source.h"

// Null when the bytes are not an AVIF sequence of two frames or more that
// plays upright (a turned or mirrored sequence stays its still picture).
std::unique_ptr<FrameSource> OpenAvifAnimation(PictureBytes bytes);

// An animated WebP file's frames after the first, composed by libwebp's
// animation decoder (its canvas and the one before it), each put over the
// checkerboard as the still picture's first frame is, timed by the frames'
// durations and looped as the file's loop count says.
#pragma once

#include <memory>

#include "readers/frame_source.h"

// Null when the bytes are not an animated WebP of two frames or more.
std::unique_ptr<FrameSource> OpenWebpAnimation(PictureBytes bytes);

// A frame's duration as it plays: 10 ms or less plays as 100, as browsers do.
int WebpDelayMilliseconds(int duration);

// A GIF file's animation: every image after the first, in order, composed
// onto the still picture (the first image) with its position, its colour
// map, its transparent index and the disposal of the frame before it, timed
// by the graphic control extensions and looped as the application extension
// says. Each frame is expanded from the file's bytes as it is shown.
#pragma once

#include <memory>

#include "readers/frame_source.h"

// Null when the bytes are not a GIF of two images or more.
std::unique_ptr<FrameSource> OpenGifAnimation(PictureBytes bytes);

// A frame's delay in hundredths of a second as it plays: 0 and 1 play as 10.
int GifDelayMilliseconds(int hundredths);

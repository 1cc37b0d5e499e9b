// An animated PNG's frames after the first: the file's acTL, fcTL and fdAT
// chunks, which the PNG library does not read, are walked here within the
// file's bounds; each frame's data becomes a one-frame PNG in memory that
// libspng decodes, and the frame is composed onto a canvas of red, green,
// blue, alpha with its disposal (none, background, previous) and its blend
// (source, over), then put over the checkerboard as the still picture is.
#pragma once

#include <memory>

#include "readers/frame_source.h"

// Null when the bytes are not an animated PNG of two frames or more.
std::unique_ptr<FrameSource> OpenApngAnimation(PictureBytes bytes);

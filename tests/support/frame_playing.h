// A still decode as the canvas of red, green, blue bytes and the file's
// frames to play onto it, for the animation tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "readers/canvas_pixels.h"
#include "readers/frame_source.h"
#include "tests/support/memory_sink.h"

namespace testing_support {

struct Playing {
  std::unique_ptr<FrameSource> source;
  std::vector<std::uint8_t> canvas;  // the still picture, then each frame shown
  std::uint32_t width = 0, height = 0;
  TrueColorPixels rgb{false, 3};

  FrameCanvas Target() { return {canvas.data(), std::ptrdiff_t{width} * 3, 3, width, height}; }
  bool ShowNext() { return source->ShowNext(Target(), rgb); }
};

// `decode` is the format's still reader; fails the test when the still or
// the frame source cannot be had.
inline void StartPlaying(bool (*decode)(PictureBytes, PictureSink&), PictureBytes file, Playing& playing) {
  MemorySink still;
  ASSERT_TRUE(decode(file, still)) << still.error;
  playing.canvas = still.pixels;
  playing.width = still.width;
  playing.height = still.height;
  playing.source = OpenFrameSource(file);
  ASSERT_TRUE(playing.source);
}

}  // namespace testing_support

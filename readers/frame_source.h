// The frames of an animated picture, composed one at a time onto a canvas
// that holds the frame shown before, straight from the file's bytes: nothing
// but the canvas and a frame's own working buffers is kept, whatever the
// frame count. A format's animation implements FrameSource; OpenFrameSource
// picks the one for a file's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "readers/picture_sink.h"
#include "readers/sample_rows.h"

// The pixels a frame source writes: the still picture's own storage (the
// display's device pixels or its palette indices) or a test's buffer.
struct FrameCanvas {
  std::uint8_t* top = nullptr;  // the first byte of the top row
  std::ptrdiff_t stride = 0;    // from one row to the one below it (negative for a bottom-up DIB)
  int bytesPerPixel = 3;        // 1, 3 or 4
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What a colour becomes on the canvas: a palette display's nearest entry,
// the device's blue, green, red bytes, or red, green, blue in a test.
class CanvasPixels {
 public:
  virtual ~CanvasPixels() = default;
  // The canvas value of each entry of a 256-entry colour map (red, green
  // and blue rows), its bytesPerPixel lowest bytes in memory order.
  virtual void MapColors(const std::uint8_t* const* colorMap, std::array<std::uint32_t, 256>& pixels) = 0;
  // `width` red, green, blue triplets as canvas pixels at `out`, for a
  // format whose frames are true colour.
  virtual void MapRow(const std::uint8_t* rgb, std::uint32_t width, std::uint8_t* out) = 0;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The canvas holds the frame shown (at first the still picture, which is
  // the first frame). Composes the next one onto it; false when the
  // animation is over (its loops played, or a frame failed: Warning() then
  // has the reader's text), the canvas then still holding the last good frame.
  virtual bool ShowNext(const FrameCanvas& canvas, CanvasPixels& pixels) = 0;
  // How long the frame shown now stays, in milliseconds.
  virtual int DelayMilliseconds() const = 0;
  // The reader's text for the frame that ended the animation, or empty.
  virtual const std::string& Warning() const = 0;
  // The still picture's size, which the canvas must have.
  virtual std::uint32_t Width() const = 0;
  virtual std::uint32_t Height() const = 0;
  // Bytes the source holds beside the file's bytes and the canvas.
  virtual std::int64_t WorkingBytes() const = 0;
};

// The animation of a picture whose still decode gave the canvas: null when
// the bytes hold one frame only or no format of them animates. `bytes` must
// outlive the source.
std::unique_ptr<FrameSource> OpenFrameSource(PictureBytes bytes);

// A format's source over `bytes`, null when its Open() refuses them.
template <class Animation>
std::unique_ptr<FrameSource> OpenedSource(PictureBytes bytes) {
  auto animation = std::make_unique<Animation>(bytes);
  if (!animation->Open()) return nullptr;
  return animation;
}

// Whether `bytes` of a source's working buffers fit the storage limit the
// still picture was held to: a header far larger than its file could code
// is refused before its library allocates.
bool FrameBuffersFit(std::int64_t bytes);

// A whole frame of samples in `layout` (rows `rowBytes` apart) over the
// checkerboard, as the still readers form their rows, into the canvas;
// `row` holds the canvas's width of red, green, blue triplets.
void PutFrameRows(const std::uint8_t* samples, std::size_t rowBytes, const SampleLayout& layout,
                  const FrameCanvas& canvas, CanvasPixels& pixels, std::uint8_t* row);

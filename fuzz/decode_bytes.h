// The body shared by the reader fuzz targets: the byte string, in memory,
// goes through a format's core into sinks that ask for every form a core
// gives: the display's sink on a 32-bit and on a palette display (the
// picture output stage, as the loaders run it), and sinks in memory that
// take red, green, blue rows or index rows; then, where the bytes animate,
// their frames played onto the still picture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/display_sink.h"
#include "document/load_context.h"
#include "document/loaded_image.h"
#include "document/picture_output.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "readers/canvas_pixels.h"
#include "readers/formats.h"
#include "readers/frame_source.h"
#include "tests/support/memory_sink.h"

namespace fuzzing {

// Small pictures only: a header may claim gigabytes, which a sink would
// honour up to the storage limit; keep each run fast.
constexpr std::int64_t kStorageLimit = std::int64_t{1} << 20;

inline void DecodeForDisplay(const PictureFormat& format, PictureBytes bytes, const DisplayModel& model) {
  SetDisplayModel(model);
  LoadContext context;
  InitializeCriticalSection(&context.m_bitmapLock);
  LoadedImage image("fuzz");
  context.m_pImage = &image;
  HDC dc = CreateDisplayDC();
  {
    DisplaySink sink(&context, dc, nullptr);
    // As the generic loader runs a row without a loader of its own.
    if (format.loader == nullptr) sink.ReduceTrueColorOnPaletteDisplay();
    if (format.core(bytes, sink)) sink.Finish();
  }
  image.Release();
  DeleteDC(dc);
  DeleteCriticalSection(&context.m_bitmapLock);
}

// Up to 64 frames onto the still picture, red, green, blue and 4-byte.
inline void PlayFrames(PictureBytes bytes) {
  std::unique_ptr<FrameSource> source = OpenFrameSource(bytes);
  if (!source || std::int64_t{source->Width()} * source->Height() * 4 > kStorageLimit) return;
  std::vector<std::uint8_t> canvas(std::size_t{source->Width()} * source->Height() * 4);
  TrueColorPixels pixels(true, 4);
  const FrameCanvas target{canvas.data(), std::ptrdiff_t{4} * source->Width(), 4, source->Width(), source->Height()};
  for (int frame = 0; frame < 64 && source->ShowNext(target, pixels); frame++) {
  }
}

inline void DecodeBytes(const PictureFormat& format, const std::uint8_t* data, std::size_t size) {
  SetPictureStorageLimit(kStorageLimit);
  const PictureBytes bytes(data, size);
  for (const DisplayModel& model : {DisplayModel::Rgb32(), DisplayModel::Palette8()})
    DecodeForDisplay(format, bytes, model);
  bool decoded = false;
  for (const bool indices : {false, true}) {
    testing_support::MemorySink sink(indices, kStorageLimit);
    decoded = format.core(bytes, sink) || decoded;
  }
  // As the viewer does: frames play only in a picture whose still decode
  // fitted the storage limit (an animation's canvas is its still's size).
  if (decoded) PlayFrames(bytes);
}

}  // namespace fuzzing

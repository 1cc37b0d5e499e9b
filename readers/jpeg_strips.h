// A baseline JPEG with restart markers on MCU rows decoded in strips on
// several threads, straight into the sink's device rows.
#pragma once

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <cstddef>

#include "readers/picture_sink.h"

// How a strip decode went.
enum class StripsEnd {
  kNotCut,   // the file or the output does not allow strips: nothing was written
  kAll,      // every row is in the sink's device rows
  kStopped,  // the sink said stop
  kFailed,   // a strip failed: its text is in the load message buffer
};

// `cinfo` has started its decode (jpeg_start_decompress) with the output the
// sink's device rows take (JCS_EXT_BGR or JCS_EXT_BGRA, no quantisation) and
// has read no row; `scanStart` is the offset in `bytes` of the first
// entropy-coded byte. Each strip is a decompressor of its own over `bytes`
// from the restart marker where it begins; rows are the ones `cinfo` would
// give, strip by strip, and the sink's device rows are locked from several
// threads. The count given to DeviceRowsDone is the rows done from the top
// without a gap, in whole bands of `bandRows`.
StripsEnd DecodeJpegStrips(j_decompress_ptr cinfo, PictureBytes bytes, std::size_t scanStart, PictureSink& sink,
                           int bandRows);

namespace jpeg_strips_testing {
// Threads a strip decode uses (0: one per core).
void SetThreads(int threads);
// Decodes that went in strips since the program started.
int CutDecodes();
}  // namespace jpeg_strips_testing

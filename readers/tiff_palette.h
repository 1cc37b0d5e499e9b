// TIFF palette pages without alpha, read as indices with libtiff's scanline
// reader: the picture keeps its palette, as a GIF does.
#pragma once

#include "readers/oriented_rows.h"
#include "readers/picture_sink.h"
#include "readers/tiff_memory_file.h"

// A palette page of one sample of 1, 2, 4 or 8 bits in strips.
bool IsIndexedTiff(TIFF* tiff);

// `header` has the upright size; `orientation` the page's tag.
bool DecodeIndexedTiff(TIFF* tiff, const TiffMemoryFile& file, const PictureHeader& header, Orientation orientation,
                       PictureSink& sink);

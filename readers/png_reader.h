// The core of the PNG reader: a PNG file's bytes to a picture sink, through
// libspng. Every colour type and bit depth, palettes with and without
// transparency, Adam7 interlacing; gamma and colour profiles are not applied.
#pragma once

#include "readers/picture_sink.h"

// A palette picture without transparency is indexed (its own colour map);
// every other one is true colour, with alpha composited over the checkerboard
// and 16-bit samples rounded to 8. Rows reach the sink as they decode (an
// interlaced picture is decoded whole first). False, with the library's text
// or the storage text given to sink.Fail, when the picture cannot be had.
bool DecodePng(PictureBytes bytes, PictureSink& sink);

// The reader core for TIFF files, on libtiff: the first page, in strips or
// tiles, of any compression libtiff decodes, 1 to 16 bits, palette, grey,
// RGB, CMYK or YCbCr, with alpha, upright as its Orientation tag says. A
// palette page without alpha is an indexed picture.
#pragma once

#include "readers/picture_sink.h"

bool DecodeTiff(PictureBytes bytes, PictureSink& sink);

// The reader core for JPEG XL files, on libjxl: the first frame, upright as
// its orientation says, with alpha and deep samples.
#pragma once

#include "readers/picture_sink.h"

bool DecodeJxl(PictureBytes bytes, PictureSink& sink);

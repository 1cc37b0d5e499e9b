// The reader core for AVIF files, on libavif: the first frame, 8, 10 or 12
// bits, with alpha, turned and mirrored as its irot and imir boxes say.
#pragma once

#include "readers/picture_sink.h"

bool DecodeAvif(PictureBytes bytes, PictureSink& sink);

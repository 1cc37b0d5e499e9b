// The reader core for HEIF and HEIC files, on libheif: the primary image,
// cropped, turned and mirrored as libheif applies the file's boxes, with
// alpha and deep samples.
#pragma once

#include "readers/picture_sink.h"

bool DecodeHeif(PictureBytes bytes, PictureSink& sink);

// The JPEG reader: its core over the file's bytes and LoadJpeg.
#pragma once

#include "platform/gdi/gdi.h"
#include "readers/picture_sink.h"

struct LoadContext;

// The core: the library decodes `bytes`, shaped as the sink's options ask
// (the user's methods, the display's palette reduced by the library, the
// display's own pixels written into the sink's device rows). False after
// the sink's Fail, or a Begin that refused.
bool DecodeJpeg(PictureBytes bytes, PictureSink& sink);

// Decodes `path` into context->m_pImage, shaped for the display DC. TRUE when
// decoded (also when stopped early by m_bAbort); FALSE with the text in the
// load message buffer.
BOOL LoadJpeg(const char* path, LoadContext* context, HDC dc);

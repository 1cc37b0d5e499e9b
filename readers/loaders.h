// Entry points of the non-JPEG readers, called by the load thread's dispatch.
// Same shape as LoadJpeg: TRUE when decoded (also when stopped by m_bAbort),
// FALSE with the text in the load message buffer on failure.
#pragma once

#include "platform/gdi/gdi.h"
#include "readers/picture_sink.h"

struct LoadContext;

BOOL LoadGif(const char* path, LoadContext* context, HDC dc);
BOOL LoadBmp(const char* path, LoadContext* context, HDC dc);
BOOL LoadPcd(const char* path, LoadContext* context, HDC dc);
// The Photo CD core over the file's bytes (the size it picks is the
// sink's screen's, indices for a 256-colour display).
bool DecodePcd(PictureBytes bytes, PictureSink& sink);
// Builds the Photo CD colour tables; called once before any load thread.
void BuildYccTables();

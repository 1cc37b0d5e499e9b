// The JPEG loader and its memory-mapped data source.
#pragma once

#include "platform/gdi/gdi.h"

struct LoadContext;

BOOL LoadJpeg(const char* path, LoadContext* context, HDC dc);

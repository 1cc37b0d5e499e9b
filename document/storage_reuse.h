// A picture's storage handed on to the next picture its document decodes:
// a slide show's or a step's next picture of the same size takes the device
// bitmap of the one let go, already mapped, instead of new pages the system
// must zero first.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

struct LoadContext;
class LoadedImage;

// On the UI thread, in place of picture->Release(): a true-colour picture's
// device bitmap becomes the context's spare (one at most; an older spare is
// freed), the rest is released. No view draws a spare, so it may be freed
// or taken on any thread.
void ReleaseKeepingStorage(LoadContext* context, LoadedImage* picture);
// On the load thread, for a device bitmap of width x height taking `bytes`:
// the spare when it is of that size, made black again, its bytes still
// counted in the storage budget for the picture that takes it; otherwise
// null, and a spare of another size is freed (its bytes given back).
HBITMAP TakeSpareStorage(LoadContext* context, LONG width, LONG height, std::int64_t bytes);
// Frees the spare, if any (the document's load ends).
void DropSpareStorage(LoadContext* context);

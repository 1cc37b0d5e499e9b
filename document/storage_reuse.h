// A picture's storage handed on to the next picture decoded: a slide
// show's or a folder walk's next picture of the same size takes the device
// bitmap of the one let go, already mapped, instead of new pages the system
// must zero first.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

class LoadedImage;

// On the UI thread, in place of picture->Release(): a true-colour picture's
// device bitmap becomes the program's one spare (an older spare is freed),
// the rest is released. The spare stays counted in the storage budget; no
// view draws it, so any thread may take or free it.
void ReleaseKeepingStorage(LoadedImage* picture);
// On a load thread, for a device bitmap of width x height taking `bytes`:
// the spare when it is of that size, made black again, its bytes counted in
// the budget for the picture that takes it; otherwise null, and a spare of
// another size is freed (its bytes given back).
HBITMAP TakeSpareStorage(LONG width, LONG height, std::int64_t bytes);
// Frees the spare, if any (a picture closes with nothing to hand on to).
void DropSpareStorage();

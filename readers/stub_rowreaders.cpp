// Placeholder until the GIF and BMP readers land; removed by them.
#include "doc/load_errors.h"
#include "readers/loaders.h"

#include <cstring>

BOOL LoadGif(const char*, LoadContext*, HDC) {
  std::strcpy(LoadMessageBuffer(), "GIF pictures are not supported yet");
  return FALSE;
}

BOOL LoadBmp(const char*, LoadContext*, HDC) {
  std::strcpy(LoadMessageBuffer(), "BMP pictures are not supported yet");
  return FALSE;
}

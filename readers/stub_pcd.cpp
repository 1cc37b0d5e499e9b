// Placeholder until the Photo CD reader lands; removed by it.
#include "doc/load_errors.h"
#include "readers/loaders.h"

#include <cstring>

BOOL LoadPcd(const char*, LoadContext*, HDC) {
  std::strcpy(LoadMessageBuffer(), "Photo CD pictures are not supported yet");
  return FALSE;
}

void BuildYccTables() {}

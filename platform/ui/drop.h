// Files dropped on a window: text/uri-list becomes the local paths in drop
// order (anything that is not a local file is ignored), handed to the window
// as WM_DROPFILES with the drop handle in wParam.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/wintypes.h"

struct HDROP__ {
  std::vector<std::string> paths;
};
using HDROP = HDROP__*;

// index 0xFFFFFFFF: the number of files. Otherwise copies path `index`
// (at most size - 1 characters and a terminator) and returns its length; a
// null buffer gives the length alone; 0 for an index past the last.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
inline UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  return DragQueryFileA(drop, index, buffer, size);
}
// Frees the drop.
void DragFinish(HDROP drop);
// A drop of these paths (the window code and tests make them).
HDROP CreateDrop(std::vector<std::string> paths);
// The local paths of a text/uri-list, in order; other lines are ignored.
std::vector<std::string> LocalPathsFromUriList(const std::string& uriList);

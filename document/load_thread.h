// The body of a document's load thread and its choice of reader.
#pragma once

#include <string>

#include "platform/kernel/wintypes.h"

// The thread function: param is the document's LoadContext. Sleeps on the
// request event, decodes context->m_pImage, posts WM_IMAGE_LOADED or
// WM_IMAGE_FAILED to m_hwndNotify, until the quit event is set.
UINT LoadThreadProc(LPVOID param);

enum class ReaderChoice { Gif, Jpeg, Pcd, Bmp, None };
// By substring of the lower-cased path, directories included, in the order
// ".gif", ".jpg", ".pcd", ".bmp". The path itself keeps its case.
ReaderChoice ChooseReader(const std::string& path);

constexpr const char* kFileOpenErrorText = "File open error.";
constexpr const char* kUnsupportedFileTypeText = "Unsupported file type.";

// The body of a document's load thread.
#pragma once

#include <string>

#include "platform/kernel/wintypes.h"
#include "readers/formats.h"  // ChooseReader, the choice of reader

// The thread function: param is the document's LoadContext. Sleeps on the
// request event, decodes context->m_pImage, posts WM_IMAGE_LOADED or
// WM_IMAGE_FAILED to m_hwndNotify, until the quit event is set.
UINT LoadThreadProc(LPVOID param);

constexpr const char* kFileOpenErrorText = "File open error.";
constexpr const char* kUnsupportedFileTypeText = "Unsupported file type.";

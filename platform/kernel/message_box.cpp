// The message box entry point. The handler is swapped under a lock but run
// outside it, so a box that blocks never holds up another thread's box or a
// handler change.
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/kernel/kernel.h"

namespace {

// The first button is the default answer of a box nobody sees.
int DefaultAnswer(UINT type) {
  switch (type & 0xF) {
    case MB_YESNO:
    case 0x3:  // yes, no, cancel
      return IDYES;
    default:
      return IDOK;
  }
}

int WriteToStandardError(const MessageBoxRequest& request) {
  std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
  return DefaultAnswer(request.type);
}

std::mutex g_boxMutex;
MessageBoxHandler g_handler = WriteToStandardError;  // guarded by g_boxMutex
std::string g_title;                                 // set once at start-up

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  MessageBoxRequest request;
  request.owner = owner;
  request.text = text ? text : "";
  request.caption = caption ? caption : "Error";
  request.type = type;
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    handler = g_handler;
  }
  return handler ? handler(request) : WriteToStandardError(request);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  MessageBoxHandler previous = std::move(g_handler);
  g_handler = handler ? std::move(handler) : MessageBoxHandler(WriteToStandardError);
  return previous;
}

int AfxMessageBox(const std::string& text, UINT type) {
  std::string title;
  {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    title = g_title;
  }
  return MessageBoxA(nullptr, text.c_str(), title.c_str(), type);
}

void SetMessageBoxTitle(const std::string& title) {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  g_title = title;
}

const std::string& GetMessageBoxTitle() { return g_title; }

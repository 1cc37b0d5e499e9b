// The error hooks every reader installs in its JPEG-library error manager,
// the add-on message table they register, and the per-thread load message
// buffer that carries a failure's text to the load thread.
#pragma once

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

constexpr int kLoadMessageLength = JMSG_LENGTH_MAX;  // 200
constexpr int kFirstReaderMessage = 1000;
constexpr int kLastReaderMessage = 1030;

// Texts of codes 1000..1030 (index = code - 1000); null-terminated array.
extern const char* const ReaderMessageTable[];

// This thread's load message buffer (kLoadMessageLength chars, zero-ended).
char* LoadMessageBuffer();

// output_message hook: formats the current message into the buffer.
void LoadOutputMessage(j_common_ptr cinfo);
// error_exit hook: output_message, jpeg_destroy, then raise CUserException.
[[noreturn]] void LoadErrorExit(j_common_ptr cinfo);

// For failures a reader finds itself (no library code for them): puts the
// text in the load message buffer, then releases the object and raises the
// load failure as LoadErrorExit does.
[[noreturn]] void RaiseLoadFailure(j_common_ptr cinfo, const char* text);

// jpeg_std_error plus the two hooks and the reader message table.
jpeg_error_mgr* SetupReaderErrorManager(jpeg_error_mgr* err);

// Releases a library object when it goes; one released by a failure hook
// already is left as it is.
struct LibraryObject {
  explicit LibraryObject(j_common_ptr object) : common(object) {}
  ~LibraryObject() { jpeg_destroy(common); }
  LibraryObject(const LibraryObject&) = delete;
  LibraryObject& operator=(const LibraryObject&) = delete;
  j_common_ptr common;
};

// The error hooks of every reader's JPEG-library error manager, the reader
// message table, and the per-thread load message buffer.
#include "document/load_errors.h"

#include "platform/kernel/kernel.h"

const char* const ReaderMessageTable[] = {
    nullptr,  // kFirstReaderMessage
#define MIRAVEL_READER_MESSAGE_TEXT(name, text) text,
    MIRAVEL_READER_MESSAGES(MIRAVEL_READER_MESSAGE_TEXT)
#undef MIRAVEL_READER_MESSAGE_TEXT
        nullptr,  // kLastReaderMessage
    nullptr,      // end of table
};
static_assert(sizeof(ReaderMessageTable) / sizeof(ReaderMessageTable[0]) ==
              kLastReaderMessage - kFirstReaderMessage + 2);

char* LoadMessageBuffer() {
  // One per load thread, so documents decoding at once keep their own texts.
  thread_local char buffer[kLoadMessageLength] = {};
  return buffer;
}

void LoadOutputMessage(j_common_ptr cinfo) { (*cinfo->err->format_message)(cinfo, LoadMessageBuffer()); }

void LoadErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  // The pools go now: a reader's failure path must not touch them.
  jpeg_destroy(cinfo);
  // Unwinds through the library's frames (built with unwind tables).
  AfxThrowUserException();
}

void RaiseLoadFailure(j_common_ptr cinfo, const char* text) {
  std::snprintf(LoadMessageBuffer(), kLoadMessageLength, "%s", text);
  jpeg_destroy(cinfo);
  AfxThrowUserException();
}

jpeg_error_mgr* SetupReaderErrorManager(jpeg_error_mgr* err) {
  jpeg_std_error(err);
  err->error_exit = LoadErrorExit;
  err->output_message = LoadOutputMessage;
  err->addon_message_table = ReaderMessageTable;
  err->first_addon_message = kFirstReaderMessage;
  err->last_addon_message = kLastReaderMessage;
  return err;
}

bool CreateReaderDecompressor(j_decompress_ptr cinfo, jpeg_error_mgr* err) {
  cinfo->err = SetupReaderErrorManager(err);
  try {
    jpeg_create_decompress(cinfo);
  } catch (const CUserException&) {
    return false;
  }
  return true;
}

// The error hooks of every reader's JPEG-library error manager, the reader
// message table, and the per-thread load message buffer.
#include "document/load_errors.h"

#include "platform/kernel/kernel.h"

const char* const ReaderMessageTable[] = {
    nullptr,                                                 // 1000
    "Unsupported BMP colormap format",                       // 1001
    "Only 8- and 24-bit BMP files are supported",            // 1002
    "Invalid BMP file: bad header length",                   // 1003
    "Invalid BMP file: biPlanes not equal to 1",             // 1004
    "BMP output must be grayscale or RGB",                   // 1005
    "Sorry, compressed BMPs not yet supported",              // 1006
    "Not a BMP file - does not start with BM",               // 1007
    "%ux%u 24-bit BMP image",                                // 1008
    "%ux%u 8-bit colormapped BMP image",                     // 1009
    "%ux%u 24-bit OS2 BMP image",                            // 1010
    "%ux%u 8-bit colormapped OS2 BMP image",                 // 1011
    "GIF output got confused",                               // 1012
    "Bogus GIF codesize %d",                                 // 1013
    "GIF output must be grayscale or RGB",                   // 1014
    "Too few images in GIF file",                            // 1015
    "Not a GIF file",                                        // 1016
    "%ux%ux%d GIF image",                                    // 1017
    "Warning: unexpected GIF version number '%c%c%c'",       // 1018
    "Ignoring GIF extension block of type 0x%02x",           // 1019
    "Caution: nonsquare pixels in input",                    // 1020
    "Corrupt data in GIF file",                              // 1021
    "Bogus char 0x%02x in GIF file, ignoring",               // 1022
    "Premature end of GIF image",                            // 1023
    "Ran out of GIF bits",                                   // 1024
    "Color map file is invalid or of unsupported format",    // 1025
    "Output file format cannot handle %d colormap entries",  // 1026
    "ungetc failed",                                         // 1027
    "Unrecognized input file format",                        // 1028
    "Unsupported output file format",                        // 1029
    nullptr,                                                 // 1030
    nullptr,                                                 // end of table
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

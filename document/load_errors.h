// The error hooks every reader installs in its JPEG-library error manager,
// the add-on message table they register, and the per-thread load message
// buffer that carries a failure's text to the load thread.
#pragma once

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

constexpr int kLoadMessageLength = JMSG_LENGTH_MAX;  // 200

// The reader messages, codes 1001 onwards in this order: the one list that
// makes both the codes and the table the readers register.
#define MIRAVEL_READER_MESSAGES(X)                                          \
  X(kBmpBadColormap, "Unsupported BMP colormap format")                     \
  X(kBmpBadDepth, "Only 8- and 24-bit BMP files are supported")             \
  X(kBmpBadHeader, "Invalid BMP file: bad header length")                   \
  X(kBmpBadPlanes, "Invalid BMP file: biPlanes not equal to 1")             \
  X(kBmpColorSpace, "BMP output must be grayscale or RGB")                  \
  X(kBmpCompressed, "Sorry, compressed BMPs not yet supported")             \
  X(kBmpNotBmp, "Not a BMP file - does not start with BM")                  \
  X(kBmpTrace24, "%ux%u 24-bit BMP image")                                  \
  X(kBmpTrace8, "%ux%u 8-bit colormapped BMP image")                        \
  X(kBmpTraceOs2_24, "%ux%u 24-bit OS2 BMP image")                          \
  X(kBmpTraceOs2_8, "%ux%u 8-bit colormapped OS2 BMP image")                \
  X(kGifBug, "GIF output got confused")                                     \
  X(kGifCodeSize, "Bogus GIF codesize %d")                                  \
  X(kGifColorSpace, "GIF output must be grayscale or RGB")                  \
  X(kGifNoImage, "Too few images in GIF file")                              \
  X(kGifNotGif, "Not a GIF file")                                           \
  X(kGifTrace, "%ux%ux%d GIF image")                                        \
  X(kGifBadVersion, "Warning: unexpected GIF version number '%c%c%c'")      \
  X(kGifExtension, "Ignoring GIF extension block of type 0x%02x")           \
  X(kGifNonSquare, "Caution: nonsquare pixels in input")                    \
  X(kGifCorrupt, "Corrupt data in GIF file")                                \
  X(kGifBogusChar, "Bogus char 0x%02x in GIF file, ignoring")               \
  X(kGifImageEnded, "Premature end of GIF image")                           \
  X(kGifRanOut, "Ran out of GIF bits")                                      \
  X(kBadColorMapFile, "Color map file is invalid or of unsupported format") \
  X(kTooManyColors, "Output file format cannot handle %d colormap entries") \
  X(kUngetcFailed, "ungetc failed")                                         \
  X(kUnknownInputFormat, "Unrecognized input file format")                  \
  X(kUnsupportedOutputFormat, "Unsupported output file format")

// Code 1000 and the one after the list have no text: the library's add-on
// range is inclusive, and the table ends with a null.
enum ReaderMessageCode : int {
  kFirstReaderMessage = 1000,
#define MIRAVEL_READER_MESSAGE_CODE(name, text) name,
  MIRAVEL_READER_MESSAGES(MIRAVEL_READER_MESSAGE_CODE)
#undef MIRAVEL_READER_MESSAGE_CODE
      kLastReaderMessage,
};
static_assert(kLastReaderMessage == 1030);

// Texts of codes 1000..1030 (index = code - 1000); null-terminated array.
extern const char* const ReaderMessageTable[];

// This thread's load message buffer (kLoadMessageLength chars, zero-ended).
char* LoadMessageBuffer();

// output_message hook: formats the current message into the buffer.
void LoadOutputMessage(j_common_ptr cinfo);
// error_exit hook: output_message, jpeg_destroy, then raise CUserException.
[[noreturn]] void LoadErrorExit(j_common_ptr cinfo);

// For failures a reader finds itself (no message code for them): puts the
// text in the load message buffer, then releases the object and raises the
// load failure as LoadErrorExit does. The one raise helper of every reader.
[[noreturn]] void RaiseLoadFailure(j_common_ptr cinfo, const char* text);

// jpeg_std_error plus the two hooks and the reader message table.
jpeg_error_mgr* SetupReaderErrorManager(jpeg_error_mgr* err);
// A decompression object with those hooks on `err`, in place before it is
// made so that even its creation fails as a load failure: false, with the
// text in the load message buffer, when it could not be made.
bool CreateReaderDecompressor(j_decompress_ptr cinfo, jpeg_error_mgr* err);

// Releases a library object when it goes; one released by a failure hook
// already is left as it is.
struct LibraryObject {
  explicit LibraryObject(j_common_ptr object) : common(object) {}
  ~LibraryObject() { jpeg_destroy(common); }
  LibraryObject(const LibraryObject&) = delete;
  LibraryObject& operator=(const LibraryObject&) = delete;
  j_common_ptr common;
};

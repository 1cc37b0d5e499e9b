// The reader message table, the error hooks on a real libjpeg object, and
// the per-thread load message buffer.
#include "document/load_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/kernel/kernel.h"

namespace {

// Compares the reader message table with its expected texts, then drives the error hooks through a
// libjpeg decompressor fed from memory. An error puts its formatted text into LoadMessageBuffer
// and leaves as CUserException, a warning keeps its text there only if it is the first, and a
// trace writes nothing. The buffer belongs to the thread and outlives a test, so tests that depend
// on it being empty clear it first.
TEST(ReaderMessageTable, HoldsEveryTextByCode) {
  const char* const texts[] = {
      nullptr,
      "Unsupported BMP colormap format",
      "Only 8- and 24-bit BMP files are supported",
      "Invalid BMP file: bad header length",
      "Invalid BMP file: biPlanes not equal to 1",
      "BMP output must be grayscale or RGB",
      "Sorry, compressed BMPs not yet supported",
      "Not a BMP file - does not start with BM",
      "%ux%u 24-bit BMP image",
      "%ux%u 8-bit colormapped BMP image",
      "%ux%u 24-bit OS2 BMP image",
      "%ux%u 8-bit colormapped OS2 BMP image",
      "GIF output got confused",
      "Bogus GIF codesize %d",
      "GIF output must be grayscale or RGB",
      "Too few images in GIF file",
      "Not a GIF file",
      "%ux%ux%d GIF image",
      "Warning: unexpected GIF version number '%c%c%c'",
      "Ignoring GIF extension block of type 0x%02x",
      "Caution: nonsquare pixels in input",
      "Corrupt data in GIF file",
      "Bogus char 0x%02x in GIF file, ignoring",
      "Premature end of GIF image",
      "Ran out of GIF bits",
      "Color map file is invalid or of unsupported format",
      "Output file format cannot handle %d colormap entries",
      "ungetc failed",
      "Unrecognized input file format",
      "Unsupported output file format",
      nullptr,
  };
  // Slot i holds code 1000 + i, so a text added or dropped on one side only stops the build here.
  static_assert(std::size(texts) == kLastReaderMessage - kFirstReaderMessage + 1);
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    if (texts[i])
      EXPECT_STREQ(ReaderMessageTable[i], texts[i]) << "code " << 1000 + i;
    else
      EXPECT_EQ(ReaderMessageTable[i], nullptr) << "code " << 1000 + i;
  }
}

// A decompressor with the reader error manager over bytes in memory.
struct Decompressor {
  // jpeg_mem_src keeps a pointer to the bytes instead of copying them, so the object holds its own
  // copy in `data`.
  explicit Decompressor(const std::string& bytes) : data(bytes) {
    // Must come before jpeg_create_decompress, which may already report errors through it.
    cinfo.err = SetupReaderErrorManager(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }  // a second release does nothing
  std::string data;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
};

TEST(LoadErrorExit, RaisesTheUserExceptionThroughTheLibrary) {
  LoadMessageBuffer()[0] = '\0';
  // The literal arrives as a C string and ends at its first null, leaving seven bytes. That is
  // enough, as the library rejects the data on the first two, "G" (0x47) and "I" (0x49).
  Decompressor d("GIF89a\x01\x00\x01\x00");
  bool raised = false;
  try {
    jpeg_read_header(&d.cinfo, TRUE);
  } catch (const CUserException&) {
    raised = true;
  }
  EXPECT_TRUE(raised);
  EXPECT_STREQ(LoadMessageBuffer(), "Not a JPEG file: starts with 0x47 0x49");
  EXPECT_EQ(d.cinfo.mem, nullptr);  // the object was released
}

TEST(LoadErrorExit, FormatsReaderCodesWithTheirParameters) {
  Decompressor d("x");
  // Code 1013 is "Bogus GIF codesize %d", and the %d is filled from msg_parm.i[0].
  d.cinfo.err->msg_code = 1013;
  d.cinfo.err->msg_parm.i[0] = 13;
  EXPECT_THROW(LoadErrorExit(reinterpret_cast<j_common_ptr>(&d.cinfo)), CUserException);
  EXPECT_STREQ(LoadMessageBuffer(), "Bogus GIF codesize 13");
}

TEST(LoadOutputMessage, OnlyTheFirstWarningIsKeptAndTracesAreSilent) {
  LoadMessageBuffer()[0] = '\0';
  Decompressor d("x");
  auto* common = reinterpret_cast<j_common_ptr>(&d.cinfo);
  d.cinfo.err->msg_code = 1020;  // trace
  (*d.cinfo.err->emit_message)(common, 1);
  EXPECT_STREQ(LoadMessageBuffer(), "");
  d.cinfo.err->msg_code = 1021;
  (*d.cinfo.err->emit_message)(common, -1);
  // The second warning is counted, giving 2, but its text, "Premature end of GIF image", does not
  // replace the first.
  d.cinfo.err->msg_code = 1023;
  (*d.cinfo.err->emit_message)(common, -1);
  EXPECT_STREQ(LoadMessageBuffer(), "Corrupt data in GIF file");
  EXPECT_EQ(d.cinfo.err->num_warnings, 2);
}

TEST(RaiseLoadFailure, CarriesItsOwnText) {
  Decompressor d("x");
  // The text is handed over ready-made, without a code from the table.
  EXPECT_THROW(RaiseLoadFailure(reinterpret_cast<j_common_ptr>(&d.cinfo), "Some reader failure"), CUserException);
  EXPECT_STREQ(LoadMessageBuffer(), "Some reader failure");
}

TEST(LoadMessageBuffer, EachThreadHasItsOwn) {
  std::strcpy(LoadMessageBuffer(), "this thread");
  std::string seen;
  std::thread other([&] {
    // Read before writing: a new thread starts with an empty buffer, not with this thread's text.
    seen = LoadMessageBuffer();
    std::strcpy(LoadMessageBuffer(), "other thread");
  });
  // `seen` may be read only after the join.
  other.join();
  EXPECT_EQ(seen, "");
  EXPECT_STREQ(LoadMessageBuffer(), "this thread");
}

}  // namespace

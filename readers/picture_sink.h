// What a reader's core over bytes tells about the picture it decodes: its
// size and colour map first, then its rows, top first. The sink decides where
// they go (the display's picture storage, a test's buffer) and when to stop.
// Cores know nothing of files, the load context, the display DC or threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Bytes of a picture file, mapped or in memory; the span's size is the only
// bound of every read.
using PictureBytes = std::span<const std::uint8_t>;

// A colour map as PictureHeader takes it, for a core that builds its own:
// entries past count stay black, as indices beyond a file's palette show.
struct PictureColorMap {
  std::uint8_t rows[3][256] = {};
  const std::uint8_t* pointers[3] = {rows[0], rows[1], rows[2]};
  int count = 0;
};

struct PictureHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // An indexed picture's colour map: red, green and blue rows of 256 entries
  // each (entries past colorCount black), owned by the core until the sink is
  // done; null for a true-colour picture.
  const std::uint8_t* const* colorMap = nullptr;
  int colorCount = 0;
  // Bytes the core itself holds for the whole picture while it decodes (a
  // library's own frame buffer): counted with the picture's storage against
  // the storage limit.
  std::int64_t readerBytes = 0;
  // The core reduced a true-colour picture to colorMap because the sink's
  // options asked for it (DecodeOptions::paletteColors): index rows then
  // whatever palette the display could make.
  bool reduced = false;
  // The core writes the display's own pixels itself through LockDeviceRows
  // (DecodeOptions::devicePixelBytes) instead of handing rows to Row.
  bool deviceRows = false;
  // How the stored rows are to be shown, as the file records the camera's
  // hold (1 to 8, readers/orientation.h): the sink turns them; a core only
  // reports it.
  int orientation = 1;
};

// What the sink's display and the user's choices ask of a core that can do
// more of the display's work in its own library. A core that cannot ignores
// them: its rows are shaped by the sink.
struct DecodeOptions {
  // The JPEG library's methods the user chose.
  int dctMethod = 0;  // J_DCT_METHOD
  bool fancyUpsampling = false;
  bool dither = false;  // Floyd-Steinberg when colours are reduced
  bool twoPassQuantize = false;
  // Colours the display shows at once (2 to the power of its bits), and the
  // colours of its settable palette, 0 without one: a core whose library
  // reduces colours gives index rows of at most that many.
  std::int64_t displayColors = std::int64_t{1} << 24;
  int paletteColors = 0;
  // 3 or 4: the display's own pixels are blue, green, red (and one unused
  // byte), which a core may write itself (PictureHeader::deviceRows); 0: never.
  int devicePixelBytes = 0;
  // The screen a picture of several resolutions picks its own for.
  int screenWidth = 1024;
  int screenHeight = 768;
};

class PictureSink {
 public:
  virtual ~PictureSink() = default;
  // Once, before any row. False: stop at once; the sink has set the failure
  // text (the storage could not be had).
  virtual bool Begin(const PictureHeader& header) = 0;
  // After Begin: whether rows must be colour-map indices (one byte a pixel)
  // rather than red, green, blue triplets. Only an indexed picture is asked
  // for indices.
  virtual bool WantsIndices() const = 0;
  // The next row, top first: width triplets or width indices. False: stop
  // (the user went elsewhere); the decode then ends as a success.
  virtual bool Row(const std::uint8_t* row) = 0;
  // The decode failed: the reader's or library's text. No row follows.
  virtual void Fail(const char* text) = 0;
  // The decode went on past a fault (a truncated file shows what it had).
  virtual void Warn(const char* text) = 0;

  // The rest is for cores that do more of the display's work; a plain sink
  // keeps the defaults.

  // Asked before Begin.
  virtual DecodeOptions Options() const { return {}; }
  // Bytes the sink's storage takes for a picture of that size, for a core
  // that budgets its library's own buffers with it against the storage limit.
  virtual std::int64_t StorageBytes(std::uint32_t width, std::uint32_t height, bool indices) const {
    return std::int64_t{width} * height * (indices ? 1 : 3);
  }
  // Whether the sink wants the decode to stop, asked before each row; a core
  // that finds it so ends as Row's false does.
  virtual bool Stopped() const { return false; }
  // After Begin, for red, green, blue rows: the sink takes rows stored as in
  // a bottom-up 24-bit DIB (blue, green, red) where they lie in the core's
  // bytes, which stay readable until the sink is gone. False: the core
  // gives Row its rows.
  virtual bool TakesDibRows() const { return false; }
  virtual bool DibRow(const std::uint8_t* row) { return Row(row); }
  // Device rows (PictureHeader::deviceRows): rows [first, first + count) of
  // the sink's storage and their stride, held for the core until
  // UnlockDeviceRows (always called, also after a null); null when the
  // storage has no such rows. DeviceRowsDone: rows [0, rows) are in place.
  virtual std::uint8_t* LockDeviceRows(std::uint32_t /*first*/, std::uint32_t /*count*/, std::ptrdiff_t* /*stride*/) {
    return nullptr;
  }
  virtual void UnlockDeviceRows() {}
  // Readies device rows [first, first + count) for writing (a fresh
  // storage's first touch) without the lock. A core that writes device rows
  // from several threads calls it on each of them, while the thread that
  // called LockDeviceRows holds the lock for them all; the other members
  // are called on the thread that called Begin, and Stopped on any.
  virtual void PrepareDeviceRows(std::uint32_t /*first*/, std::uint32_t /*count*/) {}
  virtual void DeviceRowsDone(std::uint32_t /*rows*/) {}
  // The core will not read the bytes before `offset` again: a sink over a
  // mapped file may let their pages go.
  virtual void BytesDone(std::size_t /*offset*/) {}
};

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
};

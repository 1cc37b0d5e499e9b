// GifAnimation: reads the file's blocks from the image after the one shown,
// expands that image into index rows clipped to the canvas with the still
// reader's LZW expander, and only once it has decoded whole disposes of the
// frame shown and composes the new one, so that a frame that fails leaves
// the last good one on the canvas.
#include "readers/gif_animation.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "document/load_errors.h"
#include "platform/kernel/kernel.h"
#include "readers/gif_reader.h"
#include "readers/row_loader.h"

namespace {

constexpr int kGraphicControlLabel = 0xF9;
constexpr int kApplicationLabel = 0xFF;
constexpr int kDefaultDelayHundredths = 10;

enum Disposal : int { kKeep = 1, kRestoreBackground = 2, kRestorePrevious = 3 };

// One image of the file and the extension before it.
struct GifFrame {
  int left = 0;  // on the logical screen
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  int transparent = -1;  // the transparent index, or -1
  int disposal = 0;
  int delayMilliseconds = 100;
  int minimumCodeSize = 2;
  std::uint8_t map[3][256] = {};  // the global map with the local one over it
};

// A frame's part of the canvas, in canvas pixels and in the frame's own.
struct Clip {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // canvas
  int fx0 = 0, fy0 = 0;                // the frame's pixel at (x0, y0)
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
};

// `width` indices through `table` into canvas pixels of kBytes bytes, but
// for the transparent index (-1: none). The size is fixed so that each
// pixel's store is one move.
template <int kBytes>
void ComposeRow(const std::uint8_t* in, std::size_t width, const std::array<std::uint32_t, 256>& table, int transparent,
                std::uint8_t* out) {
  for (std::size_t x = 0; x < width; x++, out += kBytes) {
    const int index = in[x];
    if (index == transparent) continue;
    std::memcpy(out, &table[static_cast<std::size_t>(index)], kBytes);
  }
}

class GifAnimation : public FrameSource {
 public:
  explicit GifAnimation(PictureBytes bytes) : m_bytes(bytes) {}
  ~GifAnimation() override { jpeg_destroy(reinterpret_cast<j_common_ptr>(&m_cinfo)); }
  GifAnimation(const GifAnimation&) = delete;
  GifAnimation& operator=(const GifAnimation&) = delete;

  // Reads up to the second image; false when there is none or the file
  // cannot be read that far.
  bool Open();

  bool ShowNext(const FrameCanvas& canvas, CanvasPixels& pixels) override;
  int DelayMilliseconds() const override { return m_shown.delayMilliseconds; }
  const std::string& Warning() const override { return m_warning; }
  std::uint32_t Width() const override { return static_cast<std::uint32_t>(m_nFirstWidth); }
  std::uint32_t Height() const override { return static_cast<std::uint32_t>(m_nFirstHeight); }
  std::int64_t WorkingBytes() const override;

 private:
  void ReadScreen();
  // Reads the extensions and the descriptor of the next image into `frame`,
  // leaving the reader at its LZW data; false at the trailer.
  bool ReadFrameHeader(GifFrame& frame);
  // Reads up to the next image's descriptor; false at the trailer.
  bool FindImage(GifFrame& frame);
  void ReadExtension(GifFrame& frame);
  void ReadColorMap(std::uint8_t (*map)[256], int entries);
  // The next frame to show, from the start again once the last has played;
  // false when the loops are over.
  bool ReadNextFrame(GifFrame& frame, bool* restarted);
  Clip ClipOf(const GifFrame& frame, const FrameCanvas& canvas) const;
  void DecodeIndices(const GifFrame& frame, const Clip& clip);
  void ExpandRow(const GifFrame& frame, const Clip& clip, int row);
  void Dispose(const FrameCanvas& canvas, CanvasPixels& pixels);
  void Compose(const GifFrame& frame, const Clip& clip, const FrameCanvas& canvas, CanvasPixels& pixels, bool opaque);
  void Fill(const Clip& clip, const FrameCanvas& canvas, std::uint32_t pixel);

  PictureBytes m_bytes;
  jpeg_compress_struct m_cinfo{};
  jpeg_error_mgr m_jerr{};
  GifReader* m_pReader = nullptr;  // in the library object's pool
  std::uint8_t m_globalMap[3][256] = {};
  int m_nBackground = 0;
  ULONG m_nFirstFrameAt = 0;  // offset of the block that starts the first image
  int m_nLoopCount = -1;      // the application extension's; -1: none (play once), 0: forever
  int m_nLoopsPlayed = 0;
  int m_nOriginX = 0;  // where the first image, the canvas, lies on the logical screen
  int m_nOriginY = 0;
  int m_nFirstWidth = 0;
  int m_nFirstHeight = 0;
  GifFrame m_shown;
  Clip m_shownClip;
  bool m_bShownIsFirst = true;
  bool m_bEnded = false;
  std::string m_warning;
  std::vector<std::uint8_t> m_indices;  // the frame being decoded, clipped to the canvas
  std::vector<std::uint8_t> m_row;      // one row of the frame, with the expander's slack
  std::vector<std::uint8_t> m_saved;    // the canvas under a frame that restores what it covered
};

bool GifAnimation::Open() {
  if (m_bytes.size() > std::numeric_limits<ULONG>::max()) return false;
  m_cinfo.err = SetupReaderErrorManager(&m_jerr);
  try {
    jinit_memory_mgr(reinterpret_cast<j_common_ptr>(&m_cinfo));
    m_pReader = static_cast<GifReader*>(CreateGifReader(&m_cinfo));
    m_pReader->data = m_bytes.data();
    m_pReader->size = static_cast<ULONG>(m_bytes.size());
    ReadScreen();
    if (!ReadFrameHeader(m_shown)) return false;
    m_nOriginX = m_shown.left;
    m_nOriginY = m_shown.top;
    m_nFirstWidth = m_shown.width;
    m_nFirstHeight = m_shown.height;
    SkipGifSubBlocks(m_pReader);
    const ULONG second = m_pReader->position;
    // What the second image holds is for its turn to tell.
    GifFrame next;
    if (!FindImage(next)) return false;
    m_pReader->position = second;
    AllocateGifLzwTables(m_pReader);
  } catch (const CUserException&) {
    return false;
  }
  return true;
}

void GifAnimation::ReadScreen() {
  GifReader* g = m_pReader;
  BYTE header[13] = {};
  if (!ReadBytes(g, header, sizeof header) || std::memcmp(header, "GIF", 3) != 0) ERREXIT(&m_cinfo, kGifNotGif);
  m_nBackground = header[11];
  if (header[10] & 0x80) ReadColorMap(m_globalMap, 2 << (header[10] & 7));
  m_nFirstFrameAt = g->position;
}

void GifAnimation::ReadColorMap(std::uint8_t (*map)[256], int entries) {
  for (int i = 0; i < entries; i++) {
    for (int c = 0; c < 3; c++) map[c][i] = static_cast<std::uint8_t>(ReadByte(m_pReader));
  }
}

bool GifAnimation::FindImage(GifFrame& frame) {
  frame = GifFrame();
  for (;;) {
    const int c = ReadByte(m_pReader);
    if (c == ';') return false;
    if (c == '!') {
      ReadExtension(frame);
      continue;
    }
    // Anything else between blocks is passed over, as the still reader does.
    if (c == ',') return true;
  }
}

bool GifAnimation::ReadFrameHeader(GifFrame& frame) {
  GifReader* g = m_pReader;
  if (!FindImage(frame)) return false;
  BYTE descriptor[9] = {};
  if (!ReadBytes(g, descriptor, sizeof descriptor)) ERREXIT(&m_cinfo, JERR_INPUT_EOF);
  frame.left = descriptor[0] | (descriptor[1] << 8);
  frame.top = descriptor[2] | (descriptor[3] << 8);
  frame.width = descriptor[4] | (descriptor[5] << 8);
  frame.height = descriptor[6] | (descriptor[7] << 8);
  frame.interlaced = (descriptor[8] & 0x40) != 0;
  std::memcpy(frame.map, m_globalMap, sizeof frame.map);
  if (descriptor[8] & 0x80) ReadColorMap(frame.map, 2 << (descriptor[8] & 7));
  frame.minimumCodeSize = ReadByte(g);
  if (frame.minimumCodeSize < 2 || frame.minimumCodeSize > 11) ERREXIT1(&m_cinfo, kGifCodeSize, frame.minimumCodeSize);
  return true;
}

void GifAnimation::ReadExtension(GifFrame& frame) {
  GifReader* g = m_pReader;
  const int label = ReadByte(g);
  const int length = ReadByte(g);
  BYTE block[255] = {};
  if (!ReadBytes(g, block, static_cast<std::size_t>(length))) ERREXIT(&m_cinfo, JERR_INPUT_EOF);
  if (length == 0) return;
  if (label == kGraphicControlLabel && length >= 4) {
    frame.disposal = (block[0] >> 2) & 7;
    frame.delayMilliseconds = GifDelayMilliseconds(block[1] | (block[2] << 8));
    frame.transparent = (block[0] & 1) ? block[3] : -1;
  } else if (label == kApplicationLabel && length == 11 &&
             (std::memcmp(block, "NETSCAPE2.0", 11) == 0 || std::memcmp(block, "ANIMEXTS1.0", 11) == 0)) {
    const int subLength = ReadByte(g);
    BYTE loop[255] = {};
    if (!ReadBytes(g, loop, static_cast<std::size_t>(subLength))) ERREXIT(&m_cinfo, JERR_INPUT_EOF);
    if (subLength == 0) return;
    if (subLength >= 3 && loop[0] == 1) m_nLoopCount = loop[1] | (loop[2] << 8);
  }
  SkipGifSubBlocks(g);
}

bool GifAnimation::ReadNextFrame(GifFrame& frame, bool* restarted) {
  *restarted = false;
  if (ReadFrameHeader(frame)) return true;
  // A loop count of n shows the frames n times more after the first showing.
  if (m_nLoopCount < 0 || (m_nLoopCount > 0 && m_nLoopsPlayed >= m_nLoopCount)) return false;
  m_nLoopsPlayed++;
  m_pReader->position = m_nFirstFrameAt;
  *restarted = true;
  return ReadFrameHeader(frame);
}

Clip GifAnimation::ClipOf(const GifFrame& frame, const FrameCanvas& canvas) const {
  Clip clip;
  const int x = frame.left - m_nOriginX;
  const int y = frame.top - m_nOriginY;
  clip.x0 = std::max(0, x);
  clip.y0 = std::max(0, y);
  clip.x1 = std::min(static_cast<int>(canvas.width), x + frame.width);
  clip.y1 = std::min(static_cast<int>(canvas.height), y + frame.height);
  clip.fx0 = clip.x0 - x;
  clip.fy0 = clip.y0 - y;
  return clip;
}

// The image's rows in the order they are stored, each kept where it falls
// inside the canvas; rows below the canvas are not expanded at all.
void GifAnimation::DecodeIndices(const GifFrame& frame, const Clip& clip) {
  GifReader* g = m_pReader;
  if (clip.Empty()) {
    SkipGifSubBlocks(g);
    return;
  }
  const std::uint64_t pixels = std::uint64_t(frame.width) * static_cast<std::uint64_t>(frame.height);
  const std::uint64_t codes = std::uint64_t{g->size - g->position} * 8 / (frame.minimumCodeSize + 1);
  if (pixels > codes * kGifMaxCodeExpansion) ERREXIT(&m_cinfo, kGifRanOut);
  // An interlaced image is expanded whole; one far larger than the picture
  // it plays in would hold the window up for nothing.
  const std::uint64_t canvasPixels = std::uint64_t(m_nFirstWidth) * static_cast<std::uint64_t>(m_nFirstHeight);
  if (frame.interlaced && pixels > 4 * canvasPixels + (std::uint64_t{1} << 20)) {
    RaisePictureStorageFailure(&m_cinfo, static_cast<std::uint32_t>(frame.width),
                               static_cast<std::uint32_t>(frame.height));
  }
  g->minimumCodeSize = frame.minimumCodeSize;
  ResetGifLzwTables(g);
  m_indices.resize(std::size_t(clip.Width()) * static_cast<std::size_t>(clip.Height()));
  m_row.resize(static_cast<std::size_t>(frame.width) + kGifRowSlack);
  const int lastRow = clip.fy0 + clip.Height();
  if (!frame.interlaced) {
    for (int r = 0; r < lastRow; r++) ExpandRow(frame, clip, r);
  } else {
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; pass++) {
      for (int r = kPassStart[pass]; r < frame.height; r += kPassStep[pass]) ExpandRow(frame, clip, r);
    }
  }
  if (!g->noMoreBlocks) SkipGifSubBlocks(g);
}

void GifAnimation::ExpandRow(const GifFrame& frame, const Clip& clip, int row) {
  DecodeGifPixels(m_pReader, m_row.data(), static_cast<std::size_t>(frame.width));
  if (row < clip.fy0 || row >= clip.fy0 + clip.Height()) return;
  std::memcpy(m_indices.data() + std::size_t(row - clip.fy0) * static_cast<std::size_t>(clip.Width()),
              m_row.data() + clip.fx0, static_cast<std::size_t>(clip.Width()));
}

bool GifAnimation::ShowNext(const FrameCanvas& canvas, CanvasPixels& pixels) {
  if (m_bEnded || canvas.width != Width() || canvas.height != Height()) return false;
  LoadMessageBuffer()[0] = '\0';
  m_cinfo.err->num_warnings = 0;
  try {
    GifFrame next;
    bool restarted = false;
    if (!ReadNextFrame(next, &restarted)) {
      m_bEnded = true;
      return false;
    }
    const Clip clip = ClipOf(next, canvas);
    DecodeIndices(next, clip);
    // A frame the expander had to make up values for is not shown.
    if (m_cinfo.err->num_warnings != 0) {
      m_warning = LoadMessageBuffer();
      m_bEnded = true;
      return false;
    }
    // Each round starts as the still picture did: the first image, whose
    // transparent pixels show their colour.
    if (!restarted) Dispose(canvas, pixels);
    if (next.disposal == kRestorePrevious && !restarted && !clip.Empty()) {
      m_saved.resize(std::size_t(clip.Width()) * static_cast<std::size_t>(clip.Height()) *
                     static_cast<std::size_t>(canvas.bytesPerPixel));
      for (int y = clip.y0; y < clip.y1; y++) {
        std::memcpy(m_saved.data() + std::size_t(y - clip.y0) * std::size_t(clip.Width()) * canvas.bytesPerPixel,
                    canvas.top + y * canvas.stride + clip.x0 * canvas.bytesPerPixel,
                    std::size_t(clip.Width()) * canvas.bytesPerPixel);
      }
    }
    Compose(next, clip, canvas, pixels, restarted);
    m_shown = next;
    m_shownClip = clip;
    m_bShownIsFirst = restarted;
  } catch (const CUserException&) {
    m_warning = LoadMessageBuffer();
    m_bEnded = true;
    return false;
  }
  return true;
}

// What the frame shown leaves behind for the next. "Restore to previous"
// under the first image, which has nothing before it, clears as "restore to
// background" does where the image has a transparent index, and keeps
// otherwise; the background is what the image's transparent pixels show, or
// the screen's background entry of its map.
void GifAnimation::Dispose(const FrameCanvas& canvas, CanvasPixels& pixels) {
  const GifFrame& f = m_shown;
  const Clip& clip = m_bShownIsFirst ? ClipOf(f, canvas) : m_shownClip;
  if (clip.Empty()) return;
  int disposal = f.disposal;
  if (disposal == kRestorePrevious && m_bShownIsFirst) disposal = f.transparent >= 0 ? kRestoreBackground : kKeep;
  if (disposal == kRestoreBackground) {
    std::array<std::uint32_t, 256> table;
    const std::uint8_t* rows[3] = {f.map[0], f.map[1], f.map[2]};
    pixels.MapColors(rows, table);
    Fill(clip, canvas, table[static_cast<std::size_t>(f.transparent >= 0 ? f.transparent : m_nBackground)]);
  } else if (disposal == kRestorePrevious) {
    const std::size_t bytes = std::size_t(clip.Width()) * canvas.bytesPerPixel;
    for (int y = clip.y0; y < clip.y1; y++) {
      std::memcpy(canvas.top + y * canvas.stride + clip.x0 * canvas.bytesPerPixel,
                  m_saved.data() + std::size_t(y - clip.y0) * bytes, bytes);
    }
  }
}

void GifAnimation::Fill(const Clip& clip, const FrameCanvas& canvas, std::uint32_t pixel) {
  const int bpp = canvas.bytesPerPixel;
  for (int y = clip.y0; y < clip.y1; y++) {
    std::uint8_t* out = canvas.top + y * canvas.stride + clip.x0 * bpp;
    for (int x = clip.x0; x < clip.x1; x++, out += bpp) std::memcpy(out, &pixel, static_cast<std::size_t>(bpp));
  }
}

// The frame's pixels through its map onto the canvas, but for its
// transparent ones (unless `opaque`: the first image starting a round).
void GifAnimation::Compose(const GifFrame& frame, const Clip& clip, const FrameCanvas& canvas, CanvasPixels& pixels,
                           bool opaque) {
  if (clip.Empty()) return;
  std::array<std::uint32_t, 256> table;
  const std::uint8_t* rows[3] = {frame.map[0], frame.map[1], frame.map[2]};
  pixels.MapColors(rows, table);
  const int transparent = opaque ? -1 : frame.transparent;
  const int bpp = canvas.bytesPerPixel;
  const std::size_t width = static_cast<std::size_t>(clip.Width());
  for (int y = clip.y0; y < clip.y1; y++) {
    const std::uint8_t* in = m_indices.data() + std::size_t(y - clip.y0) * width;
    std::uint8_t* out = canvas.top + y * canvas.stride + clip.x0 * bpp;
    switch (bpp) {
      case 4:
        ComposeRow<4>(in, width, table, transparent, out);
        break;
      case 3:
        ComposeRow<3>(in, width, table, transparent, out);
        break;
      default:
        ComposeRow<1>(in, width, table, transparent, out);
        break;
    }
  }
}

std::int64_t GifAnimation::WorkingBytes() const {
  // The expander's tables, as AllocateGifLzwTables makes them.
  constexpr std::int64_t kTables = 4096 * (2 + 1 + 1 + 2 + 16 + 1 + 2 + 1);
  return kTables + static_cast<std::int64_t>(m_indices.capacity() + m_row.capacity() + m_saved.capacity());
}

}  // namespace

int GifDelayMilliseconds(int hundredths) { return 10 * (hundredths <= 1 ? kDefaultDelayHundredths : hundredths); }

std::unique_ptr<FrameSource> OpenGifAnimation(PictureBytes bytes) {
  auto animation = std::make_unique<GifAnimation>(bytes);
  if (!animation->Open()) return nullptr;
  return animation;
}

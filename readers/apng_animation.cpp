// ApngAnimation: a cursor over the file's chunks plays the frames in turn;
// only the frame being decoded is copied (its compressed data, as IDAT
// chunks after the file's own header chunks), so memory does not grow with
// the frame count.
#include "readers/apng_animation.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "readers/frame_delay.h"
#include "readers/sample_rows.h"

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr char kBadFrameText[] = "The animated PNG's frame is corrupt";

std::uint32_t Read32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

struct Chunk {
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  char type[5] = {};
  std::size_t next = 0;  // the offset of the chunk after it
  bool Is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

// The chunk at `at`, whole within the bytes; false past the end or when cut.
bool ReadChunk(PictureBytes bytes, std::size_t at, Chunk& chunk) {
  if (at > bytes.size() || bytes.size() - at < 12) return false;
  const std::uint32_t length = Read32(bytes.data() + at);
  if (length > 0x7FFFFFFFu || bytes.size() - at - 12 < length) return false;
  chunk.length = length;
  std::memcpy(chunk.type, bytes.data() + at + 4, 4);
  chunk.data = bytes.data() + at + 8;
  chunk.next = at + 12 + length;
  return true;
}

void AppendChunk(std::vector<std::uint8_t>& png, const char* type, const std::uint8_t* data, std::size_t length) {
  Put32(png, static_cast<std::uint32_t>(length));
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data, data + length);
  Put32(png, 0);  // the frame's decoder is told to ignore checksums
}

// A frame's place, timing and operations (the fcTL chunk).
struct FrameControl {
  std::uint32_t width = 0, height = 0, x = 0, y = 0;
  std::uint16_t delayNumerator = 0, delayDenominator = 0;
  std::uint8_t dispose = 0;  // 0 none, 1 background, 2 previous
  std::uint8_t blend = 0;    // 0 source, 1 over
};

// A denominator of 0 means hundredths.
int FrameDelay(const FrameControl& frame) {
  return ShownDelayMilliseconds(frame.delayNumerator /
                                (frame.delayDenominator == 0 ? 100.0 : static_cast<double>(frame.delayDenominator)));
}

bool ReadFrameControl(const Chunk& chunk, std::uint32_t canvasWidth, std::uint32_t canvasHeight, FrameControl& frame) {
  if (chunk.length != 26) return false;
  const std::uint8_t* p = chunk.data;
  frame.width = Read32(p + 4);
  frame.height = Read32(p + 8);
  frame.x = Read32(p + 12);
  frame.y = Read32(p + 16);
  frame.delayNumerator = static_cast<std::uint16_t>(p[20] << 8 | p[21]);
  frame.delayDenominator = static_cast<std::uint16_t>(p[22] << 8 | p[23]);
  frame.dispose = p[24];
  frame.blend = p[25];
  return frame.width > 0 && frame.height > 0 && std::uint64_t{frame.x} + frame.width <= canvasWidth &&
         std::uint64_t{frame.y} + frame.height <= canvasHeight && frame.dispose <= 2 && frame.blend <= 1;
}

// `over` composed onto `under`, both straight red, green, blue, alpha.
void BlendOver(const std::uint8_t* over, std::uint8_t* under) {
  const int a = over[3];
  if (a == 255) {
    std::memcpy(under, over, 4);
    return;
  }
  if (a == 0) return;
  const int b = under[3] * (255 - a) / 255;
  const int outAlpha = a + b;
  for (int c = 0; c < 3; c++) under[c] = static_cast<std::uint8_t>((over[c] * a + under[c] * b) / outAlpha);
  under[3] = static_cast<std::uint8_t>(outAlpha);
}

struct ContextFreer {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

class ApngAnimation : public FrameSource {
 public:
  explicit ApngAnimation(PictureBytes bytes) : m_bytes(bytes) {}

  // Reads the header chunks up to the image data and composes the first
  // frame; false when the file does not animate or its first frame fails.
  bool Open();

  bool ShowNext(const FrameCanvas& canvas, CanvasPixels& pixels) override;
  int DelayMilliseconds() const override { return m_nDelay; }
  const std::string& Warning() const override { return m_warning; }
  std::uint32_t Width() const override { return m_nWidth; }
  std::uint32_t Height() const override { return m_nHeight; }
  std::int64_t WorkingBytes() const override {
    return static_cast<std::int64_t>(m_canvas.size() + m_frame.size() + m_previous.size() + m_png.size() +
                                     m_row.size());
  }

 private:
  enum class Found { kFrame, kEnd, kBad };
  // The next frame control from the cursor on, with its data as a one-frame
  // PNG in m_png.
  Found FindFrame(FrameControl& frame);
  // The frame of m_png decoded and composed onto m_canvas; false with the
  // warning when it fails.
  bool ComposeFrame(const FrameControl& frame);
  void Dispose();
  void Ended(const char* text) {
    m_warning = text;
    m_bEnded = true;
  }

  PictureBytes m_bytes;
  std::uint32_t m_nWidth = 0, m_nHeight = 0;
  std::vector<std::uint8_t> m_ihdr;                // the file's IHDR data
  std::size_t m_headerBegin = 0, m_headerEnd = 0;  // the chunks copied into each frame's PNG
  std::size_t m_firstFrame = 0;                    // the offset of the first fcTL of the animation
  std::size_t m_cursor = 0;                        // where the next frame's fcTL is looked for
  std::uint32_t m_nPlays = 0;                      // 0: for ever
  std::uint32_t m_nPlayed = 0;
  FrameControl m_shown;                  // the frame on the canvas, disposed before the next
  std::vector<std::uint8_t> m_canvas;    // red, green, blue, alpha, the whole picture
  std::vector<std::uint8_t> m_previous;  // the shown frame's area before it, for "previous"
  std::vector<std::uint8_t> m_frame;     // the frame being decoded
  std::vector<std::uint8_t> m_png;       // the one-frame PNG being decoded
  std::vector<std::uint8_t> m_row;
  int m_nDelay = 100;
  bool m_bEnded = false;
  std::string m_warning;
};

bool ApngAnimation::Open() {
  Chunk chunk;
  if (m_bytes.size() < 8 || std::memcmp(m_bytes.data(), kSignature, 8) != 0 || !ReadChunk(m_bytes, 8, chunk) ||
      !chunk.Is("IHDR") || chunk.length != 13)
    return false;
  m_ihdr.assign(chunk.data, chunk.data + 13);
  m_nWidth = Read32(chunk.data);
  m_nHeight = Read32(chunk.data + 4);
  if (m_nWidth == 0 || m_nHeight == 0 || !FrameBuffersFit(std::int64_t{m_nWidth} * m_nHeight * 12)) return false;
  m_headerBegin = chunk.next;
  std::uint32_t frameCount = 0;
  for (std::size_t at = m_headerBegin; ReadChunk(m_bytes, at, chunk); at = chunk.next) {
    if (chunk.Is("acTL") && chunk.length == 8) {
      frameCount = Read32(chunk.data);
      m_nPlays = Read32(chunk.data + 4);
    }
    if (chunk.Is("fcTL") && m_firstFrame == 0) m_firstFrame = at;
    if (chunk.Is("IDAT")) {
      m_headerEnd = at;
      break;
    }
  }
  if (frameCount < 2 || m_headerEnd == 0) return false;
  m_canvas.assign(std::size_t{m_nWidth} * m_nHeight * 4, 0);
  m_row.resize(std::size_t{m_nWidth} * 3);
  if (m_firstFrame == 0) {
    // A default image without a frame control is the still picture but no
    // frame: the animation's first frame comes after it, onto a clear
    // canvas (the search from the image data on skips it).
    m_firstFrame = m_cursor = m_headerEnd;
    return true;
  }
  m_cursor = m_firstFrame;
  FrameControl first;
  if (FindFrame(first) != Found::kFrame || !ComposeFrame(first)) return false;
  m_shown = first;
  m_nDelay = FrameDelay(first);
  return true;
}

ApngAnimation::Found ApngAnimation::FindFrame(FrameControl& frame) {
  Chunk chunk;
  bool found = false;
  m_png.assign(kSignature, kSignature + 8);
  for (std::size_t at = m_cursor; ReadChunk(m_bytes, at, chunk); at = chunk.next) {
    m_cursor = chunk.next;
    if (chunk.Is("IEND")) break;
    if (chunk.Is("fcTL")) {
      if (found) {
        m_cursor = at;
        break;
      }
      if (!ReadFrameControl(chunk, m_nWidth, m_nHeight, frame)) return Found::kBad;
      found = true;
      std::vector<std::uint8_t> ihdr = m_ihdr;
      for (int i = 0; i < 4; i++) {
        ihdr[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(frame.width >> (24 - 8 * i));
        ihdr[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(frame.height >> (24 - 8 * i));
      }
      AppendChunk(m_png, "IHDR", ihdr.data(), ihdr.size());
      for (std::size_t h = m_headerBegin; h < m_headerEnd && ReadChunk(m_bytes, h, chunk); h = chunk.next) {
        if (!chunk.Is("acTL") && !chunk.Is("fcTL")) AppendChunk(m_png, chunk.type, chunk.data, chunk.length);
      }
      ReadChunk(m_bytes, at, chunk);
    } else if (found && chunk.Is("IDAT")) {
      AppendChunk(m_png, "IDAT", chunk.data, chunk.length);
    } else if (found && chunk.Is("fdAT") && chunk.length >= 4) {
      // Past the sequence number, an fdAT holds what an IDAT would.
      AppendChunk(m_png, "IDAT", chunk.data + 4, chunk.length - 4);
    }
  }
  if (!found) return Found::kEnd;
  AppendChunk(m_png, "IEND", nullptr, 0);
  return Found::kFrame;
}

bool ApngAnimation::ComposeFrame(const FrameControl& frame) {
  std::unique_ptr<spng_ctx, ContextFreer> ctx(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
  std::size_t size = 0;
  int error = ctx ? 0 : SPNG_EMEM;
  if (error == 0) error = spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  if (error == 0) error = spng_set_png_buffer(ctx.get(), m_png.data(), m_png.size());
  if (error == 0) error = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
  if (error == 0 && size != std::size_t{frame.width} * frame.height * 4) error = SPNG_EWIDTH;
  if (error == 0) {
    m_frame.resize(size);
    error = spng_decode_image(ctx.get(), m_frame.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  if (error != 0) {
    Ended(kBadFrameText);
    return false;
  }
  if (frame.dispose == 2) {
    m_previous.resize(size);
    for (std::uint32_t y = 0; y < frame.height; y++)
      std::memcpy(m_previous.data() + std::size_t{y} * frame.width * 4,
                  m_canvas.data() + ((std::size_t{frame.y} + y) * m_nWidth + frame.x) * 4,
                  std::size_t{frame.width} * 4);
  }
  for (std::uint32_t y = 0; y < frame.height; y++) {
    const std::uint8_t* from = m_frame.data() + std::size_t{y} * frame.width * 4;
    std::uint8_t* to = m_canvas.data() + ((std::size_t{frame.y} + y) * m_nWidth + frame.x) * 4;
    if (frame.blend == 0)
      std::memcpy(to, from, std::size_t{frame.width} * 4);
    else
      for (std::uint32_t x = 0; x < frame.width; x++) BlendOver(from + x * 4, to + x * 4);
  }
  return true;
}

// The shown frame's area as its disposal says, before the next is composed.
void ApngAnimation::Dispose() {
  const FrameControl& f = m_shown;
  if (f.dispose == 0) return;
  for (std::uint32_t y = 0; y < f.height; y++) {
    std::uint8_t* row = m_canvas.data() + ((std::size_t{f.y} + y) * m_nWidth + f.x) * 4;
    if (f.dispose == 1)
      std::memset(row, 0, std::size_t{f.width} * 4);
    else
      std::memcpy(row, m_previous.data() + std::size_t{y} * f.width * 4, std::size_t{f.width} * 4);
  }
}

bool ApngAnimation::ShowNext(const FrameCanvas& canvas, CanvasPixels& pixels) {
  if (m_bEnded || canvas.width != m_nWidth || canvas.height != m_nHeight) return false;
  Dispose();
  FrameControl frame;
  Found found = FindFrame(frame);
  if (found == Found::kEnd) {
    // The file's plays count is how many times the frames play; 0: for ever.
    if (m_nPlays != 0 && m_nPlayed + 1 >= m_nPlays) {
      m_bEnded = true;
      return false;
    }
    m_nPlayed++;
    std::fill(m_canvas.begin(), m_canvas.end(), 0);
    m_cursor = m_firstFrame;
    found = FindFrame(frame);
  }
  if (found != Found::kFrame) {
    Ended(kBadFrameText);
    return false;
  }
  if (!ComposeFrame(frame)) return false;
  m_shown = frame;
  m_nDelay = FrameDelay(frame);
  PutFrameRows(m_canvas.data(), std::size_t{m_nWidth} * 4, SampleLayout{4, 8}, canvas, pixels, m_row.data());
  return true;
}

}  // namespace

std::unique_ptr<FrameSource> OpenApngAnimation(PictureBytes bytes) { return OpenedSource<ApngAnimation>(bytes); }

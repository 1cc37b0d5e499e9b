// WebP through libwebp: the declared size first (checked against the storage
// limit before the library allocates the picture), then the incremental
// decoder fed the file in slices, so rows reach the sink as they are made.
#include "readers/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "readers/declared_size.h"
#include "readers/exif_orientation.h"
#include "readers/pixel_forms.h"

namespace {

// Bytes handed to the decoder between looks at the rows it made.
constexpr std::size_t kSliceBytes = std::size_t{64} << 10;
// The same straight into the picture's storage, under its lock: some 20
// rows of a 6000-pixel photograph, a millisecond or two of decoding.
constexpr std::size_t kDeviceSliceBytes = std::size_t{16} << 10;
// A key frame's macroblock spends at least 1.6 bits on its two intra modes,
// whose probabilities the format fixes; a file claiming more than twice the
// macroblocks its bytes could code is refused as a lossy picture no encoder
// wrote. (A lossless picture of one colour takes a few bytes at any size: only
// the storage limit bounds it.)
constexpr std::uint64_t kLossyMacroblocksPerByte = 10;
constexpr int kLossyFormat = 1;  // WebPBitstreamFeatures::format

const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "Not enough memory to decode the WebP file";
    case VP8_STATUS_INVALID_PARAM:
      return "Invalid WebP file: bad parameter";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "Unsupported WebP feature";
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "Premature end of WebP file";
    default:
      return "Invalid WebP file: corrupt bitstream";
  }
}

bool FailWith(PictureSink& sink, VP8StatusCode status) {
  sink.Fail(StatusText(status));
  return false;
}

std::uint64_t LeastWebpBytes(const WebPBitstreamFeatures& features) {
  if (features.format != kLossyFormat) return 0;
  const std::uint64_t width = static_cast<std::uint32_t>(features.width);
  const std::uint64_t height = static_cast<std::uint32_t>(features.height);
  const std::uint64_t macroblocks = ((width + 15) / 16) * ((height + 15) / 16);
  return LeastFileBytes(macroblocks, kLossyMacroblocksPerByte);
}

// The camera's orientation from the file's EXIF chunk, if it has one.
int WebpOrientation(PictureBytes bytes) {
  const WebPData data{bytes.data(), bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  if (demux == nullptr) return 1;
  int orientation = 1;
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
    orientation = ExifOrientation(chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  WebPDemuxDelete(demux);
  return orientation;
}

bool BeginPicture(const WebPBitstreamFeatures& features, std::int64_t readerBytesPerPixel, PictureSink& sink,
                  PictureBytes bytes) {
  PictureHeader header;
  header.width = static_cast<std::uint32_t>(features.width);
  header.height = static_cast<std::uint32_t>(features.height);
  header.readerBytes = std::int64_t{header.width} * header.height * readerBytesPerPixel;
  header.orientation = WebpOrientation(bytes);
  return sink.Begin(header);
}

// Rows [first, last) of the decoder's picture to the sink. False: stop.
bool DeliverRows(const std::uint8_t* picture, int stride, bool alpha, std::uint32_t width, int first, int last,
                 std::uint8_t* work, PictureSink& sink) {
  for (int y = first; y < last; ++y) {
    const std::uint8_t* row = picture + static_cast<std::ptrdiff_t>(y) * stride;
    if (alpha) {
      pixel_forms::CompositeRowOverChecker(row, width, static_cast<std::uint32_t>(y), work);
      row = work;
    }
    if (!sink.Row(row)) return false;
  }
  return true;
}

struct IncrementalFreer {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// The decoder's picture is the sink's storage itself, rows of `stride`
// bytes from `rows`: a slice is decoded under the storage's lock (LockDeviceRows
// for the whole picture), so a view drawing meanwhile never reads a row half
// written, and waits for one slice's decode at the most.
class DeviceSlices {
 public:
  DeviceSlices(PictureSink& sink, std::uint32_t height) : m_sink(sink), m_nHeight(height) {}
  // The storage's rows, or null when it has none the decoder can write.
  std::uint8_t* Lock(std::ptrdiff_t* stride) {
    std::uint8_t* rows = m_sink.LockDeviceRows(0, m_nHeight, stride);
    m_bLocked = true;
    return *stride > 0 ? rows : nullptr;
  }
  void Unlock() {
    if (m_bLocked) m_sink.UnlockDeviceRows();
    m_bLocked = false;
  }
  ~DeviceSlices() { Unlock(); }
  DeviceSlices(const DeviceSlices&) = delete;
  DeviceSlices& operator=(const DeviceSlices&) = delete;

 private:
  PictureSink& m_sink;
  std::uint32_t m_nHeight;
  bool m_bLocked = false;
};

// An opaque still on a 24- or 32-bit display: libwebp writes the display's
// own pixels (blue, green, red and, for 4 bytes, an opaque fourth byte)
// straight into the picture's storage, so no row is copied or converted
// after it, and the only picture in memory is the one shown.
bool DecodeIntoDevice(PictureBytes bytes, const WebPBitstreamFeatures& features, int pixelBytes, PictureSink& sink) {
  const auto width = static_cast<std::uint32_t>(features.width);
  const auto height = static_cast<std::uint32_t>(features.height);
  PictureHeader header;
  header.width = width;
  header.height = height;
  // A lossless picture's own pixels stay with the decoder, 4 bytes each, for
  // its back references; a lossy one keeps a few rows of macroblocks.
  header.readerBytes = features.format == kLossyFormat ? 0 : std::int64_t{width} * height * 4;
  header.deviceRows = true;
  header.orientation = WebpOrientation(bytes);
  if (!sink.Begin(header)) return false;
  DeviceSlices slices(sink, height);
  std::ptrdiff_t stride = 0;
  std::uint8_t* const rows = slices.Lock(&stride);
  slices.Unlock();
  if (!rows) return FailForStorage(sink, width, height);
  const std::size_t size = static_cast<std::size_t>(stride) * (height - 1) + std::size_t{width} * pixelBytes;
  const std::unique_ptr<WebPIDecoder, IncrementalFreer> decoder(
      WebPINewRGB(pixelBytes == 4 ? MODE_BGRA : MODE_BGR, rows, size, static_cast<int>(stride)));
  if (!decoder) return FailForStorage(sink, width, height);
  int published = 0;
  for (std::size_t given = 0; !sink.Stopped();) {
    given = std::min(bytes.size(), given + kDeviceSliceBytes);
    std::ptrdiff_t now = 0;
    if (slices.Lock(&now) != rows || now != stride) return FailForStorage(sink, width, height);
    const VP8StatusCode status = WebPIUpdate(decoder.get(), bytes.data(), given);
    int made = 0;
    WebPIDecGetRGB(decoder.get(), &made, nullptr, nullptr, nullptr);
    slices.Unlock();
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) return FailWith(sink, status);
    if (made > published) sink.DeviceRowsDone(static_cast<std::uint32_t>(published = made));
    if (status == VP8_STATUS_OK) return true;
    if (given == bytes.size()) return FailWith(sink, VP8_STATUS_NOT_ENOUGH_DATA);
  }
  return true;
}

bool DecodeStill(PictureBytes bytes, const WebPBitstreamFeatures& features, PictureSink& sink) {
  const bool alpha = features.has_alpha != 0;
  const int devicePixelBytes = sink.Options().devicePixelBytes;
  if (!alpha && (devicePixelBytes == 3 || devicePixelBytes == 4))
    return DecodeIntoDevice(bytes, features, devicePixelBytes, sink);
  if (!BeginPicture(features, alpha ? 4 : 3, sink, bytes)) return false;
  const auto width = static_cast<std::uint32_t>(features.width);
  const std::unique_ptr<std::uint8_t[]> work(new (std::nothrow) std::uint8_t[std::size_t{width} * 3]);
  const std::unique_ptr<WebPIDecoder, IncrementalFreer> decoder(
      WebPINewRGB(alpha ? MODE_RGBA : MODE_RGB, nullptr, 0, 0));
  if (!work || !decoder) return FailForStorage(sink, width, static_cast<std::uint32_t>(features.height));
  int delivered = 0;
  std::size_t given = 0;
  for (;;) {
    given = std::min(bytes.size(), given + kSliceBytes);
    // The same bytes, grown: the decoder reads them in place.
    const VP8StatusCode status = WebPIUpdate(decoder.get(), bytes.data(), given);
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) return FailWith(sink, status);
    int made = 0;
    int stride = 0;
    const std::uint8_t* picture = WebPIDecGetRGB(decoder.get(), &made, nullptr, nullptr, &stride);
    if (picture && !DeliverRows(picture, stride, alpha, width, delivered, made, work.get(), sink)) return true;
    if (picture) delivered = std::max(delivered, made);
    if (status == VP8_STATUS_OK) return true;
    if (given == bytes.size()) return FailWith(sink, VP8_STATUS_NOT_ENOUGH_DATA);
  }
}

struct AnimationFreer {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame, composed on the canvas (a frame may cover only part of it).
bool DecodeFirstFrame(PictureBytes bytes, const WebPBitstreamFeatures& features, PictureSink& sink) {
  // The decoder keeps the canvas and the previous one, red, green, blue, alpha.
  if (!BeginPicture(features, 2 * 4, sink, bytes)) return false;
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return FailWith(sink, VP8_STATUS_INVALID_PARAM);
  options.color_mode = MODE_RGBA;
  const WebPData data{bytes.data(), bytes.size()};
  const std::unique_ptr<WebPAnimDecoder, AnimationFreer> decoder(WebPAnimDecoderNew(&data, &options));
  const auto width = static_cast<std::uint32_t>(features.width);
  const std::unique_ptr<std::uint8_t[]> work(new (std::nothrow) std::uint8_t[std::size_t{width} * 3]);
  if (!work) return FailForStorage(sink, width, static_cast<std::uint32_t>(features.height));
  WebPAnimInfo info{};
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width != width ||
      info.canvas_height != static_cast<std::uint32_t>(features.height) ||
      !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
    return FailWith(sink, VP8_STATUS_BITSTREAM_ERROR);
  DeliverRows(canvas, static_cast<int>(width * 4), true, width, 0, features.height, work.get(), sink);
  return true;
}

}  // namespace

bool DecodeWebp(PictureBytes bytes, PictureSink& sink) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return FailWith(sink, status);
  const auto width = static_cast<std::uint32_t>(features.width);
  const auto height = static_cast<std::uint32_t>(features.height);
  if (!DeclaredSizeFits(sink, width, height, bytes.size(), LeastWebpBytes(features))) return false;
  return features.has_animation ? DecodeFirstFrame(bytes, features, sink) : DecodeStill(bytes, features, sink);
}

// Row conversions between the DIB layouts and the device formats.
#include "platform/gdi/pixel_rows.h"

#include <cstring>

#include "platform/kernel/vector_loops.h"

#ifdef MIRAVEL_X86
#include <immintrin.h>
#endif

// Turns rows of 8-bit or 24-bit DIBs and of device pixels into the pixel layout of a device
// format. DescribeDib and DescribePixels first reduce either source to a SourceImage, a top row, a
// signed stride, a pixel kind and perhaps a colour table, so the later code need not know where
// the pixels came from. A RowConverter built on that description then converts runs of pixels:
// indexed sources through a table prepared once, matching layouts by plain copy, and 24-bit
// sources to 16 or 32 bits through vector loops. The remaining pairs go through LoadColors and
// StoreColors with QRgb in between. No routine here checks x, y or n against the image width or
// height, so callers must clip first.
int SourceImage::BytesPerPixel() const {
  switch (kind) {
    case SourceKind::Bgr24:
      return 3;
    case SourceKind::Bgrx32:
      return 4;
    case SourceKind::Rgb565:
      return 2;
    case SourceKind::Indexed:
      return 1;
  }
  return 1;
}

// Formats not named here count as 4 bytes, in step with the default branches of DevicePixel and
// StoreColors, which write 32-bit words.
int FormatBytes(QImage::Format format) {
  switch (format) {
    case QImage::Format_Indexed8:
      return 1;
    case QImage::Format_RGB16:
      return 2;
    case QImage::Format_BGR888:
      return 3;
    default:
      return 4;
  }
}

// Describes the `rows` rows held in `bits`, which may be only a band of the DIB, so the height
// comes from `rows` and biHeight gives just the direction. On false, `out` and `lut` are
// untouched. For 8-bit DIBs `out.lut` points into the caller's `lut`, which must outlive the
// description and not be resized.
bool DescribeDib(const BITMAPINFO* info, const void* bits, int rows, std::vector<QRgb>& lut, SourceImage& out) {
  if (!info || !bits) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
      h.biCompression != BI_RGB || (h.biBitCount != 8 && h.biBitCount != 24) || rows <= 0)
    return false;
  const std::ptrdiff_t rowBytes = h.biBitCount == 24 ? 3 * static_cast<std::ptrdiff_t>(h.biWidth) : h.biWidth;
  // DIB rows are padded to a multiple of 4 bytes: a 24-bit row of 5 pixels has 15 bytes and a
  // stride of 16.
  const std::ptrdiff_t stride = (rowBytes + 3) & ~std::ptrdiff_t{3};
  const auto* base = static_cast<const std::uint8_t*>(bits);
  out.width = h.biWidth;
  out.height = rows;
  if (h.biHeight > 0) {  // bottom-up: the buffer's first row is the lowest
    // With 3 rows of stride 16 the top row starts at byte 32, and the negative stride leads down
    // to byte 0 for the lowest one.
    out.top = base + (rows - 1) * stride;
    out.stride = -stride;
  } else {
    out.top = base;
    out.stride = stride;
  }
  if (h.biBitCount == 24) {
    out.kind = SourceKind::Bgr24;
    out.lut = nullptr;
    return true;
  }
  // biClrUsed 0 means a full table; entries past the used count are black.
  const DWORD used = h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : h.biClrUsed;
  // The colour table follows the header at its stated size, which may be larger than a
  // BITMAPINFOHEADER.
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(info) + h.biSize);
  // A full 256 entries, so that no pixel byte can index past the table even when the DIB defines
  // fewer colours.
  lut.assign(256, qRgb(0, 0, 0));
  for (DWORD i = 0; i < used; ++i) lut[i] = qRgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
  out.kind = SourceKind::Indexed;
  out.lut = lut.data();
  return true;
}

// Indexed pixels are read through the palette passed in, not through the bitmap's own colorTable.
// Only a pointer to its colours is kept, so the palette must outlive the description.
SourceImage DescribePixels(const DevicePixels& pixels, const PaletteSnapshot& palette) {
  SourceImage s;
  s.top = pixels.bits;
  s.stride = pixels.stride;
  s.width = pixels.width;
  s.height = pixels.height;
  switch (pixels.format) {
    case QImage::Format_Indexed8:
      s.kind = SourceKind::Indexed;
      s.lut = palette.Colors().data();
      break;
    case QImage::Format_RGB16:
      s.kind = SourceKind::Rgb565;
      break;
    case QImage::Format_BGR888:
      s.kind = SourceKind::Bgr24;
      break;
    default:
      s.kind = SourceKind::Bgrx32;
      break;
  }
  return s;
}

// One colour as the number a device pixel holds: a palette index, a 5-6-5 word, 0x00RRGGBB whose
// three low bytes are stored lowest first, or an opaque 0xFFRRGGBB word. RowConverter fills its
// table with these.
std::uint32_t DevicePixel(QRgb c, QImage::Format format, const PaletteSnapshot& palette) {
  switch (format) {
    case QImage::Format_Indexed8:
      return palette.Nearest(c);
    case QImage::Format_RGB16:
      return To565(static_cast<unsigned>(qRed(c)), static_cast<unsigned>(qGreen(c)), static_cast<unsigned>(qBlue(c)));
    case QImage::Format_BGR888:
      return c & 0xFFFFFF;
    default:
      return 0xFF000000u | c;
  }
}

void StoreColors(const QRgb* in, int n, QImage::Format format, std::uint8_t* dest, const PaletteSnapshot& palette) {
  switch (format) {
    case QImage::Format_Indexed8:
      for (int i = 0; i < n; ++i) dest[i] = palette.Nearest(in[i]);
      break;
    case QImage::Format_RGB16: {
      auto* d = reinterpret_cast<std::uint16_t*>(dest);
      for (int i = 0; i < n; ++i) {
        const QRgb c = in[i];
        // Each shift drops a channel's low bits and moves the rest into place: 0xFF8040C0 gives
        // 0x8000, 0x0200 and 0x0018, together 0x8218. The masks also discard the alpha byte.
        d[i] = static_cast<std::uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
      }
      break;
    }
    case QImage::Format_BGR888:
      for (int i = 0; i < n; ++i) {
        const QRgb c = in[i];
        dest[3 * i] = static_cast<std::uint8_t>(c);
        dest[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        dest[3 * i + 2] = static_cast<std::uint8_t>(c >> 16);
      }
      break;
    default: {
      auto* d = reinterpret_cast<std::uint32_t*>(dest);
      for (int i = 0; i < n; ++i) d[i] = 0xFF000000u | in[i];
      break;
    }
  }
}

// Reads n pixels from column x of row y as opaque QRgb. The top byte is forced to 0xFF because the
// fourth byte of a 32-bit source need not hold an alpha.
void LoadColors(const SourceImage& s, int y, int x, int n, QRgb* out) {
  const std::uint8_t* row = s.Row(y);
  switch (s.kind) {
    case SourceKind::Bgr24: {
      const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x);
      for (int i = 0; i < n; ++i, p += 3) out[i] = qRgb(p[2], p[1], p[0]);
      break;
    }
    case SourceKind::Bgrx32: {
      const auto* p = reinterpret_cast<const std::uint32_t*>(row) + x;
      for (int i = 0; i < n; ++i) out[i] = 0xFF000000u | p[i];
      break;
    }
    case SourceKind::Rgb565: {
      const auto* p = reinterpret_cast<const std::uint16_t*>(row) + x;
      for (int i = 0; i < n; ++i) out[i] = From565(p[i]);
      break;
    }
    case SourceKind::Indexed: {
      const std::uint8_t* p = row + x;
      for (int i = 0; i < n; ++i) out[i] = 0xFF000000u | s.lut[p[i]];
      break;
    }
  }
}

RowConverter::RowConverter(const SourceImage& source, QImage::Format destFormat,
                           std::shared_ptr<const PaletteSnapshot> palette)
    : source_(source), format_(destFormat), palette_(std::move(palette)) {
  if (source_.kind == SourceKind::Indexed) {
    lut_.resize(256);
    // Matching a colour to the palette is done here once for each of the 256 entries rather than
    // for each pixel. It reads palette_, since the parameter has already been moved from.
    for (int i = 0; i < 256; ++i) lut_[static_cast<std::size_t>(i)] = DevicePixel(source_.lut[i], format_, *palette_);
  }
}

namespace {

// Four BGR pixels are three little-endian words; splitting them with shifts
// beats four byte-wise gathers (the loaders' band writes run through here).
inline void Split4(const std::uint8_t* s, std::uint32_t& p0, std::uint32_t& p1, std::uint32_t& p2, std::uint32_t& p3) {
  // The bytes run B G R B, G R B G, R B G R, so the second pixel takes its blue from the top of w0
  // and its green and red from the bottom of w1. Exactly 12 bytes are read, and the top byte of
  // each result is 0.
  std::uint32_t w0, w1, w2;
  std::memcpy(&w0, s, 4);
  std::memcpy(&w1, s + 4, 4);
  std::memcpy(&w2, s + 8, 4);
  p0 = w0 & 0xFFFFFF;
  p1 = (w0 >> 24) | ((w1 & 0xFFFF) << 8);
  p2 = (w1 >> 16) | ((w2 & 0xFF) << 16);
  p3 = w2 >> 8;
}

inline std::uint16_t Pack565(std::uint32_t c) {
  return static_cast<std::uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}

#ifdef MIRAVEL_X86
// Four pixels per 16-byte load, spread into 32-bit lanes by one byte
// shuffle. Stops while a full 16-byte load still fits in the row.
__attribute__((target("sse4.1"))) int Bgr24ToRgb32Sse(const std::uint8_t* s, int n, std::uint32_t* d) {
  // Each -1 puts a zero in the lane's top byte, where the alpha is then or-ed in.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  // Long rows (the loaders' bands of big pictures) go around the cache:
  // they are not read again before the cache has turned over anyway.
  if (n >= 2048) {
    // Streaming stores need a 16-byte aligned address, so single pixels are written until d + i
    // reaches one.
    for (; (reinterpret_cast<std::uintptr_t>(d + i) & 15) != 0 && i < n; ++i, s += 3)
      d[i] = 0xFF000000u | (std::uint32_t{s[2]} << 16) | (std::uint32_t{s[1]} << 8) | s[0];
    // A step uses 12 bytes but loads 16. Five remaining pixels are only 15 bytes, six are 18,
    // hence the 6 in the test although i advances by 4.
    for (; i + 6 <= n; i += 4, s += 12) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha));
    }
    // Streaming stores are weakly ordered; the fence makes them visible before any later store,
    // such as one telling another thread that the rows are done.
    _mm_sfence();
    return i;
  }
  for (; i + 6 <= n; i += 4, s += 12) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha));
  }
  // The count of pixels done; the caller finishes the rest of the row from there.
  return i;
}

__attribute__((target("sse4.1"))) int Bgr24ToRgb16Sse(const std::uint8_t* s, int n, std::uint16_t* d) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i maskR = _mm_set1_epi32(0xF800), maskG = _mm_set1_epi32(0x07E0), maskB = _mm_set1_epi32(0x001F);
  const auto pack = [&](__m128i v) {
    return _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 8), maskR), _mm_and_si128(_mm_srli_epi32(v, 5), maskG)),
        _mm_and_si128(_mm_srli_epi32(v, 3), maskB));
  };
  int i = 0;
  const bool stream = n >= 2048;  // as for 32 bits: long rows go around the cache
  if (stream) {
    for (; (reinterpret_cast<std::uintptr_t>(d + i) & 15) != 0 && i < n; ++i, s += 3) d[i] = To565(s[2], s[1], s[0]);
  }
  // The second load ends 28 bytes after s; nine pixels are 27 bytes, so ten must remain for a step
  // of eight.
  for (; i + 10 <= n; i += 8, s += 24) {
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), spread);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), spread);
    // The pack saturates at 0xFFFF, which no lane exceeds after the masks, so values pass
    // unchanged.
    const __m128i packed = _mm_packus_epi32(pack(a), pack(b));
    if (stream) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), packed);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), packed);
    }
  }
  if (stream) _mm_sfence();
  return i;
}

// Sixteen pixels per step: each 128-bit lane spreads four pixels as above,
// and the in-lane pack is put back in order by one permute.
__attribute__((target("avx2"))) inline __m256i Eight565(const std::uint8_t* p) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                          -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i v =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
  const __m256i c = _mm256_shuffle_epi8(v, spread);
  return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 8), _mm256_set1_epi32(0xF800)),
                                         _mm256_and_si256(_mm256_srli_epi32(c, 5), _mm256_set1_epi32(0x07E0))),
                         _mm256_and_si256(_mm256_srli_epi32(c, 3), _mm256_set1_epi32(0x1F)));
}

// Returns how many pixels it converted, which is 0 for rows under 18 pixels.
__attribute__((target("avx2"))) int Bgr24ToRgb16Avx2(const std::uint8_t* s, int n, std::uint16_t* d) {
  int i = 0;
  const bool stream = n >= 2048;
  if (stream) {
    // The 256-bit streaming store needs 32-byte alignment, at most 15 single pixels away when d is
    // 2-byte aligned.
    for (; (reinterpret_cast<std::uintptr_t>(d + i) & 31) != 0 && i < n; ++i, s += 3) d[i] = To565(s[2], s[1], s[0]);
  }
  // The last load of a step ends at byte 52; 17 pixels are 51 bytes, so 18 must remain.
  for (; i + 18 <= n; i += 16, s += 48) {
    // The pack works within each 128-bit lane and leaves pixels 0-3, 8-11, 4-7, 12-15; 0xD8
    // selects quarters 0, 2, 1, 3 and so swaps the middle two.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(Eight565(s), Eight565(s + 24)), 0xD8);
    if (stream) {
      _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i), packed);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), packed);
    }
  }
  if (stream) _mm_sfence();
  return i;
}

#endif

// 24-bit BGR to RGB32.
void Bgr24ToRgb32(const std::uint8_t* s, int n, std::uint32_t* d) {
  int i = 0;
#ifdef MIRAVEL_X86
  if (UseSse41()) i = Bgr24ToRgb32Sse(s, n, d);
  // The vector routine advanced only its own copy of s, so the source is moved on here to match i.
  s += 3 * static_cast<std::ptrdiff_t>(i);
#endif
  // Takes the whole row without vector support, otherwise the few pixels left over. Split4 reads
  // no further than its four pixels, so no margin is needed.
  for (; i + 4 <= n; i += 4, s += 12) {
    std::uint32_t p0, p1, p2, p3;
    Split4(s, p0, p1, p2, p3);
    d[i] = 0xFF000000u | p0;
    d[i + 1] = 0xFF000000u | p1;
    d[i + 2] = 0xFF000000u | p2;
    d[i + 3] = 0xFF000000u | p3;
  }
  for (; i < n; ++i, s += 3) d[i] = 0xFF000000u | (std::uint32_t{s[2]} << 16) | (std::uint32_t{s[1]} << 8) | s[0];
}

void Bgr24ToRgb16(const std::uint8_t* s, int n, std::uint16_t* d) {
  int i = 0;
#ifdef MIRAVEL_X86
  if (UseAvx2()) {
    i = Bgr24ToRgb16Avx2(s, n, d);
  } else if (UseSse41()) {
    i = Bgr24ToRgb16Sse(s, n, d);
  }
  s += 3 * static_cast<std::ptrdiff_t>(i);
#endif
  for (; i + 4 <= n; i += 4, s += 12) {
    std::uint32_t p0, p1, p2, p3;
    Split4(s, p0, p1, p2, p3);
    d[i] = Pack565(p0);
    d[i + 1] = Pack565(p1);
    d[i + 2] = Pack565(p2);
    d[i + 3] = Pack565(p3);
  }
  for (; i < n; ++i, s += 3) d[i] = To565(s[2], s[1], s[0]);
}

}  // namespace

// Writes n pixels, from column x of source row y, to the start of `dest`, which needs room for n
// pixels of the device format and must not overlap the source. Nothing is written when n is zero
// or negative.
void RowConverter::Convert(int y, int x, int n, std::uint8_t* dest) const {
  if (n <= 0) return;
  const std::uint8_t* row = source_.Row(y);
  if (source_.kind == SourceKind::Indexed) {
    const std::uint8_t* p = row + x;
    switch (format_) {
      case QImage::Format_Indexed8:
        // The table already holds finished device values, so each case only narrows or splits them
        // to the pixel's size.
        for (int i = 0; i < n; ++i) dest[i] = static_cast<std::uint8_t>(lut_[p[i]]);
        return;
      case QImage::Format_RGB16: {
        auto* d = reinterpret_cast<std::uint16_t*>(dest);
        for (int i = 0; i < n; ++i) d[i] = static_cast<std::uint16_t>(lut_[p[i]]);
        return;
      }
      case QImage::Format_BGR888:
        for (int i = 0; i < n; ++i) {
          const std::uint32_t v = lut_[p[i]];
          dest[3 * i] = static_cast<std::uint8_t>(v);
          dest[3 * i + 1] = static_cast<std::uint8_t>(v >> 8);
          dest[3 * i + 2] = static_cast<std::uint8_t>(v >> 16);
        }
        return;
      default: {
        auto* d = reinterpret_cast<std::uint32_t*>(dest);
        for (int i = 0; i < n; ++i) d[i] = lut_[p[i]];
        return;
      }
    }
  }
  const int bpp = source_.BytesPerPixel();
  const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * bpp;
  // Same layout: a plain copy.
  if ((source_.kind == SourceKind::Bgr24 && format_ == QImage::Format_BGR888) ||
      (source_.kind == SourceKind::Bgrx32 && format_ == QImage::Format_RGB32) ||
      (source_.kind == SourceKind::Rgb565 && format_ == QImage::Format_RGB16)) {
    std::memcpy(dest, p, static_cast<std::size_t>(n) * static_cast<std::size_t>(bpp));
    return;
  }
  if (source_.kind == SourceKind::Bgr24 && format_ == QImage::Format_RGB32) {
    Bgr24ToRgb32(p, n, reinterpret_cast<std::uint32_t*>(dest));
    return;
  }
  if (source_.kind == SourceKind::Bgr24 && format_ == QImage::Format_RGB16) {
    Bgr24ToRgb16(p, n, reinterpret_cast<std::uint16_t*>(dest));
    return;
  }
  // The remaining pairs, such as 5-6-5 to 32 bits or 24-bit to palette indices, pass through a
  // small stack buffer. A run of 600 pixels goes in pieces of 256, 256 and 88.
  constexpr int kChunk = 256;
  QRgb colors[kChunk];
  for (int done = 0; done < n; done += kChunk) {
    const int m = n - done < kChunk ? n - done : kChunk;
    LoadColors(source_, y, x + done, m, colors);
    StoreColors(colors, m, format_, dest + static_cast<std::ptrdiff_t>(done) * FormatBytes(format_), *palette_);
  }
}

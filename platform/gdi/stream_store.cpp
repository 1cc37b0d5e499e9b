// Stores that bypass the caches (see the header), 16 bytes at a time with
// the unaligned ends written as usual.
#include "platform/gdi/stream_store.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes from `p` to the next 16-byte boundary, at most `bytes`.
std::size_t ToAlignment(const void* p, std::size_t bytes) {
  const auto misaligned = reinterpret_cast<std::uintptr_t>(p) & 15u;
  return std::min<std::size_t>(bytes, misaligned ? 16 - misaligned : 0);
}

}  // namespace

void StreamCopy(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
#if defined(__SSE2__)
  const std::size_t head = ToAlignment(to, bytes);
  std::memcpy(to, from, head);
  std::size_t i = head;
  for (; i + 16 <= bytes; i += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  }
  std::memcpy(to + i, from + i, bytes - i);
#else
  std::memcpy(to, from, bytes);
#endif
}

void StreamFill32(std::uint32_t* to, std::size_t count, std::uint32_t value) {
#if defined(__SSE2__)
  const std::size_t head = ToAlignment(to, count * 4) / 4;
  std::fill_n(to, head, value);
  std::size_t i = head;
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  for (; i + 4 <= count; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), v);
  std::fill_n(to + i, count - i, value);
#else
  std::fill_n(to, count, value);
#endif
}

void StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

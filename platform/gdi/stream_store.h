// Writes of large pixel areas that go past the caches: a window-sized
// stretch or fill is not read again before it is presented, and ordinary
// stores would first read every line they write from memory (row by row,
// which the prefetcher follows badly). Small areas keep ordinary stores.
#pragma once

#include <cstddef>
#include <cstdint>

// Areas of at least this many bytes are written with StreamCopy and
// StreamFill32.
constexpr std::size_t kStreamBytes = std::size_t{256} << 10;

// memcpy(to, from, bytes), with stores that bypass the caches.
void StreamCopy(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes);
// `count` words of `value` from `to` (4-byte aligned), likewise.
void StreamFill32(std::uint32_t* to, std::size_t count, std::uint32_t value);
// Makes a thread's streamed stores visible to the others: each thread calls
// it once its streaming is done, before it reports its part finished.
void StreamFence();

// How many blocks an arithmetic-coded JPEG's entropy-coded bytes may claim.
#pragma once

#include <cstdint>

// Blocks an arithmetic-coded file may declare whatever its bytes: a flat
// picture codes to a few bytes at any size, and one this small (a 16
// megapixel greyscale frame) decodes in a moment.
constexpr std::uint64_t kArithmeticFreeBlocks = std::uint64_t{1} << 18;
// Photographs from libjpeg's encoder, at every quality from 5 and every
// sampling, sequential or progressive, carry at most about 275 blocks a byte
// (a clear sky at quality 5, where only the gradient codes; textured ones
// carry under 70); this is some 30 times that.
constexpr std::uint64_t kArithmeticBlocksPerByte = std::uint64_t{1} << 13;

// Whether `bytes` of arithmetic-coded data after the header could carry the
// frame's `blocks`. A file claiming more (a huge frame over a few bytes, which
// the decoder would fill with nothing for seconds) is refused before its
// storage is made.
bool ArithmeticBytesCouldCarryTheBlocks(std::uint64_t blocks, std::uint64_t bytes);

// The bound on the blocks an arithmetic-coded JPEG may declare.
#include "readers/jpeg_bounds.h"

bool ArithmeticBytesCouldCarryTheBlocks(std::uint64_t blocks, std::uint64_t bytes) {
  if (blocks <= kArithmeticFreeBlocks) return true;
  // No overflow: a frame has fewer than 2^40 blocks, the bytes are under 4 GiB.
  return blocks <= bytes * kArithmeticBlocksPerByte;
}

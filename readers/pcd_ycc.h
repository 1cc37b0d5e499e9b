// The Photo CD colour tables: PhotoYCC to RGB in 16.16 fixed point, the
// highlight curve and the clamp table. Built once by BuildYccTables
// (readers/loaders.h), read-only afterwards.
#pragma once

#include <cstdint>

#include "platform/kernel/wintypes.h"

struct YccTables {
  BYTE clamp[768];            // index + 256: the index limited to 0..255
  std::int32_t luma[256];     // 89024 x Y
  std::int32_t c1Blue[256];   // 145352 x (C1 - 156)
  std::int32_t c2Red[256];    // 119374 x (C2 - 137)
  std::int32_t c1Green[256];  // c1Blue x -0.194, truncated toward zero
  std::int32_t c2Green[256];  // c2Red x -0.509, truncated toward zero
  const BYTE* curve;          // highlight curve, valid for -256..511
};

// The tables, built first if they do not exist yet.
const YccTables& GetYccTables();

// The highlight curve at a sum already shifted to integer units; sums below
// -256 or above 511 are limited to that range first.
inline BYTE HighlightCurve(const YccTables& tables, std::int32_t index) {
  if (index < -256) index = -256;
  if (index > 511) index = 511;
  return tables.curve[index];
}

// The orientation a camera recorded in a picture's EXIF data, read by
// libexif: what JPEG's APP1 segment, PNG's eXIf chunk and WebP's EXIF chunk
// carry.
#pragma once

#include <cstddef>
#include <cstdint>

// `data`: the EXIF block, with or without its "Exif\0\0" prefix (a JPEG
// segment has it, a PNG or WebP chunk holds the TIFF structure alone).
// 1 (as stored) when the block names no orientation or cannot be read.
int ExifOrientation(const std::uint8_t* data, std::size_t size);

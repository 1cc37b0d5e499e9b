// Writes PNG files for tests with libspng's encoder, from samples given
// pixel by pixel, so every colour type, bit depth and interlacing is at hand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct PngPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colorType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
  int bitDepth = 8;
  bool interlaced = false;
  // Channels per pixel (1, 3, 1, 2 or 4 by colour type), rows top first,
  // each below 2 to the bitDepth; palette pictures hold indices.
  std::vector<std::uint16_t> samples;
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> paletteAlpha;                  // tRNS of a palette picture
  std::optional<std::array<std::uint16_t, 3>> clearColor;  // tRNS of grey ([0]) or RGB
  std::string exif;                                        // an eXIf chunk's TIFF structure, when not empty
};

int ChannelsOfPngColorType(int colorType);
std::string WritePng(const PngPicture& picture);
// The file with its header's size replaced (and its checksum made good).
std::string WithPngSize(std::string png, std::uint32_t width, std::uint32_t height);

}  // namespace testing_support

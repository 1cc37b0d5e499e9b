// Builds GIF files byte by byte for reader tests and fuzz seeds: an LZW
// encoder, a code packer that follows the decoder's code widths (so a test
// can spell out any code sequence), and a file builder with every field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Codes packed least significant bit first, each as wide as the decoder
// expects it at that point (clear codes reset the width).
std::string PackGifCodes(const std::vector<int>& codes, int minimumCodeSize);

// A clear code, the LZW codes of `values`, and the end code.
std::vector<int> LzwEncodeGif(const std::vector<std::uint8_t>& values, int minimumCodeSize);

// Count-prefixed data sub-blocks of at most `blockSize` bytes, and the
// zero-length terminator unless `terminate` is false.
std::string GifSubBlocks(const std::string& data, int blockSize = 255, bool terminate = true);

struct GifColor {
  std::uint8_t r, g, b;
};

struct GifFile {
  std::string version = "89a";
  int screenWidth = 0;  // 0: the image's width
  int screenHeight = 0;
  std::vector<GifColor> globalMap;  // empty: no global map; size a power of 2 from 2 to 256
  int aspect = 0;
  std::string beforeImage;  // raw bytes between the header and the image (extensions)
  int width = 1;
  int height = 1;
  bool interlaced = false;
  std::vector<GifColor> localMap;
  int minimumCodeSize = 8;
  std::string imageData;  // the sub-blocks after the code size byte
  bool trailer = true;

  std::string Bytes() const;
};

// A whole GIF of the given pixel values (top row first) with a global map.
std::string MakeGif(int width, int height, const std::vector<std::uint8_t>& values, const std::vector<GifColor>& map,
                    bool interlaced = false);

// One image of an animation and its graphic control extension.
struct GifFrameSpec {
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  std::vector<std::uint8_t> values;  // top row first
  std::vector<GifColor> localMap;    // empty: the global map
  bool interlaced = false;
  int disposal = 0;      // 0 none, 1 keep, 2 background, 3 previous
  int delay = 10;        // hundredths of a second
  int transparent = -1;  // the transparent index, or -1
};

// A GIF of several images on a logical screen with a global map, each
// after its graphic control extension, with the looping extension (loop
// count) when `loopCount` is 0 or more.
std::string MakeAnimatedGif(int screenWidth, int screenHeight, const std::vector<GifColor>& globalMap,
                            const std::vector<GifFrameSpec>& frames, int loopCount = 0, int background = 0);

// Values in stored order for an interlaced image given in picture order.
std::vector<std::uint8_t> InterlaceRows(const std::vector<std::uint8_t>& values, int width, int height);

}  // namespace testing_support

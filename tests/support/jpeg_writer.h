// JPEG fixtures made with libjpeg's compressor, and libjpeg's own decode of
// them as the reference the loader is compared with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Pixels top row first, `components` bytes each (1 grey, 3 RGB, 4 CMYK).
struct RawPicture {
  int width = 0;
  int height = 0;
  int components = 3;
  std::vector<std::uint8_t> pixels;
};

// Smooth gradients, hard edges and grain: what a photograph gives the codec.
RawPicture PhotoLikePicture(int width, int height, unsigned seed = 1);
// Every pixel the same.
RawPicture SolidPicture(int width, int height, std::vector<std::uint8_t> pixel);

// Baseline (or progressive) JPEG; components 4 are written as Adobe CMYK
// (inverted inks).
std::string EncodeJpeg(const RawPicture& picture, int quality = 85, bool progressive = false);
// The same with the entropy coding, a colour picture's luma sampling (2x2:
// chroma halved both ways) and the restart markers (every `restartRows` MCU
// rows, or every `restartMcus` MCUs) chosen.
struct JpegCoding {
  int quality = 85;
  bool progressive = false;
  bool arithmetic = false;
  int hSample = 2;
  int vSample = 2;
  int restartRows = 0;
  int restartMcus = 0;
};
std::string EncodeJpeg(const RawPicture& picture, const JpegCoding& coding);

struct DecodeSettings {
  int dctMethod = 1;  // JDCT_ISLOW, JDCT_IFAST, JDCT_FLOAT
  bool fancyUpsampling = true;
  bool quantize = false;
  int colors = 256;
  bool twoPass = true;
  bool dither = false;
};

// RGB pixels (grey expanded), or one index a pixel with the colour map
// (a grey map's one row serves all three channels) when quantising.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::array<std::uint8_t, 3>> colormap;
};
DecodedPicture DecodeJpeg(const std::string& bytes, const DecodeSettings& settings);

}  // namespace testing_support

// The Photo CD colour quantiser: reduces an RGB picture to at most the
// wanted number of colours by splitting boxes of a 5-bit colour cube.
#pragma once

#include <cstdint>

struct PhotoCdImage;

// One box of the 32 x 32 x 32 cube of 5-bit colour levels.
struct ColorBox {
  float spread;         // squared distance from the mean over the box, per picture pixel; 0 = not to be split
  float mean[3];        // red, green, blue level means (0..31)
  std::uint32_t count;  // pixels in the box
  std::uint32_t marginal[3][256];  // per channel, pixels at each level (0..31 used)
  int low[3];                      // per channel, lowest level in the box
  int high[3];                     // per channel, one past the highest
};

// Turns the image's RGB triplets into colour-map indices at the start of its
// pixel buffer and sets colorCount and colorMap (three rows of 256). Wanted
// colours above 32768 count as 32768. False when the working memory or the
// colour map cannot be allocated (the image is then unchanged).
bool QuantizeImage(PhotoCdImage* image, int wantedColors);

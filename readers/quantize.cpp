// QuantizeImage: a histogram of the picture at 5 bits per channel, cut into
// boxes by always splitting the box of largest spread where the two parts
// spread least; each box's mean colour becomes a colour-map entry. All
// statistics are single precision.
#include "readers/quantize.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/kernel/kernel.h"
#include "readers/pcd_decoder.h"

namespace {

constexpr int kLevels = 32;
constexpr int kCells = kLevels * kLevels * kLevels;
constexpr int kMaxColors = kCells;

inline int CellOfLevels(int r, int g, int b) { return r * kLevels * kLevels + g * kLevels + b; }

struct Quantizer {
  std::uint32_t* histogram;  // one count per cell
  ColorBox* boxes;           // wanted colours of them
  float pixelCount;
};

void ComputeStatistics(ColorBox& box, float pixelCount) {
  if (box.count == 0) {
    box.spread = 0;
    return;
  }
  const float count = static_cast<float>(box.count);
  float spread = 0;
  for (int c = 0; c < 3; ++c) {
    float s1 = 0;
    float s2 = 0;
    for (int v = box.low[c]; v < box.high[c]; ++v) {
      const float m = static_cast<float>(box.marginal[c][v]);
      s1 += static_cast<float>(v) * m;
      s2 += static_cast<float>(v * v) * m;
    }
    box.mean[c] = s1 / count;
    spread += s2 - count * box.mean[c] * box.mean[c];
  }
  box.spread = spread / pixelCount;
}

void RecountMarginals(ColorBox& box, const std::uint32_t* histogram) {
  std::memset(box.marginal, 0, sizeof box.marginal);
  for (int r = box.low[0]; r < box.high[0]; ++r) {
    for (int g = box.low[1]; g < box.high[1]; ++g) {
      for (int b = box.low[2]; b < box.high[2]; ++b) {
        const std::uint32_t n = histogram[CellOfLevels(r, g, b)];
        box.marginal[0][r] += n;
        box.marginal[1][g] += n;
        box.marginal[2][b] += n;
      }
    }
  }
}

// Bounds closed in on the occupied levels; a channel with none gets 32..1.
void Shrink(ColorBox& box) {
  for (int c = 0; c < 3; ++c) {
    int low = kLevels;
    int high = 1;
    for (int v = 0; v < kLevels; ++v) {
      if (box.marginal[c][v] == 0) continue;
      if (low == kLevels) low = v;
      high = v + 1;
    }
    box.low[c] = low;
    box.high[c] = high;
  }
}

// The best cut of `box` along channel c into `lower` and `upper`. The
// candidate levels run from halfway between the low bound and the mean to
// halfway between the high bound and the mean; the partial sum starts at 0
// at the first candidate while `below` also counts the levels under it.
bool Cut(const ColorBox& box, int c, const Quantizer& q, ColorBox& lower, ColorBox& upper) {
  if (box.high[c] == box.low[c] + 1) return false;
  const int start = static_cast<int>((static_cast<float>(box.low[c]) + box.mean[c]) * 0.5f);
  const int end = static_cast<int>((static_cast<float>(box.high[c]) + box.mean[c]) * 0.5f);
  const std::uint32_t* marginal = box.marginal[c];
  const float count = static_cast<float>(box.count);
  std::uint32_t below = 0;
  for (int v = box.low[c]; v < start; ++v) below += marginal[v];
  float partial = 0;
  float bestScore = -1;
  int bestLevel = start;
  std::uint32_t bestCount = box.count;
  for (int v = start; v <= end; ++v) {
    below += marginal[v];
    if (below == box.count) break;
    partial += static_cast<float>(v) * static_cast<float>(marginal[v]) / count;
    const float d = box.mean[c] - partial;
    const float score = d * d * static_cast<float>(below) / static_cast<float>(box.count - below);
    if (score > bestScore) {
      bestScore = score;
      bestLevel = v;
      bestCount = below;
    }
  }
  const int cutLevel = bestLevel + 1;
  lower = box;
  lower.count = bestCount;
  lower.high[c] = cutLevel;
  upper = box;
  upper.count = box.count - bestCount;
  upper.low[c] = cutLevel;
  if (lower.count == 0 || upper.count == 0) return false;
  RecountMarginals(lower, q.histogram);
  for (int ch = 0; ch < 3; ++ch) {
    for (int v = 0; v < kLevels; ++v) upper.marginal[ch][v] = box.marginal[ch][v] - lower.marginal[ch][v];
  }
  Shrink(lower);
  Shrink(upper);
  ComputeStatistics(lower, q.pixelCount);
  ComputeStatistics(upper, q.pixelCount);
  return true;
}

// Splits box `index` into itself (the lower part) and box `fresh` (the upper
// part) along the channel whose parts spread least, red first among equals.
bool Split(Quantizer& q, int index, int fresh) {
  ColorBox& box = q.boxes[index];
  if (box.spread == 0 || box.count == 0) {
    box.spread = 0;
    return false;
  }
  ColorBox parts[2][2];  // best so far and the candidate, each lower and upper
  float bestScore = std::numeric_limits<float>::infinity();
  bool found = false;
  for (int c = 0; c < 3; ++c) {
    if (!Cut(box, c, q, parts[1][0], parts[1][1])) continue;
    const float score = parts[1][0].spread + parts[1][1].spread;
    if (!found || score < bestScore) {
      found = true;
      bestScore = score;
      parts[0][0] = parts[1][0];
      parts[0][1] = parts[1][1];
    }
  }
  if (!found) {
    box.spread = 0;
    return false;
  }
  box = parts[0][0];
  q.boxes[fresh] = parts[0][1];
  return true;
}

int LargestSpread(const Quantizer& q, int boxCount) {
  int chosen = -1;
  float largest = 0;
  for (int i = 0; i < boxCount; ++i) {
    if (q.boxes[i].spread > largest) {
      largest = q.boxes[i].spread;
      chosen = i;
    }
  }
  return chosen;
}

// Holds the working memory (freed on every return) and the colour map until
// it is handed to the image.
struct Allocations {
  ~Allocations() {
    HANDLE heap = GetProcessHeap();
    if (histogram != nullptr) HeapFree(heap, 0, histogram);
    if (boxes != nullptr) HeapFree(heap, 0, boxes);
    if (inverse != nullptr) HeapFree(heap, 0, inverse);
    if (map != nullptr) {
      for (int i = 0; i < 3; ++i) {
        if (map[i] != nullptr) HeapFree(heap, 0, map[i]);
      }
      HeapFree(heap, 0, map);
    }
  }
  std::uint32_t* histogram = nullptr;
  ColorBox* boxes = nullptr;
  std::uint16_t* inverse = nullptr;
  BYTE** map = nullptr;
};

bool Allocate(Allocations& a, int wanted) {
  HANDLE heap = GetProcessHeap();
  a.histogram = static_cast<std::uint32_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, kCells * sizeof(std::uint32_t)));
  a.boxes = static_cast<ColorBox*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, wanted * sizeof(ColorBox)));
  a.inverse = static_cast<std::uint16_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, kCells * sizeof(std::uint16_t)));
  a.map = static_cast<BYTE**>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 3 * sizeof(BYTE*)));
  if (a.histogram == nullptr || a.boxes == nullptr || a.inverse == nullptr || a.map == nullptr) return false;
  const std::size_t entries = std::max(wanted, 256);
  for (int i = 0; i < 3; ++i) {
    a.map[i] = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, entries));
    if (a.map[i] == nullptr) return false;
  }
  return true;
}

}  // namespace

bool QuantizeImage(PhotoCdImage* image, int wantedColors) {
  const int wanted = std::clamp(wantedColors, 1, kMaxColors);
  Allocations a;
  if (!Allocate(a, wanted)) return false;
  const std::size_t pixelCount = static_cast<std::size_t>(image->width) * image->height;
  Quantizer q = {a.histogram, a.boxes, static_cast<float>(pixelCount)};
  BYTE* pixels = image->pixels;

  ColorBox& first = q.boxes[0];
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const int r = pixels[3 * i] >> 3;
    const int g = pixels[3 * i + 1] >> 3;
    const int b = pixels[3 * i + 2] >> 3;
    ++q.histogram[CellOfLevels(r, g, b)];
    ++first.marginal[0][r];
    ++first.marginal[1][g];
    ++first.marginal[2][b];
  }
  for (int c = 0; c < 3; ++c) {
    first.low[c] = 0;
    first.high[c] = kLevels;
  }
  first.count = static_cast<std::uint32_t>(pixelCount);
  ComputeStatistics(first, q.pixelCount);

  int boxCount = 1;
  while (boxCount < wanted) {
    const int chosen = LargestSpread(q, boxCount);
    if (chosen < 0) break;
    if (Split(q, chosen, boxCount)) ++boxCount;
  }

  for (int i = 0; i < boxCount; ++i) {
    for (int c = 0; c < 3; ++c) a.map[c][i] = static_cast<BYTE>(static_cast<int>(q.boxes[i].mean[c] + 0.5f) * 8);
  }
  for (int i = 0; i < boxCount; ++i) {
    const ColorBox& box = q.boxes[i];
    for (int r = box.low[0]; r < box.high[0]; ++r) {
      for (int g = box.low[1]; g < box.high[1]; ++g) {
        for (int b = box.low[2]; b < box.high[2]; ++b) a.inverse[CellOfLevels(r, g, b)] = static_cast<std::uint16_t>(i);
      }
    }
  }
  // Index i is written over byte i while triplet i is read from byte 3i.
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const int cell = CellOfLevels(pixels[3 * i] >> 3, pixels[3 * i + 1] >> 3, pixels[3 * i + 2] >> 3);
    pixels[i] = static_cast<BYTE>(a.inverse[cell] & 0xFF);
  }

  image->colorCount = boxCount;
  image->colorMap = a.map;
  a.map = nullptr;
  return true;
}

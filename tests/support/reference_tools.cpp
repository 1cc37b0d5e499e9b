// The formats' command-line tools, for the reader tests.
#include "tests/support/reference_tools.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "readers/pixel_forms.h"

namespace testing_support {

bool RunTool(const std::string& command) {
  const bool ok = std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  if (!ok) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return ok;
}

// A file that can't be opened gives an empty vector, just like an empty file.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Red ramps across and green down, both reaching 0 and the maximum. Width and height must be at
// least 2, because the ramps divide by width - 1 and height - 1.
Samples TestPattern(std::uint32_t width, std::uint32_t height, int channels, int bits) {
  Samples s{width, height, channels, bits, {}};
  const std::uint32_t most = (1U << bits) - 1U;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Cells of 5 x 3 pixels alternate in blue between a flat value (51 at 8 bits) and a falling
      // diagonal ramp.
      const bool edge = ((x / 5 + y / 3) & 1U) != 0;
      s.values.push_back(static_cast<std::uint16_t>(most * x / (width - 1)));
      s.values.push_back(static_cast<std::uint16_t>(most * y / (height - 1)));
      s.values.push_back(static_cast<std::uint16_t>(edge ? most / 5 : most - most * (x + y) / (width + height)));
      // The remainder runs 0..16, so dividing by 16 reaches both fully clear and fully opaque; at
      // 8 bits, x = 8, y = 0 gives 127.
      if (channels == 4) s.values.push_back(static_cast<std::uint16_t>(most * ((x + 2 * y) % 17) / 16));
    }
  }
  return s;
}

bool WritePng(const Samples& samples, const std::string& path) {
  const std::string raw = path + ".raw";
  {
    // The block closes the file, so all samples are on disk before convert reads them.
    std::ofstream file(raw, std::ios::binary);
    for (std::uint16_t v : samples.values) {
      // High byte first, to agree with the -endian MSB given to convert.
      if (samples.bits > 8) file.put(static_cast<char>(v >> 8));
      file.put(static_cast<char>(v & 0xFF));
    }
  }
  const int depth = samples.bits > 8 ? 16 : 8;
  // ImageMagick reads raw 16-bit samples as full range: scale deep ones up.
  const std::string scale = samples.bits > 8 && samples.bits < 16
                                ? " -evaluate multiply " + std::to_string(65535.0 / ((1 << samples.bits) - 1))
                                : "";
  return RunTool("convert -size " + std::to_string(samples.width) + "x" + std::to_string(samples.height) +
                 " -endian MSB -depth " + std::to_string(depth) + (samples.channels == 4 ? " rgba:'" : " rgb:'") + raw +
                 "'" + scale + " -define png:bit-depth=" + std::to_string(depth) + " '" + path + "'");
}

// On failure the result has no values and zero size, so callers can test for that. The .pam file
// stays beside the input.
Samples ReadAs16BitRgba(const std::string& path) {
  Samples s;
  s.channels = 4;
  s.bits = 16;
  const std::string pam = path + ".pam";
  if (!RunTool("convert '" + path + "' -alpha on -depth 16 'pam:" + pam + "'")) return s;
  const std::vector<std::uint8_t> bytes = ReadFileBytes(pam);
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t end = text.find("ENDHDR\n");
  unsigned depth = 0, most = 0;
  // Four channels and a maximum of 65535 are required because the loop below takes two bytes a
  // sample and callers take four samples a pixel.
  if (end == std::string::npos ||
      std::sscanf(text.c_str() + text.find("WIDTH"), "WIDTH %u HEIGHT %u DEPTH %u MAXVAL %u", &s.width, &s.height,
                  &depth, &most) != 4 ||
      depth != 4 || most != 65535)
    return {};
  // The samples start after the 7 characters of "ENDHDR\n", high byte first.
  for (std::size_t i = end + 7; i + 1 < bytes.size(); i += 2)
    s.values.push_back(static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]));
  return s;
}

std::vector<std::uint8_t> ExpectedRgb(const Samples& rgba16, int bits) {
  // Keeps the top bits only: with bits 10, a sample is shifted right by 6 to 0..1023 before
  // scaling. Scaling and compositing come from readers/pixel_forms.h, so a change there moves
  // these expectations too.
  const auto scaled = [bits](std::uint16_t v) { return pixel_forms::ScaleSample(v >> (16 - bits), bits); };
  std::vector<std::uint8_t> rgb;
  for (std::uint32_t y = 0; y < rgba16.height; ++y) {
    for (std::uint32_t x = 0; x < rgba16.width; ++x) {
      const std::uint16_t* p = &rgba16.values[4 * (std::size_t{y} * rgba16.width + x)];
      const std::uint8_t alpha = scaled(p[3]);
      for (int c = 0; c < 3; ++c)
        rgb.push_back(pixel_forms::Composite(scaled(p[c]), alpha, pixel_forms::CheckerAt(x, y)));
    }
  }
  return rgb;
}

std::size_t CountDifferences(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& expected,
                             int tolerance, std::string& where) {
  if (got.size() != expected.size()) {
    where = "sizes " + std::to_string(got.size()) + " and " + std::to_string(expected.size());
    // Since the sizes differ, the larger is above 0 and can't pass for a match.
    return std::max(got.size(), expected.size());
  }
  std::size_t count = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::abs(int{got[i]} - int{expected[i]}) <= tolerance) continue;
    // Only the first difference is described; where is left untouched when there is none.
    if (count++ == 0)
      where = "sample " + std::to_string(i) + ": " + std::to_string(got[i]) + " for " + std::to_string(expected[i]);
  }
  return count;
}

}  // namespace testing_support

namespace testing_support {

// Searches for the letters themselves instead of walking the boxes, and changes the first match
// only.
bool PatchIspe(std::vector<std::uint8_t>& bytes, std::uint32_t width, std::uint32_t height) {
  for (std::size_t i = 0; i + 16 <= bytes.size(); ++i) {
    if (bytes[i] != 'i' || bytes[i + 1] != 's' || bytes[i + 2] != 'p' || bytes[i + 3] != 'e') continue;
    for (int k = 0; k < 4; ++k) {
      // After the 4-byte type come 4 bytes of version and flags, then width at 8 and height at 12,
      // both big-endian. That is why the search needs 16 bytes from i.
      bytes[i + 8 + k] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
      bytes[i + 12 + k] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
    }
    return true;
  }
  return false;
}

}  // namespace testing_support

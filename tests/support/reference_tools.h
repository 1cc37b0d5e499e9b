// Fixtures made and decoded by the formats' own command-line tools: a
// picture's samples written as a PNG for an encoder, and a reference
// decoder's output read back as samples to compare a core's rows with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Runs a shell command, its output discarded; true when it exits with 0
// (a failure names the command on standard error).
bool RunTool(const std::string& command);
// A path in single quotes, for a tool's command line.
inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// Interleaved samples, `channels` a pixel (3 or 4 with alpha last), each at
// most 2^bits - 1.
struct Samples {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 3;
  int bits = 8;
  std::vector<std::uint16_t> values;
};

// A picture of smooth ramps and sharp edges, with an alpha that runs from
// clear to opaque when it has four channels.
Samples TestPattern(std::uint32_t width, std::uint32_t height, int channels, int bits);

// Writes the samples as a PNG of 8 or 16 bits (ImageMagick).
bool WritePng(const Samples& samples, const std::string& path);
// Any picture ImageMagick reads (a reference decoder's PNG or PPM) as 16-bit
// red, green, blue, alpha samples.
Samples ReadAs16BitRgba(const std::string& path);

// What a core must give for a reference decoder's 16-bit samples: each
// rounded to 8 bits, alpha composited over the checkerboard. bits: what the
// samples stand for, in their top bits (16 for samples of full range).
std::vector<std::uint8_t> ExpectedRgb(const Samples& rgba16, int bits = 16);

// The sink's rows against the expected ones: the number of samples further
// apart than `tolerance`, and the first such sample's place in `where`.
std::size_t CountDifferences(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& expected,
                             int tolerance, std::string& where);

// Sets the size a HEIF or AVIF file's first ispe box declares; false when
// it has none.
bool PatchIspe(std::vector<std::uint8_t>& bytes, std::uint32_t width, std::uint32_t height);

}  // namespace testing_support

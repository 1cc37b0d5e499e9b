// A picture's samples through a format's encoder and a file through its
// reference decoder, in a test's temporary home, for the reader tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/reference_tools.h"
#include "tests/support/test_env.h"

namespace testing_support {

// The command line of a tool that reads `from` and writes `to`.
using ToolCommand = std::function<std::string(const std::string& from, const std::string& to)>;

// `source` written as a PNG and encoded to a file named `encoded`: its
// bytes, empty when a tool failed.
inline std::vector<std::uint8_t> EncodeWithTool(const TempHome& home, const Samples& source, const std::string& encoded,
                                                const ToolCommand& command) {
  const std::string png = home.Path("source.png").string();
  const std::string out = home.Path(encoded).string();
  if (!WritePng(source, png)) return {};
  if (!RunTool(command(png, out))) return {};
  return ReadFileBytes(out);
}

// The reference decoder's PNG of `file` (stored as `name`) as 16-bit red,
// green, blue, alpha samples; none when the decoder failed.
inline Samples DecodeWithTool(const TempHome& home, const std::vector<std::uint8_t>& file, const std::string& name,
                              const ToolCommand& command) {
  const std::string in = home.WriteFile(name, std::string(file.begin(), file.end()));
  const std::string png = home.Path("reference.png").string();
  if (!RunTool(command(in, png))) return {};
  return ReadAs16BitRgba(png);
}

}  // namespace testing_support

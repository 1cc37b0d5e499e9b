// Runs PIL through a Python script written beside the files it reads.
#include "tests/support/pil_frames.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testing_support {

std::string PilPython() {
  // The probe imports PIL.Image, so a Python without PIL is passed over. The python3 on the PATH
  // is preferred.
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    const std::string probe = std::string(candidate) + " -c 'import PIL.Image' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return candidate;
  }
  return {};
}

// Each run overwrites the same script file in work. Arguments stand in single quotes, so they must
// not contain one.
bool RunPil(const std::string& python, const std::string& work, const std::string& script,
            const std::vector<std::string>& arguments) {
  const std::string scriptPath = work + "/pil_script.py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(scriptPath) << script;
  std::string command = python + " '" + scriptPath + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  return std::system(command.c_str()) == 0;
}

std::vector<std::vector<std::uint8_t>> PilFrames(const std::string& python, const std::string& path,
                                                 const std::string& work) {
  // Each frame as its length in 3 bytes, then its pixels.
  const std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nout = open(sys.argv[2], 'wb')\nn = 0\n"
      "try:\n    while True:\n        data = im.convert('RGB').tobytes()\n"
      "        out.write(len(data).to_bytes(3, 'big') + data)\n        n += 1\n        im.seek(n)\n"
      "except EOFError:\n    pass\n";
  const std::string out = work + "/pil_frames.rgb";
  // A frame of 2^24 bytes or more does not fit the 3-byte length; to_bytes then raises, the script
  // fails and the result is empty.
  if (!RunPil(python, work, script, {path, out})) return {};
  std::ifstream file(out, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t at = 0; at + 3 <= all.size();) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(all.data() + at);
    // A 100 x 100 frame has 30000 bytes, stored as 00 75 30 in hexadecimal.
    const std::size_t length = (std::size_t{p[0]} << 16) | (std::size_t{p[1]} << 8) | p[2];
    // A frame cut short ends the list; the whole frames before it are kept.
    if (at + 3 + length > all.size()) break;
    frames.emplace_back(p + 3, p + 3 + length);
    at += 3 + length;
  }
  return frames;
}

}  // namespace testing_support

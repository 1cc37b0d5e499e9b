// PIL's frames of an animated picture, for comparing decoders pixel for
// pixel: a Python with PIL is looked for and runs a short script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// The command of a Python that has PIL, or empty.
std::string PilPython();

// Every frame of the file at `path` as PIL gives it, converted to red,
// green, blue; `work` is a folder for the script and its output.
std::vector<std::vector<std::uint8_t>> PilFrames(const std::string& python, const std::string& path,
                                                 const std::string& work);

// Runs `script` (Python with PIL) with its arguments; true when it succeeded.
bool RunPil(const std::string& python, const std::string& work, const std::string& script,
            const std::vector<std::string>& arguments);

}  // namespace testing_support

// Runs LoadGif or LoadBmp on a file for a chosen display model and reads the
// picture back as top-first RGB (and indices on a palette display).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/load_context.h"
#include "platform/gdi/gdi.h"

namespace testing_support {

using PictureLoader = BOOL (*)(const char*, LoadContext*, HDC);

struct DecodedPicture {
  BOOL ok = FALSE;
  std::string message;  // the load message buffer after the load
  LONG width = 0;
  LONG height = 0;
  bool hasPixels = false;
  bool palette = false;    // a logical palette was made (index rows)
  bool bitsNull = true;    // m_pBits after the load
  bool headerNull = true;  // m_pBitmapInfo after the load
  LONG rowsDone = 0;
  LONG stride = 0;                    // of the stored rows
  std::vector<std::uint8_t> rgb;      // width x 3 per row, top row first
  std::vector<std::uint8_t> indices;  // palette display: width per row, top first
  std::vector<std::uint8_t> bits;     // palette display: m_pBits as stored
};

// `during` runs on the calling thread while the load runs on another one
// (with the context); without it the load runs on the calling thread.
DecodedPicture DecodePicture(PictureLoader loader, const std::string& path, const DisplayModel& model,
                             const std::function<void(LoadContext&)>& before = {},
                             const std::function<void(LoadContext&)>& during = {});

// Writes bytes to a file (replacing it).
void WriteBytes(const std::string& path, const std::string& bytes);

// A python3 with PIL, or empty when there is none.
std::string FindPythonWithPil();
// Runs a command through the shell; true when it exits with 0.
bool RunCommand(const std::string& command);
std::string ReadBytes(const std::string& path);

}  // namespace testing_support

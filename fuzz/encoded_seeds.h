// Seed corpora for the readers of formats made by their own encoders (tiff,
// avif, heif, jxl; PIL's animated PNG): small pictures of every kind each
// reader takes.
#pragma once

#include <string>

// False when `reader` is none of them.
bool WriteEncodedSeeds(const std::string& reader, const std::string& folder);

// The INI engine behind the profile-file calls and the per-user store.
#pragma once

#include <optional>
#include <string>

#include "platform/kernel/profile_file_io.h"

namespace kernel_internal {

// The value of a key (quotes around it removed), or none when the file,
// the section or the key is missing.
std::optional<std::string> ReadProfileValue(const std::string& fileName, ProfileLinks links, const std::string& section,
                                            const std::string& key);

// Replaces the file with one where the key has the value (none deletes the
// key), under the writers' lock. Other lines stay as they were; a change
// that changes nothing writes nothing. False when the file cannot be read
// or replaced (or is not a regular file where only one counts), when the
// new file would pass the size bound, or when a name or value cannot be
// written as one line.
bool WriteProfileValue(const std::string& fileName, ProfileLinks links, const std::string& section,
                       const std::string& key, const std::optional<std::string>& value);

// Strict decimal text of a 32-bit value ("-5", "4294967295"), as the store
// writes it; none for anything else.
std::optional<int> ParseStoredInt(const std::string& text);

}  // namespace kernel_internal

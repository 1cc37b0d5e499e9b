// Hooks that let tests provoke the kernel's rare failures (a thread that
// cannot start, a profile write cut short) which a running system would
// otherwise produce only under resource exhaustion or a crash.
#pragma once

#include <functional>
#include <string>

namespace kernel_testing {

// The next AfxBeginThread fails with this errno (0 = no failure).
void FailNextThreadStart(int errnoValue);

// Called during every profile-file write after the new contents are in the
// temporary file and before it replaces the old one. Returning false makes
// the write stop there, as a crash would. An empty function removes it.
void SetProfileWriteInterrupt(std::function<bool(const std::string& tempPath)> hook);

}  // namespace kernel_testing

// The JPEG fixtures of the benchmarks are the tests' own: libjpeg's
// compressor over a photograph-like picture.
#include "tests/support/jpeg_writer.cpp"  // NOLINT(bugprone-suspicious-include)

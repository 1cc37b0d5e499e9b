// The tests' GIF writer, built into the benchmarks for their fixtures.
#include "tests/support/gif_writer.cpp"  // NOLINT(bugprone-suspicious-include)

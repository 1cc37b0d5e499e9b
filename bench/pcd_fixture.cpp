// The tests' image pack writer, compiled into the benchmarks (which do not
// link the test-support library).
#include "tests/support/pcd_writer.cpp"  // NOLINT(bugprone-suspicious-include)

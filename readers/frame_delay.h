// How long a frame of a timed animation (AVIF, JPEG XL) plays: a duration of
// 10 ms or less plays as 100, as browsers do, so that a file that says
// "as fast as you can" does not spin.
#pragma once

#include <limits>

// `seconds` as the file gives it (any value, even not a number).
inline int ShownDelayMilliseconds(double seconds) {
  constexpr double kShortest = 0.010;
  constexpr int kDefault = 100;
  constexpr double kLongest = std::numeric_limits<int>::max() / 1000.0;
  if (!(seconds > kShortest)) return kDefault;
  return seconds >= kLongest ? std::numeric_limits<int>::max() : static_cast<int>(seconds * 1000.0);
}

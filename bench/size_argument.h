// The WIDTHxHEIGHT argument of the benchmark programs.
#ifndef PELCOR_BENCH_SIZE_ARGUMENT_H
#define PELCOR_BENCH_SIZE_ARGUMENT_H

#include <cstdlib>

// Parses a benchmark's size argument, such as "1920x1080", and fills the caller's Size only once
// the whole text has passed.
struct Size {
  int width;
  int height;
};

// Reads "WIDTHxHEIGHT", each side from 1 to 32768.
inline bool ParseSize(const char* text, Size& size) {
  char* end = nullptr;
  const long width = std::strtol(text, &end, 10);
  if (end == text || *end != 'x') return false;
  const char* heightText = end + 1;
  const long height = std::strtol(heightText, &end, 10);
  // An overflowing number is also refused here, as strtol clamps it to LONG_MAX or LONG_MIN.
  if (end == heightText || *end != '\0' || width < 1 || height < 1 || width > 32768 || height > 32768) {
    return false;
  }
  size.width = static_cast<int>(width);
  size.height = static_cast<int>(height);
  return true;
}

#endif

// Writing images out as binary PPM or PNG files, a row at a time, so that
// no copy of the whole image is ever made.
#ifndef PELCOR_IMAGE_FILES_H
#define PELCOR_IMAGE_FILES_H

#include <cstdio>
#include <functional>
#include <string>

enum class ImageFormat { kPpm, kPng, kUnknown };

// Chosen by the file name's extension, without regard to case.
ImageFormat FormatForPath(const std::string& path);

// An image as the encoders read it: row by row, RGB at 8 bits per channel.
struct RgbRows {
  int width = 0;
  int height = 0;
  // Puts row y's width * 3 bytes at `rgb`.
  std::function<void(int y, unsigned char* rgb)> read;
};

// The pixels as they are, from `height` rows of `bytesPerLine` bytes, each
// pixel the four bytes red, green, blue and one unused (the core's
// kColorref). They must outlive the rows.
RgbRows ColorRows(int width, int height, const unsigned char* pixels, int bytesPerLine);
// White where `approximate`, a byte a pixel in rows of `bytesPerLine`, is
// nonzero, black elsewhere; all black without it.
RgbRows ApproximateRows(int width, int height, const unsigned char* approximate, int bytesPerLine);

// Writes the whole file into `file`, which must be seekable; 0 when every
// write went through, else the errno value of the one that failed.
int WriteImage(std::FILE* file, const RgbRows& rows, ImageFormat format);

#endif

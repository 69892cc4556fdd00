// Writing canvases out as binary PPM or PNG files.
#ifndef PELCOR_IMAGE_FILES_H
#define PELCOR_IMAGE_FILES_H

#include <string>

#include "hostwin32/simulation.h"

enum class ImageFormat { Ppm, Png, Unknown };

// Chosen by the file name's extension, without regard to case.
ImageFormat FormatForPath(const std::string& path);

// The encoded file contents, RGB at 8 bits per channel.
std::string EncodeImage(const hostwin32::Image& image, ImageFormat format);

// White where the image's pixels are approximate, black elsewhere.
hostwin32::Image ApproximateMask(const hostwin32::Image& image);

// Writes through a temporary file beside `path` and renames it into place,
// so a failed write never leaves a partial file behind.
bool WriteFileAtomically(const std::string& path, const std::string& contents);

#endif

/*
 * Turns the command line into an Options, or into a one-line error that the caller prints with the
 * synopsis. A request for help is looked for first and ends the parsing. Otherwise one pass from
 * left to right checks each value by itself and stores it, and the rules that span several options
 * wait until the pass is over, so the options may come in any order. On failure the Options may be
 * partly filled in.
 */
#include "render/options.h"

#include <algorithm>
#include <cstdlib>

#include "render/image_files.h"
#include "render/output_files.h"

// A const at namespace scope is private to its source file unless declared extern before; the
// declaration in the header is what lets main.cpp link to this one.
const char kSynopsis[] =
    "pelcor-render --size WIDTHxHEIGHT [--bpp 8|16|24|32] [--out FILE] [--approximate FILE] [--layout]";

std::string Usage() {
  return std::string("usage: ") + kSynopsis +
         "\n"
         "       pelcor-render --help\n"
         "Draws the test pattern for one monitor exactly as that monitor shows it.\n"
         "  --size WIDTHxHEIGHT  the monitor's size, 1 to 32768 pixels a side\n"
         "  --bpp DEPTH          the display's bits per pixel (default 32)\n"
         "  --out FILE           the pattern, as a binary PPM (.ppm) or a PNG (.png)\n"
         "  --approximate FILE   the approximate pixels, whose exact colour Windows\n"
         "                       leaves to the platform, in white, the rest black;\n"
         "                       .ppm or .png\n"
         "  --layout             prints the grid layout as JSON\n"
         "  --help               prints this\n"
         "--out and --approximate name different files, and both appear or neither does.\n"
         "Exit status: 0 done, 1 the canvas or a file could not be made, 2 bad arguments.\n";
}

namespace {

// At this limit a row of four-byte pixels takes 131072 bytes, so the int arithmetic on row sizes
// in main.cpp has ample room. Usage() spells the number out separately.
const int kMaximumSide = 32768;

// Takes digits alone: no sign, space or empty text. Nine digits make at most 999999999, which fits
// even a 32-bit long, so strtol cannot overflow. Leaves `value` alone on failure.
bool ParseNumber(const std::string& text, long& value) {
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

// Splits at the first lowercase x: "640x480x2" leaves "480x2" for the height, which ParseNumber
// refuses. Stores nothing unless both sides pass.
bool ParseSize(const std::string& text, Options& options, std::string& error) {
  const std::size_t cross = text.find('x');
  long width = 0;
  long height = 0;
  if (cross == std::string::npos || !ParseNumber(text.substr(0, cross), width) ||
      !ParseNumber(text.substr(cross + 1), height)) {
    error = "--size wants WIDTHxHEIGHT in whole pixels, got '" + text + "'";
    return false;
  }
  if (width < 1 || height < 1 || width > kMaximumSide || height > kMaximumSide) {
    error =
        "--size must be between 1 and " + std::to_string(kMaximumSide) + " pixels a side, got '" + text + "'";
    return false;
  }
  options.width = static_cast<int>(width);
  options.height = static_cast<int>(height);
  return true;
}

// Expects one of the four options that take a value; whatever is not --size or --bpp is handled as
// an output path.
bool ParseValue(const std::string& argument, const std::string& value, Options& options, std::string& error) {
  if (argument == "--size") return ParseSize(value, options, error);
  if (argument == "--bpp") {
    long depth = 0;
    if (!ParseNumber(value, depth) || (depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
      error = "--bpp must be 8, 16, 24 or 32, got '" + value + "'";
      return false;
    }
    options.bitsPerPixel = static_cast<int>(depth);
    return true;
  }
  if (FormatForPath(value) == ImageFormat::kUnknown) {
    error = argument + " must end in .png or .ppm, got '" + value + "'";
    return false;
  }
  (argument == "--out" ? options.out : options.approximate) = value;
  return true;
}

// Looks at values too, so "--out --help" asks for help.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help") return true;
  }
  return false;
}

}  // namespace

// An option given twice keeps its last value, though an earlier bad one still fails.
bool ParseArguments(int argc, char** argv, Options& options, std::string& error) {
  if (AsksForHelp(argc, argv)) {
    options.help = true;
    return true;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--layout") {
      options.layout = true;
    } else if (argument == "--size" || argument == "--bpp" || argument == "--out" ||
               argument == "--approximate") {
      if (i + 1 >= argc) {
        error = argument + " needs a value";
        return false;
      }
      // The next argument is taken as the value whatever it looks like: "--size --layout" is
      // reported as a bad size.
      if (!ParseValue(argument, argv[++i], options, error)) return false;
    } else {
      error = "unknown argument '" + argument + "'";
      return false;
    }
  }
  // ParseSize refuses 0, so a width still at its default means that --size was not given.
  if (options.width == 0) {
    error = "--size WIDTHxHEIGHT is required";
    return false;
  }
  if (options.out.empty() && options.approximate.empty() && !options.layout) {
    error = "nothing to do: give --out FILE, --approximate FILE or --layout";
    return false;
  }
  if (!options.out.empty() && !options.approximate.empty() && SameFile(options.out, options.approximate)) {
    error = "--out '" + options.out + "' and --approximate '" + options.approximate + "' are the same file";
    return false;
  }
  return true;
}

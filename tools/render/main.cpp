// pelcor-render: the pattern for one monitor, as that monitor shows it.
//   pelcor-render --size WIDTHxHEIGHT [--bpp 8|16|24|32] [--out FILE] [--mask FILE] [--layout]
// --mask writes the pixels whose exact value Windows leaves to the platform
// in white, the rest in black: comparisons with a real screen skip them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/render/image_files.h"
#include "tools/render/render.h"

namespace {

const int kMaximumSide = 32768;
const int kBadArguments = 2;

struct Options {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  std::string out;
  std::string mask;
  bool layout = false;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "pelcor-render: %s\n", message.c_str());
  return kBadArguments;
}

bool ParseNumber(const std::string& text, long& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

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

bool ParseArguments(int argc, char** argv, Options& options, std::string& error) {
  bool haveSize = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--layout") {
      options.layout = true;
    } else if (argument == "--size" || argument == "--bpp" || argument == "--out" || argument == "--mask") {
      if (!hasValue) {
        error = argument + " needs a value";
        return false;
      }
      const std::string value = argv[++i];
      if (argument == "--size") {
        if (!ParseSize(value, options, error)) return false;
        haveSize = true;
      } else if (argument == "--bpp") {
        long depth = 0;
        if (!ParseNumber(value, depth) || (depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
          error = "--bpp must be 8, 16, 24 or 32, got '" + value + "'";
          return false;
        }
        options.bitsPerPixel = static_cast<int>(depth);
      } else {
        if (FormatForPath(value) == ImageFormat::Unknown) {
          error = argument + " must end in .png or .ppm, got '" + value + "'";
          return false;
        }
        (argument == "--out" ? options.out : options.mask) = value;
      }
    } else {
      error = "unknown argument '" + argument + "'";
      return false;
    }
  }
  if (!haveSize) {
    error = "--size WIDTHxHEIGHT is required";
    return false;
  }
  if (options.out.empty() && options.mask.empty() && !options.layout) {
    error = "nothing to do: give --out FILE, --mask FILE or --layout";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseArguments(argc, argv, options, error)) {
    return Fail(error +
                " (usage: pelcor-render --size WIDTHxHEIGHT [--bpp 8|16|24|32] [--out FILE] [--mask FILE] "
                "[--layout])");
  }
  const Rendering rendering = RenderMonitor(options.width, options.height, options.bitsPerPixel);
  if (!rendering.painted) {
    std::fprintf(stderr, "pelcor-render: the canvas of %dx%d could not be built\n", options.width,
                 options.height);
    return 1;
  }
  if (!options.out.empty() &&
      !WriteFileAtomically(options.out, EncodeImage(rendering.image, FormatForPath(options.out)))) {
    return Fail("cannot write '" + options.out + "'");
  }
  if (!options.mask.empty() &&
      !WriteFileAtomically(options.mask,
                           EncodeImage(ApproximateMask(rendering.image), FormatForPath(options.mask)))) {
    return Fail("cannot write '" + options.mask + "'");
  }
  if (options.layout) {
    std::printf("%s\n", LayoutJson(rendering.canvas).c_str());
  }
  return 0;
}

// pelcor-render: the pattern for one monitor, as that monitor shows it.
//   pelcor-render --size WIDTHxHEIGHT [--bpp 8|16|24|32] [--out FILE] [--mask FILE] [--layout]
//   pelcor-render --help
// --mask writes the pixels whose exact value Windows leaves to the platform
// in white, the rest in black: comparisons with a real screen skip them.
// The pattern is drawn once and the files are encoded from it row by row,
// so the largest canvases need little more than the canvas itself. Both
// files appear or neither does. Exits 1 when the canvas or a file cannot be
// made, 2 on bad arguments.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "tools/render/image_files.h"
#include "tools/render/options.h"
#include "tools/render/output_files.h"
#include "tools/render/render.h"

namespace {

const int kFailed = 1;
const int kBadArguments = 2;

int Report(const std::string& message, int status) {
  std::fprintf(stderr, "pelcor-render: %s\n", message.c_str());
  return status;
}

std::string SizeText(const Options& options) {
  return std::to_string(options.width) + "x" + std::to_string(options.height);
}

int WriteImages(const Options& options) {
  std::unique_ptr<MonitorCanvas> canvas;
  try {
    canvas = std::make_unique<MonitorCanvas>(options.width, options.height, options.bitsPerPixel,
                                             !options.mask.empty());
  } catch (const std::bad_alloc&) {
    return Report("not enough memory for a canvas of " + SizeText(options) + " pixels", kFailed);
  }
  const softgdi::PixelView pixels = canvas->Pixels();
  auto imageFile = [](const RgbRows& rows, ImageFormat format) {
    return [rows, format](std::FILE* file) { return WriteImage(file, rows, format); };
  };
  OutputFiles files;
  const bool written =
      (options.out.empty() ||
       files.Write(options.out, imageFile(ColorRows(pixels), FormatForPath(options.out)))) &&
      (options.mask.empty() ||
       files.Write(options.mask, imageFile(ApproximateMaskRows(pixels), FormatForPath(options.mask)))) &&
      files.Commit();
  return written ? 0 : Report(files.Error(), kFailed);
}

int PrintLayout(const Options& options) {
  const Canvas canvas =
      DescribeCanvas(options.width, options.height, options.bitsPerPixel, softgdi::ModuleInstance());
  std::printf("%s\n", LayoutJson(canvas).c_str());
  if (std::fflush(stdout) != 0) {
    return Report(std::string("cannot write the layout: ") + std::strerror(errno), kFailed);
  }
  return 0;
}

int Run(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseArguments(argc, argv, options, error)) {
    return Report(error + " (usage: " + kSynopsis + ")", kBadArguments);
  }
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (!options.out.empty() || !options.mask.empty()) {
    const int status = WriteImages(options);
    if (status != 0) return status;
  }
  return options.layout ? PrintLayout(options) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Report("out of memory", kFailed);
  }
}

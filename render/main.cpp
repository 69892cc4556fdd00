// pelcor-render: the pattern for one monitor, as that monitor shows it.
//   pelcor-render --size WIDTHxHEIGHT [--bpp 8|16|24|32] [--out FILE] [--approximate FILE] [--layout]
//   pelcor-render --help
// --approximate writes the approximate pixels, whose exact value Windows
// leaves to the platform, in white, the rest in black: comparisons with a
// real screen skip them.
// The pattern is drawn once and the files are encoded from it row by row,
// so the largest canvases need little more than the canvas itself. Both
// files appear or neither does. Exits 1 when the canvas or a file cannot be
// made, 2 on bad arguments.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/pattern_layout.h"
#include "core/render_pattern.h"
#include "render/image_files.h"
#include "render/options.h"
#include "render/output_files.h"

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

// The pattern as the bytes red, green, blue and one unused a pixel, and
// where asked for, a byte a pixel saying which are approximate.
struct Picture {
  std::unique_ptr<std::uint32_t[]> colors;
  std::unique_ptr<unsigned char[]> approximate;
  const unsigned char* ColorBytes() const { return reinterpret_cast<const unsigned char*>(colors.get()); }
};

bool Draw(const Options& options, Picture* picture) {
  const std::size_t count =
      static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height);
  picture->colors.reset(new std::uint32_t[count]);
  if (!options.approximate.empty()) picture->approximate.reset(new unsigned char[count]);
  pelcor::PatternTarget target;
  target.width = options.width;
  target.height = options.height;
  target.depth = options.bitsPerPixel;
  target.pixels = reinterpret_cast<unsigned char*>(picture->colors.get());
  target.bytesPerLine = 4 * options.width;
  target.layout = pelcor::kColorref;
  target.approximate = picture->approximate.get();
  return pelcor::RenderPattern(target);
}

int WriteImages(const Options& options) {
  Picture picture;
  try {
    if (!Draw(options, &picture))
      return Report("cannot draw a canvas of " + SizeText(options) + " pixels", kFailed);
  } catch (const std::bad_alloc&) {
    return Report("not enough memory for a canvas of " + SizeText(options) + " pixels", kFailed);
  }
  const int width = options.width;
  const int height = options.height;
  auto imageFile = [](const RgbRows& rows, ImageFormat format) {
    return [rows, format](std::FILE* file) { return WriteImage(file, rows, format); };
  };
  OutputFiles files;
  const bool written =
      (options.out.empty() ||
       files.Write(options.out, imageFile(ColorRows(width, height, picture.ColorBytes(), 4 * width),
                                          FormatForPath(options.out)))) &&
      (options.approximate.empty() ||
       files.Write(options.approximate,
                   imageFile(ApproximateRows(width, height, picture.approximate.get(), width),
                             FormatForPath(options.approximate)))) &&
      files.Commit();
  return written ? 0 : Report(files.Error(), kFailed);
}

std::string LayoutJson(const pelcor::PatternLayout& layout) {
  auto field = [](const char* name, int value) {
    return std::string("\"") + name + "\": " + std::to_string(value);
  };
  return "{" + field("columns", layout.columns) + ", " + field("rows", layout.rows) + ", " +
         field("cellWidth", layout.cellWidth) + ", " + field("cellHeight", layout.cellHeight) + ", " +
         field("marginLeft", layout.marginLeft) + ", " + field("marginRight", layout.marginRight) + ", " +
         field("marginTop", layout.marginTop) + ", " + field("marginBottom", layout.marginBottom) + ", " +
         field("landscape", layout.landscape ? 1 : 0) + "}";
}

int PrintLayout(const Options& options) {
  std::printf("%s\n", LayoutJson(pelcor::LayoutOfPattern(options.width, options.height)).c_str());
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
  if (!options.out.empty() || !options.approximate.empty()) {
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

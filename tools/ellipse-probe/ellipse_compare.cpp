// ellipse-compare: draws a page of the ellipse probe with the host GDI and
// compares it with a screenshot of the same page drawn under Wine.
//   ellipse-compare PAGE WINE_SHOT.ppm [HOST_OUT.ppm]
// For every ellipse it prints the pixels that differ, and how far the worst
// of them lies from the outline (Chebyshev distance): a pixel that is outline
// in one picture only, from the other picture's outline; any other, from the
// nearest outline pixel of either.
// Exits 1 when some differing pixel lies more than one pixel from every
// outline pixel, or differs away from all the ellipses; 2 on bad input.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/simulation.h"
#include "render/image_files.h"
#include "render/output_files.h"
#include "tools/ellipse-probe/probe_cases.h"

namespace {

const int kFar = 99;  // a distance beyond the search

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  COLORREF At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A binary PPM (P6) with 8- or 16-bit samples, as ImageMagick's import
// writes them.
bool ReadPpm(const std::string& path, Picture& picture, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  auto token = [&]() {
    while (at < data.size()) {
      if (data[at] == '#') {
        while (at < data.size() && data[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(data[at]))) {
        ++at;
      } else {
        break;
      }
    }
    const std::size_t start = at;
    while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    return data.substr(start, at - start);
  };
  if (token() != "P6") {
    error = path + " is not a binary PPM";
    return false;
  }
  const int width = std::atoi(token().c_str());
  const int height = std::atoi(token().c_str());
  const int maximum = std::atoi(token().c_str());
  ++at;  // the single white space before the samples
  const int bytes = maximum > 255 ? 2 : 1;
  if (width <= 0 || height <= 0 || maximum <= 0 ||
      data.size() - at < static_cast<std::size_t>(width) * height * 3 * bytes) {
    error = path + " is truncated or malformed";
    return false;
  }
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(width) * height);
  const auto* sample = reinterpret_cast<const unsigned char*>(data.data() + at);
  for (auto& pixel : picture.pixels) {
    int rgb[3];
    for (int& channel : rgb) {
      const int value = bytes == 2 ? (sample[0] << 8 | sample[1]) : sample[0];
      channel = (value * 255 + maximum / 2) / maximum;
      sample += bytes;
    }
    pixel = RGB(rgb[0], rgb[1], rgb[2]);
  }
  return true;
}

Picture FromImage(const desktop::Image& image) {
  return {image.width, image.height, image.pixels};
}

// Outline pixels: those in the pen's colour, and where the brush has that
// colour too, only those on the figure's edge.
std::vector<bool> OutlineOf(const Picture& picture, const probe::Case& c) {
  std::vector<bool> outline(picture.pixels.size(), false);
  if (c.penWidth == 0) return outline;
  const COLORREF pen = c.penColor;
  const bool penLikeBrush = c.brushColor == static_cast<long>(c.penColor);
  const int reach = c.penWidth + 2;
  for (int y = std::max(c.top - reach, 0); y < std::min(c.bottom + reach, picture.height); ++y) {
    for (int x = std::max(c.left - reach, 0); x < std::min(c.right + reach, picture.width); ++x) {
      if (picture.At(x, y) != pen) continue;
      bool edge = !penLikeBrush;
      const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto& step : steps) {
        const int nx = x + step[0];
        const int ny = y + step[1];
        if (nx < 0 || ny < 0 || nx >= picture.width || ny >= picture.height || picture.At(nx, ny) != pen) {
          edge = true;
        }
      }
      outline[static_cast<std::size_t>(y) * picture.width + x] = edge;
    }
  }
  return outline;
}

struct Verdict {
  int differing = 0;
  int farthest = 0;  // from an outline pixel, over the differing pixels
};

Verdict CompareCase(const Picture& wine, const Picture& host, const probe::Case& c,
                    std::vector<bool>& claimed) {
  const std::vector<bool> wineOutline = OutlineOf(wine, c);
  const std::vector<bool> hostOutline = OutlineOf(host, c);
  auto distanceTo = [&](const std::vector<bool>& outline, const std::vector<bool>* other, int x, int y) {
    const int search = 5;
    int best = kFar;
    for (int ny = std::max(y - search, 0); ny <= std::min(y + search, wine.height - 1); ++ny) {
      for (int nx = std::max(x - search, 0); nx <= std::min(x + search, wine.width - 1); ++nx) {
        const std::size_t i = static_cast<std::size_t>(ny) * wine.width + nx;
        if (outline[i] || (other != nullptr && (*other)[i])) {
          best = std::min(best, std::max(std::abs(nx - x), std::abs(ny - y)));
        }
      }
    }
    return best;
  };
  Verdict verdict;
  const int reach = c.penWidth + 2;
  for (int y = std::max(c.top - reach, 0); y < std::min(c.bottom + reach, wine.height); ++y) {
    for (int x = std::max(c.left - reach, 0); x < std::min(c.right + reach, wine.width); ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * wine.width + x;
      claimed[i] = true;
      if (wine.pixels[i] == host.pixels[i]) continue;
      ++verdict.differing;
      // An outline pixel that only one picture has counts by how far the
      // other picture's outline is; any other difference by the nearest
      // outline of either.
      int distance = 0;
      if (hostOutline[i] && !wineOutline[i]) {
        distance = distanceTo(wineOutline, nullptr, x, y);
      } else if (wineOutline[i] && !hostOutline[i]) {
        distance = distanceTo(hostOutline, nullptr, x, y);
      } else {
        distance = distanceTo(wineOutline, &hostOutline, x, y);
      }
      verdict.farthest = std::max(verdict.farthest, distance);
    }
  }
  return verdict;
}

std::string Describe(const probe::Case& c) {
  std::ostringstream text;
  text << c.right - c.left << "x" << c.bottom - c.top << " at (" << c.left << "," << c.top << ") pen "
       << c.penWidth << (c.brushColor == probe::kNoBrush ? " hollow" : " filled");
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: ellipse-compare PAGE WINE_SHOT.ppm [HOST_OUT.ppm]\n");
    return 2;
  }
  const int page = std::atoi(argv[1]);
  Picture wine;
  std::string error;
  if (!ReadPpm(argv[2], wine, error)) {
    std::fprintf(stderr, "ellipse-compare: %s\n", error.c_str());
    return 2;
  }
  if (wine.width != probe::kScreenWidth || wine.height != probe::kScreenHeight) {
    std::fprintf(stderr, "ellipse-compare: the screenshot is %dx%d, not %dx%d\n", wine.width, wine.height,
                 probe::kScreenWidth, probe::kScreenHeight);
    return 2;
  }

  desktop::MachineConfig config;
  config.bitsPerPixel = 32;
  desktop::StartMachine(config);
  HDC canvas = softgdi::CreateCanvasDC(probe::kScreenWidth, probe::kScreenHeight);
  probe::DrawPage(canvas, page);
  const desktop::Image image = desktop::CanvasImage(canvas);
  softgdi::DeleteCanvasDC(canvas);
  OutputFiles hostOut;
  if (argc == 4 && !(hostOut.Write(argv[3], [&image](std::FILE* file) {
        return WriteImage(
            file,
            ColorRows(image.width, image.height, reinterpret_cast<const unsigned char*>(image.pixels.data()),
                      4 * image.width),
            ImageFormat::kPpm);
      }) && hostOut.Commit())) {
    std::fprintf(stderr, "ellipse-compare: %s\n", hostOut.Error().c_str());
    return 2;
  }
  const Picture host = FromImage(image);

  std::vector<bool> claimed(wine.pixels.size(), false);
  int total = 0;
  int exact = 0;
  int farthest = 0;
  const std::vector<probe::Case> cases = probe::Page(page);
  for (const probe::Case& c : cases) {
    const Verdict verdict = CompareCase(wine, host, c, claimed);
    total += verdict.differing;
    farthest = std::max(farthest, verdict.farthest);
    if (verdict.differing == 0) {
      ++exact;
      continue;
    }
    std::printf("page %d: %-34s %6d differ, farthest %s from an outline\n", page, Describe(c).c_str(),
                verdict.differing,
                verdict.farthest >= kFar ? ">5" : std::to_string(verdict.farthest).c_str());
  }
  int elsewhere = 0;
  for (std::size_t i = 0; i < wine.pixels.size(); ++i) {
    if (!claimed[i] && wine.pixels[i] != host.pixels[i]) ++elsewhere;
  }
  std::printf("page %d: %zu ellipses, %d identical, %d pixels differ, farthest %s; %d differ elsewhere\n",
              page, cases.size(), exact, total, farthest >= kFar ? ">5" : std::to_string(farthest).c_str(),
              elsewhere);
  return farthest > 1 || elsewhere > 0 ? 1 : 0;
}

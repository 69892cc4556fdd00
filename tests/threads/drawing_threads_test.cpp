// The drawing core on several threads at once: each picture drawn while
// other threads draw others is, byte for byte, the picture one thread
// draws alone. Built in every host preset, and on its own under
// ThreadSanitizer (the host-tsan preset), which also reports any access
// the threads share without order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/render_pattern.h"

namespace {

struct Case {
  int width;
  int height;
  int depth;
  pelcor::PixelLayout layout;
  bool indexed;
};

constexpr pelcor::PixelLayout kPacked24 = {24, false, 0x00FF0000UL, 0x0000FF00UL, 0x000000FFUL, 0};
constexpr pelcor::PixelLayout kRgb565 = {16, false, 0xF800UL, 0x07E0UL, 0x001FUL, 0};
constexpr pelcor::PixelLayout kIndices = {8, false, 0, 0, 0, 0};

std::vector<Case> Cases() {
  struct Size {
    int width;
    int height;
  };
  const Size sizes[] = {{1, 1}, {7, 3}, {640, 480}, {480, 640}, {1366, 768}, {1023, 767}};
  std::vector<Case> cases;
  for (const Size& size : sizes) {
    cases.push_back({size.width, size.height, 32, pelcor::kXrgb8888, false});
    cases.push_back({size.width, size.height, 32, pelcor::kRgbaBytes, false});
    cases.push_back({size.width, size.height, 24, kPacked24, false});
    cases.push_back({size.width, size.height, 16, kRgb565, false});
    cases.push_back({size.width, size.height, 8, kIndices, true});
  }
  return cases;
}

std::string Name(const Case& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.depth) +
         (c.indexed ? " (indices)" : "");
}

// The picture's bytes, and for indices the colormap's entries after them.
std::vector<std::uint32_t> Draw(const Case& c) {
  const int bytesPerPixel = c.layout.bitsPerPixel / 8;
  const int bytesPerLine = (c.width * bytesPerPixel + 3) / 4 * 4;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(bytesPerLine) * c.height, 0xA5);
  pelcor::PatternTarget target =
      pelcor::TrueColourTarget(pixels.data(), c.width, c.height, bytesPerLine, c.layout);
  target.depth = c.depth;
  pelcor::SharedColormap colormap;
  std::vector<std::uint32_t> drawn;
  if (!pelcor::RenderPattern(target, c.indexed ? &colormap : nullptr)) return drawn;
  drawn.assign(pixels.begin(), pixels.end());
  drawn.insert(drawn.end(), colormap.entries.begin(), colormap.entries.end());
  return drawn;
}

TEST(DrawingThreads, EveryPictureDrawnBesideOthersIsThePictureDrawnAlone) {
  const std::vector<Case> cases = Cases();
  std::vector<std::vector<std::uint32_t>> alone;
  for (const Case& c : cases) {
    alone.push_back(Draw(c));
    ASSERT_FALSE(alone.back().empty()) << Name(c);
  }
  // Each thread draws every case, starting at a case of its own, so that
  // different sizes and depths are drawn at the same time.
  constexpr int kThreads = 4;
  std::vector<std::vector<std::vector<std::uint32_t>>> beside(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      beside[static_cast<std::size_t>(t)].resize(cases.size());
      for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::size_t i = (k + static_cast<std::size_t>(t) * 3) % cases.size();
        beside[static_cast<std::size_t>(t)][i] = Draw(cases[i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_TRUE(beside[static_cast<std::size_t>(t)][i] == alone[i]) << Name(cases[i]) << " on thread " << t;
    }
  }
}

}  // namespace

#include <gtest/gtest.h>

#include "pattern/layout.h"
#include "pattern_steps.h"

namespace {

using testing_steps::kUntouched;

using testing_steps::LaidOut;
using testing_steps::RunStep;
using testing_steps::StepResult;

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

TEST(LineFieldIndex, SixTenthsRoundedHalfUp) {
  const int expected[][2] = {{10, 6},  {11, 7},  {12, 7},  {15, 9},  {16, 10}, {18, 11},
                             {20, 12}, {21, 13}, {24, 14}, {28, 17}, {32, 19}};
  for (const auto& c : expected) EXPECT_EQ(LineFieldIndex(c[0]), c[1]) << c[0];
  // The same as 0.6 in single precision times n, plus one half, truncated;
  // and the field is at least one cell deep on every grid: k <= n - 4.
  const double sixTenths = static_cast<double>(0.6f);
  for (int n = 10; n < 100000; ++n) {
    ASSERT_EQ(LineFieldIndex(n), static_cast<int>(n * sixTenths + 0.5)) << n;
    ASSERT_LE(LineFieldIndex(n), n - 4) << n;
  }
}

struct FieldCase {
  int width;
  int height;
  const char* rectangle;
  std::size_t lines;
  const char* firstLine;  // MoveToEx then LineTo
  const char* lastLine;
};

StepResult DrawField(int width, int height) {
  const Canvas w = LaidOut(width, height);
  return RunStep(w, DrawLineField, kUntouched);
}

TEST(LineField, WorkedExamples) {
  const FieldCase cases[] = {
      {1024, 768, "Rectangle 0 448 1024 577", 512, "MoveToEx 0 576|LineTo 0 448",
       "MoveToEx 1022 576|LineTo 1022 448"},
      {1920, 1080, "Rectangle 0 660 1920 901", 960, "MoveToEx 0 900|LineTo 0 660",
       "MoveToEx 1918 900|LineTo 1918 660"},
      {1366, 768, "Rectangle 0 480 1366 625", 683, "MoveToEx 0 624|LineTo 0 480",
       "MoveToEx 1364 624|LineTo 1364 480"},
      {1080, 1920, "Rectangle 180 0 421 1920", 960, "MoveToEx 180 0|LineTo 420 0",
       "MoveToEx 180 1918|LineTo 420 1918"},
      {848, 480, "Rectangle 0 280 848 361", 424, "MoveToEx 0 360|LineTo 0 280",
       "MoveToEx 846 360|LineTo 846 280"},
      {1024, 600, "Rectangle 0 366 1024 499", 512, "MoveToEx 0 498|LineTo 0 366",
       "MoveToEx 1022 498|LineTo 1022 366"},
  };
  desktop::StartMachine(testing_desktop::Machine());
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const StepResult result = DrawField(c.width, c.height);
    EXPECT_EQ(result.Calls("Rectangle"), std::vector<std::string>{c.rectangle});
    const std::vector<std::string> moves = result.Calls("MoveToEx");
    const std::vector<std::string> draws = result.Calls("LineTo");
    ASSERT_EQ(moves.size(), c.lines);
    ASSERT_EQ(draws.size(), c.lines);
    EXPECT_EQ(moves.front() + "|" + draws.front(), c.firstLine);
    EXPECT_EQ(moves.back() + "|" + draws.back(), c.lastLine);
  }
}

// Inside the band every other pixel line is white, with a white outline;
// nothing outside the band is touched.
TEST(LineField, Pixels) {
  struct PixelCase {
    int width;
    int height;
    int from;  // first and last outline line across the band
    int to;
  };
  const PixelCase cases[] = {{1024, 768, 448, 576},
                             {1366, 768, 480, 624},
                             {1023, 600, 366, 498},
                             {1080, 1920, 180, 420},
                             {767, 1366, 131, 299}};
  desktop::StartMachine(testing_desktop::Machine());
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const StepResult result = DrawField(c.width, c.height);
    const bool landscape = c.width >= c.height;
    std::string first;
    const int mismatches = testing_desktop::CountMismatches(
        result.image,
        [&](int x, int y) {
          const int across = landscape ? y : x;
          const int along = landscape ? x : y;
          const int length = landscape ? c.width : c.height;
          if (across < c.from || across > c.to) return kUntouched;
          const bool white = across == c.from || across == c.to || along % 2 == 0 || along == length - 1;
          return white ? kWhite : kBlack;
        },
        &first);
    EXPECT_EQ(mismatches, 0) << first;
  }
}

}  // namespace

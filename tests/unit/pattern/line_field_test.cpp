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

StepResult DrawField(int width, int height) {
  const Canvas w = LaidOut(width, height);
  return RunStep(w, DrawLineField, kUntouched);
}

// Inside the band every other pixel line is white, from the first, with a
// white outline; nothing outside the band is touched.
TEST(LineField, WorkedExamples) {
  struct PixelCase {
    int width;
    int height;
    int from;  // first and last outline line across the band
    int to;
  };
  const PixelCase cases[] = {{1024, 768, 448, 576},  {1920, 1080, 660, 900}, {1366, 768, 480, 624},
                             {1080, 1920, 180, 420}, {848, 480, 280, 360},   {1024, 600, 366, 498},
                             {1023, 600, 366, 498},  {767, 1366, 131, 299}};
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

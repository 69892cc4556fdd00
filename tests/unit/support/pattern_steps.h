// Helpers for tests of single drawing steps on a canvas of their own.
#ifndef PELCOR_TESTS_PATTERN_STEPS_H
#define PELCOR_TESTS_PATTERN_STEPS_H

#include <string>
#include <vector>

#include "pattern/canvas.h"
#include "pattern/colors.h"
#include "pattern/pattern.h"
#include "simulated_desktop.h"

namespace testing_steps {

// A colour no step draws, to tell the pixels it left alone.
const COLORREF kUntouched = RGB(1, 2, 3);
// The bar and wedge colours, as the pattern's table lists them: full
// intensity in falling luminance, and each one's half-intensity counterpart.
const COLORREF kFull[8] = {RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255), RGB(0, 255, 0),
                           RGB(255, 0, 255),   RGB(255, 0, 0),   RGB(0, 0, 255),   RGB(0, 0, 0)};
const COLORREF kHalf[8] = {RGB(192, 192, 192), RGB(128, 128, 0), RGB(0, 128, 128), RGB(0, 128, 0),
                           RGB(128, 0, 128),   RGB(128, 0, 0),   RGB(0, 0, 128),   RGB(128, 128, 128)};

// The description of a canvas of the given size and depth, with the
// program's resources.
inline Canvas LaidOut(int width, int height, int bitsPerPixel = 32) {
  return DescribeCanvas(width, height, bitsPerPixel, softgdi::ModuleInstance());
}

// What a step drew, and the calls it made.
struct StepResult {
  desktop::Image image;
  std::vector<std::string> log;

  // The calls whose log entries start with `prefix`.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> calls;
    for (const std::string& call : log) {
      if (call.rfind(prefix, 0) == 0) calls.push_back(call);
    }
    return calls;
  }
};

inline std::string Box(int left, int top, int right, int bottom) {
  return std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) + " " +
         std::to_string(bottom);
}

// Runs one step on a canvas pre-filled with `background`, checks that it
// leaves the DC as it found it and leaks nothing. At 8 bits the canvas holds
// the ramp palette, as a window's does.
template <typename Step>
StepResult RunStep(const Canvas& description, Step step, COLORREF background = RGB(0, 0, 0)) {
  HDC canvas = softgdi::CreateCanvasDC(description.width, description.height);
  HBRUSH fill = CreateSolidBrush(background);
  const RECT whole = {0, 0, description.width, description.height};
  FillRect(canvas, &whole, fill);
  DeleteObject(fill);
  HPALETTE palette = nullptr;
  HPALETTE initialPalette = nullptr;
  if (description.bitsPerPixel <= 8) {
    palette = CreateRampPalette();
    initialPalette = SelectPalette(canvas, palette, FALSE);
    RealizePalette(canvas);
  }
  const desktop::DcSelection before = desktop::Selection(canvas);
  const int live = desktop::LiveGdiObjects().total();
  desktop::ClearCallLog();
  step(canvas, description);
  StepResult result;
  result.log = desktop::CallLog();
  EXPECT_TRUE(desktop::Selection(canvas) == before) << "the step changed the DC's selection";
  EXPECT_EQ(desktop::LiveGdiObjects().total(), live) << "the step leaked GDI objects";
  EXPECT_EQ(desktop::GdiMisuse(), 0);
  result.image = desktop::CanvasImage(canvas);
  if (palette != nullptr) {
    SelectPalette(canvas, initialPalette, FALSE);
    DeleteObject(palette);
  }
  softgdi::DeleteCanvasDC(canvas);
  return result;
}

}  // namespace testing_steps

#endif

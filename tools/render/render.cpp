/*
 * Starts a simulated machine with one monitor and draws the pattern on it, either through the
 * program's window, whose picture is then taken, or straight into a canvas DC that lives as long
 * as its object. Both ways describe the canvas only once the machine has started, and both end by
 * starting a new process on it. They share that machine, so one must finish before the next
 * begins.
 */
#include "tools/render/render.h"

#include "pattern/colors.h"
#include "pattern/pattern.h"
#include "tools/render/embedded_resources.h"
#include "window/pattern_window.h"

namespace {

// The simulated machine for one monitor of the given size and depth, with
// the program's resources as built in.
desktop::MachineConfig MonitorMachine(int width, int height, int bitsPerPixel) {
  desktop::MachineConfig config;
  config.monitors = {{0, 0, width, height}};
  config.bitsPerPixel = bitsPerPixel;
  config.resourceScript = kEmbeddedResourceScript;
  config.resourceFiles = EmbeddedResourceFiles();
  return config;
}

}  // namespace

Rendering RenderMonitor(int width, int height, int bitsPerPixel) {
  desktop::MachineConfig config = MonitorMachine(width, height, bitsPerPixel);
  config.markApproximatePixels = true;
  desktop::StartMachine(config);

  Rendering result;
  const HINSTANCE instance = softgdi::ModuleInstance();
  result.canvas = DescribeCanvas(width, height, bitsPerPixel, instance);
  {
    // Window and class live in this block so that both are destroyed, the window first, before the
    // new process starts below.
    const PatternWindowClass windowClass(instance);
    windowClass.Register();
    PatternWindow window(windowClass, config.monitors[0]);
    // When creation fails, painted stays false and the image empty, but the canvas description is
    // still returned.
    if (window.Create()) {
      window.Show();
      result.painted = window.HasCanvas();
      result.image = desktop::WindowImage(window.Handle());
    }
  }
  desktop::StartNewProcess();
  return result;
}

MonitorCanvas::MonitorCanvas(int width, int height, int bitsPerPixel, bool markApproximatePixels,
                             COLORREF* storage)
    : description_(), dc_(nullptr), palette_({nullptr, nullptr}) {
  desktop::MachineConfig config = MonitorMachine(width, height, bitsPerPixel);
  config.markApproximatePixels = markApproximatePixels;
  desktop::StartMachine(config);
  description_ = DescribeCanvas(width, height, bitsPerPixel, softgdi::ModuleInstance());
  dc_ = softgdi::CreateCanvasDC(width, height, storage);
  palette_ = DrawPatternOnCanvas(nullptr, dc_, description_);
}

MonitorCanvas::~MonitorCanvas() {
  // The palette is released while its DC still exists, and the machine's process is replaced last.
  ReleaseCanvasPalette(dc_, &palette_);
  softgdi::DeleteCanvasDC(dc_);
  desktop::StartNewProcess();
}

std::string LayoutJson(const Canvas& canvas) {
  // Writes integers only, which is why landscape goes out as 1 or 0.
  auto field = [](const char* name, int value) {
    return std::string("\"") + name + "\": " + std::to_string(value);
  };
  const GridLayout& grid = canvas.grid;
  return "{" + field("columns", grid.columns) + ", " + field("rows", grid.rows) + ", " +
         field("cellWidth", grid.cellWidth) + ", " + field("cellHeight", grid.cellHeight) + ", " +
         field("marginLeft", grid.marginLeft) + ", " + field("marginRight", grid.marginRight) + ", " +
         field("marginTop", grid.marginTop) + ", " + field("marginBottom", grid.marginBottom) + ", " +
         field("landscape", canvas.landscape ? 1 : 0) + "}";
}

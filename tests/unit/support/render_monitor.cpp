/*
 * Paints the program's window once on a newly started simulated machine and copies out what the
 * monitor shows. The canvas description is filled in whether or not the window comes up.
 */
#include "render_monitor.h"

#include "core/embedded_resources.h"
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
    const PatternWindowClass windowClass(instance);
    windowClass.Register();
    PatternWindow window(windowClass, config.monitors[0]);
    // When creation fails, the result keeps its defaults: painted stays false and the image is
    // empty.
    if (window.Create()) {
      window.Show();
      result.painted = window.HasCanvas();
      result.image = desktop::WindowImage(window.Handle());
    }
  }
  // The block above has ended, so the window and its class are destroyed before the process is
  // replaced.
  desktop::StartNewProcess();
  return result;
}

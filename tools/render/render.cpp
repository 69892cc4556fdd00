#include "tools/render/render.h"

#include "window/pattern_window.h"

Rendering RenderMonitor(int width, int height, int bitsPerPixel) {
  hostwin32::MachineConfig config;
  config.monitors = {{0, 0, width, height}};
  config.bitsPerPixel = bitsPerPixel;
  config.markApproximatePixels = true;
  hostwin32::StartMachine(config);

  Rendering result;
  PatternWindow window;
  window.Reset();
  if (window.Create(hostwin32::ModuleInstance(), config.monitors[0]) == nullptr) {
    return result;
  }
  ShowWindow(window.hwnd, SW_SHOWMAXIMIZED);
  UpdateWindow(window.hwnd);
  result.painted = window.memDC != nullptr;
  result.image = hostwin32::WindowImage(window.hwnd);
  result.layout = {window.columns,    window.rows,        window.cellWidth, window.cellHeight,
                   window.marginLeft, window.marginRight, window.marginTop, window.marginBottom};
  result.landscape = window.landscape;
  window.Destroy();
  hostwin32::StartNewProcess();
  return result;
}

std::string LayoutJson(const GridLayout& layout, int landscape) {
  auto field = [](const char* name, int value) {
    return std::string("\"") + name + "\": " + std::to_string(value);
  };
  return "{" + field("columns", layout.columns) + ", " + field("rows", layout.rows) + ", " +
         field("cellWidth", layout.cellWidth) + ", " + field("cellHeight", layout.cellHeight) + ", " +
         field("marginLeft", layout.marginLeft) + ", " + field("marginRight", layout.marginRight) + ", " +
         field("marginTop", layout.marginTop) + ", " + field("marginBottom", layout.marginBottom) + ", " +
         field("landscape", landscape) + "}";
}

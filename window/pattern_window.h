// One monitor's test pattern: a topmost borderless window, the off-screen
// canvas the pattern is drawn into once, and the grid layout it is placed by.
#ifndef PELCOR_PATTERN_WINDOW_H
#define PELCOR_PATTERN_WINDOW_H

#include <windows.h>

class PatternWindow {
 public:
  PatternWindow* Reset();
  HWND Create(HINSTANCE instanceHandle, RECT monitor);
  void Destroy();
  void ReleaseCanvas();
  int RunMessageLoop();

  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Canvas and palette (canvas.cpp, ramp_palette.cpp).
  void Paint(HDC paintDC);
  HPALETTE CreateRampPalette();

  // Layout and drawing steps (pattern/).
  void ComputeLayout();
  void DrawFrame(HDC hdc);
  void DrawGrid(HDC hdc);
  void DrawCirclesAndLogos(HDC hdc);
  void DrawLineField(HDC hdc);
  void DrawRamps(HDC hdc);
  void DrawColorBars(HDC hdc);
  void DrawStepWedge(HDC hdc, const COLORREF* colors, int left, int top, int right, int bottom);

  char title[100];
  char className[100];
  HWND hwnd;
  HDC memDC;
  HBITMAP canvasBitmap;
  HGDIOBJ oldBitmap;
  HINSTANCE instance;
  HPALETTE palette;
  HPALETTE oldPalette;
  int width;
  int height;
  int bitsPerPixel;
  int columns;
  int rows;
  int cellWidth;
  int cellHeight;
  int marginLeft;
  int marginRight;
  int marginTop;
  int marginBottom;
  int landscape;

 private:
  void RegisterPatternClass(HINSTANCE instanceHandle);
  void BuildCanvas(HDC paintDC);
  void DrawPattern(HDC hdc);
  void DrawBlankCanvas(HDC hdc);
  void SelectRampPalette(HDC paintDC);
  void CopyCanvas(HDC paintDC);
};

#endif

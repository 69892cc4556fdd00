// The test pattern: the drawing steps and the one order they run in.
//
// Each step draws one element of the pattern into a canvas DC, over what
// the steps before it drew, and leaves the DC's selection as it found it.
// A new element is a new step: its own file here, declared below and put
// in its place in kDrawingSteps (pattern.cpp). The Windows program's window
// runs the list, and so does the drawing core (core/), which every other
// program draws through: pelcor-render, the Linux program on X11 and on
// Wayland, the web page and the benchmarks.
#ifndef PELCOR_PATTERN_PATTERN_H
#define PELCOR_PATTERN_PATTERN_H

#include <windows.h>

#include "pattern/canvas.h"

// The black background and the white frame (frame_and_grid.cpp).
void DrawFrame(HDC hdc, const Canvas& canvas);
// One-pixel grid lines over the whole canvas (frame_and_grid.cpp).
void DrawGrid(HDC hdc, const Canvas& canvas);
// Corner circles, the centre circle and the silver logo discs
// (circles_and_logos.cpp).
void DrawCirclesAndLogos(HDC hdc, const Canvas& canvas);
// The band of alternating one-pixel lines (line_field.cpp).
void DrawLineField(HDC hdc, const Canvas& canvas);
// The grey steps and the red, green, blue and grey ramps (ramps.cpp).
void DrawRamps(HDC hdc, const Canvas& canvas);
// The colour bars and the four step wedges (color_bars.cpp).
void DrawColorBars(HDC hdc, const Canvas& canvas);

typedef void (*DrawingStep)(HDC hdc, const Canvas& canvas);
struct NamedStep {
  const char* name;
  DrawingStep draw;
};
// Every step of the pattern, in drawing order.
extern const NamedStep kDrawingSteps[];
extern const int kDrawingStepCount;

// Runs every step, or paints a canvas too small for a grid black.
void DrawPattern(HDC hdc, const Canvas& canvas);

// The ramp palette a canvas keeps selected while it is shown, and the
// palette it held before; both null on a display without a palette, or when
// none could be made (the ramps then take the nearest static colours).
struct CanvasPalette {
  HPALETTE ramps;
  HPALETTE initial;
};

// Everything a canvas needs before the pattern, then the pattern: on a
// palette display the ramp palette is realised first in `screen`, when there
// is one, so that the canvas's palette indices are the ones the screen
// shows, then in `canvasDC`. Every canvas is drawn this way.
CanvasPalette DrawPatternOnCanvas(HDC screen, HDC canvasDC, const Canvas& canvas);
// Selects and realises the ramp palette in `screen`, when there is one, then
// in the canvas, as every paint on a palette display does again; returns
// the palette the canvas held before.
HPALETTE RealizeCanvasPalette(HDC screen, HDC canvasDC, HPALETTE ramps);
// Puts the canvas's first palette back and deletes the ramp palette.
void ReleaseCanvasPalette(HDC canvasDC, CanvasPalette* palette);

#endif

// Properties of the pattern's geometry for every canvas size from 10 x 10 to
// 4096 x 4096, both orientations.
#include <gtest/gtest.h>

#include "pattern/canvas.h"
#include "pattern/geometry.h"

namespace {

struct Extent {
  int from;
  int to;  // exclusive
};

bool Overlap(Extent a, Extent b) {
  return a.from < b.to && b.from < a.to;
}

// An empty box (on grids of one-pixel cells the first grey step's one-pixel
// inset can leave it so) paints nothing and so lies anywhere.
bool Inside(const RECT& box, int width, int height) {
  if (box.right <= box.left || box.bottom <= box.top) return true;
  return box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height;
}

// Checks one size; returns nullptr when every property holds.
const char* Check(int width, int height) {
  const Canvas w = DescribeCanvas(width, height, 32, nullptr);

  // The line field is at least one cell deep, and inside the canvas.
  const RECT field = LineFieldBox(w);
  if (!Inside(field, width, height)) return "the line field leaves the canvas";
  const int depth = w.landscape ? field.bottom - 1 - field.top : field.right - 1 - field.left;
  if (depth < (w.landscape ? w.grid.cellHeight : w.grid.cellWidth))
    return "the line field is less than a cell deep";

  // The grey steps and the ramps never overlap: the steps of a band follow
  // each other along, and the bands and ramp lanes are apart across.
  const bool landscape = w.landscape;
  auto across = [&](const RECT& r) { return landscape ? Extent{r.top, r.bottom} : Extent{r.left, r.right}; };
  auto along = [&](const RECT& r) { return landscape ? Extent{r.left, r.right} : Extent{r.top, r.bottom}; };
  Extent bands[2];
  Extent bandsAlong[2];
  for (int band = 0; band < 2; ++band) {
    int previousEnd = -1;
    for (int i = 0; i < 8; ++i) {
      const RECT step = GreyStepBox(w, band == 0, i);
      if (!Inside(step, width, height)) return "a grey step leaves the canvas";
      if (along(step).to <= along(step).from) continue;
      if (along(step).from < previousEnd) return "grey steps overlap";
      previousEnd = along(step).to;
    }
    bands[band] = across(GreyStepBox(w, band == 0, 0));
    bandsAlong[band] = {along(GreyStepBox(w, band == 0, 0)).from - 1, previousEnd};
  }
  const RampArea ramps = Ramps(w);
  const Extent rampsAlong = {ramps.base, ramps.base + ramps.span};
  // Each area: its extent across, then along.
  Extent areas[6][2] = {{bands[0], bandsAlong[0]}, {bands[1], bandsAlong[1]}};
  int areaCount = 2;
  for (int lane = 0; lane < 4; ++lane) {
    const Extent laneAcross = {ramps.laneFrom[lane], ramps.laneTo[lane]};
    if (laneAcross.to <= laneAcross.from) continue;  // half of a one-pixel cell
    areas[areaCount][0] = laneAcross;
    areas[areaCount][1] = rampsAlong;
    ++areaCount;
    if (!Inside(AlongAcross(w, rampsAlong.from, rampsAlong.to, laneAcross.from, laneAcross.to), width,
                height)) {
      return "a ramp leaves the canvas";
    }
  }
  for (int a = 0; a < areaCount; ++a) {
    for (int b = a + 1; b < areaCount; ++b) {
      if (Overlap(areas[a][0], areas[b][0]) && Overlap(areas[a][1], areas[b][1])) {
        return "ramp rectangles overlap";
      }
    }
  }
  if (RampStepEdge(ramps, 256, 256) != rampsAlong.to || RampStepEdge(ramps, 32, 32) != rampsAlong.to) {
    return "the ramp steps do not end on the ramps' far edge";
  }

  for (int bar = 0; bar < 8; ++bar) {
    if (!Inside(ColorBarBox(w, bar), width, height)) return "a colour bar leaves the canvas";
  }
  // Wedge outlines are inclusive; only the far outline may lie one pixel
  // past the canvas, where the grid has no margin.
  WedgeOutline wedges[4];
  StepWedgeOutlines(w, wedges);
  for (const WedgeOutline& wedge : wedges) {
    if (wedge.left < 0 || wedge.top < 0 || wedge.right > width || wedge.bottom > height) {
      return "a step wedge leaves the canvas";
    }
  }
  return nullptr;
}

TEST(ElementGeometry, EverySizeUpTo4096) {
  int failures = 0;
  for (int width = 10; width <= 4096 && failures < 10; ++width) {
    for (int height = 10; height <= 4096 && failures < 10; ++height) {
      const char* problem = Check(width, height);
      if (problem != nullptr) {
        ++failures;
        ADD_FAILURE() << width << "x" << height << ": " << problem;
      }
    }
  }
}

}  // namespace

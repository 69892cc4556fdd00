// Where the pattern's grid lies on a monitor of a given size, as a front
// end sees it: the numbers pelcor-render prints with --layout, and nothing
// of how the pattern works them out.
#ifndef PELCOR_CORE_PATTERN_LAYOUT_H
#define PELCOR_CORE_PATTERN_LAYOUT_H

namespace pelcor {

// Column line j lies at x = marginLeft + j * cellWidth, row line j at
// y = marginTop + j * cellHeight. A monitor too small for a grid gets all
// zeros.
struct PatternLayout {
  int columns = 0;
  int rows = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  int marginLeft = 0;
  int marginRight = 0;
  int marginTop = 0;
  int marginBottom = 0;
  // Laid out for landscape, or turned a quarter turn for portrait.
  bool landscape = true;
};

// Needs no GDI, so it may be called at any time.
PatternLayout LayoutOfPattern(int width, int height);

}  // namespace pelcor

#endif

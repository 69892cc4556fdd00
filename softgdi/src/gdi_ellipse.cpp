// Ellipse: the shape inscribed in a box, outlined with the selected pen and
// filled with the selected brush.
//
// Pixel centres sit at integer coordinates. The ellipse of the box
// [left, right) x [top, bottom) is centred on the middle of its pixels,
// ((left + right - 1) / 2, (top + bottom - 1) / 2), with radii
// ((width - 1) / 2, (height - 1) / 2): it runs through the centres of the box's
// first and last pixel columns and rows. Those halves go away in doubled
// coordinates, where a pixel's offset from the centre is X = 2x - (left +
// right - 1) and Y likewise, and the ellipse is
//   F(X, Y) = B^2 X^2 + A^2 Y^2 - A^2 B^2 = 0,  A = width - 1, B = height - 1.
//
// A one-pixel outline is the chain of pixels that follows the curve most
// closely. It is traced in one quarter, from the end of the horizontal axis
// up to the vertical axis: each step goes up, diagonally up and in, or in,
// whichever pixel leaves the smallest |F| (a tie goes to the diagonal, then
// up). The chain is 8-connected, and the other quarters are its mirror
// images. The trace ends as soon as it reaches the vertical axis, or for an
// even width, the column beside it once the next pixel up would lie outside
// the curve. So a narrow, tall ellipse (from 3x8, 4x7, 8x40 or 11x200 on)
// stops a few pixels short of its box's top and bottom, where its tip is
// narrower than a pixel; Wine draws them the same way. The fill is what lies
// between the outline's left and right runs on each row; without a pen the
// fill covers the outline's pixels as well.
//
// A wider pen is centred on the curve: it covers the pixels whose centres lie
// between the ellipse grown and the ellipse shrunk by half the pen's width
// (plus 0.2 px, which changes nothing on the axes but gives the diagonals the
// weight a real GDI gives them). Like Rectangle's, a pen of even width sits
// half a pixel up and to the left, so that it covers PenBefore pixels before
// the outline pixel line and PenAfter after it. The brush fills the hole.
//
// These rules were measured against Wine 8 with tools/ellipse-probe.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "raster.h"

using namespace softgdi;

namespace {

using Wide = __int128;

// Boxes beyond this size are not drawn: a real GDI refuses coordinates past
// 27 bits, and the arithmetic below stays exact well within it.
const std::int64_t kLargestSide = std::int64_t{1} << 27;

// How much heavier than a perfectly round pen a wide pen is drawn.
const double kPenWeight = 0.2;

// The columns [x0, x1] of row y, clipped to the surface.
void PaintRun(Surface& surface, std::int64_t y, std::int64_t x0, std::int64_t x1, COLORREF color) {
  if (y < 0 || y >= surface.height || x1 < x0) return;
  const std::int64_t left = std::max<std::int64_t>(x0, 0);
  const std::int64_t right = std::min<std::int64_t>(x1, surface.width - 1);
  if (left > right) return;
  surface.StorePendingColumns();
  std::fill(&surface.At(static_cast<int>(left), static_cast<int>(y)),
            &surface.At(static_cast<int>(right), static_cast<int>(y)) + 1, surface.Stored(color));
  surface.MarkApproximate(static_cast<int>(left), static_cast<int>(y), static_cast<int>(right) + 1,
                          static_cast<int>(y) + 1, false);
}

// A box in doubled coordinates: twice its centre, and A = width - 1 and
// B = height - 1, twice its radii.
struct DoubledBox {
  std::int64_t centreX2;
  std::int64_t centreY2;
  std::int64_t a;
  std::int64_t b;
};

// One row pair of the one-pixel ellipse: the outline's right run covers the
// doubled offsets [innerX, outerX] at doubled height +-y.
void PaintThinRow(Surface& surface, const DoubledBox& box, const DrawingTools& tools, std::int64_t y,
                  std::int64_t innerX, std::int64_t outerX) {
  const std::int64_t rows[2] = {(box.centreY2 - y) / 2, (box.centreY2 + y) / 2};
  const int rowCount = y == 0 ? 1 : 2;
  for (int i = 0; i < rowCount; ++i) {
    const std::int64_t row = rows[i];
    const std::int64_t leftOuter = (box.centreX2 - outerX) / 2;
    const std::int64_t leftInner = (box.centreX2 - innerX) / 2;
    const std::int64_t rightInner = (box.centreX2 + innerX) / 2;
    const std::int64_t rightOuter = (box.centreX2 + outerX) / 2;
    if (!tools.outline) {
      if (tools.fill) PaintRun(surface, row, leftOuter, rightOuter, tools.fillColor);
      continue;
    }
    if (tools.fill) PaintRun(surface, row, leftInner + 1, rightInner - 1, tools.fillColor);
    PaintRun(surface, row, leftOuter, leftInner, tools.penColor);
    PaintRun(surface, row, rightInner, rightOuter, tools.penColor);
  }
}

// The one-pixel ellipse, traced in the lower right quarter (Y grows from the
// horizontal axis) and painted a row at a time as the trace leaves it.
void DrawThinEllipse(Surface& surface, const DoubledBox& box, const DrawingTools& tools) {
  const std::int64_t a = box.a;
  const std::int64_t b = box.b;
  if (a <= 1) {
    // One or two columns: the trace has no room to turn, and the whole box
    // is outline. A box of a single pixel draws nothing, as under Wine.
    if (a == 0 && b == 0) return;
    for (std::int64_t y = b % 2; y <= b; y += 2) PaintThinRow(surface, box, tools, y, a, a);
    return;
  }
  const Wide a2 = Wide{a} * a;
  const Wide b2 = Wide{b} * b;
  const Wide a2b2 = a2 * b2;
  auto curve = [&](std::int64_t x, std::int64_t y) { return b2 * x * x + a2 * y * y - a2b2; };
  auto misfit = [&](std::int64_t x, std::int64_t y) {
    const Wide f = curve(x, y);
    return f < 0 ? -f : f;
  };
  std::int64_t x = a;
  std::int64_t y = b % 2;
  std::int64_t runOuter = x;
  while (x > a % 2) {
    // Candidates in order of preference on a tie: diagonal, up, in.
    std::int64_t nextX = x - 2;
    std::int64_t nextY = y;
    Wide best = misfit(nextX, nextY);
    if (y + 2 <= b) {
      const Wide up = misfit(x, y + 2);
      if (up <= best) {
        best = up;
        nextX = x;
        nextY = y + 2;
      }
      const Wide diagonal = misfit(x - 2, y + 2);
      if (diagonal <= best) {
        nextX = x - 2;
        nextY = y + 2;
      }
    }
    if (nextY != y) {
      PaintThinRow(surface, box, tools, y, x, runOuter);
      runOuter = nextX;
    }
    x = nextX;
    y = nextY;
  }
  // An even width ends the trace beside the axis rather than on it; from
  // there it keeps climbing for as long as it stays on or inside the curve.
  while (x == 1 && y + 2 <= b && curve(x, y + 2) <= 0) {
    PaintThinRow(surface, box, tools, y, x, runOuter);
    runOuter = x;
    y += 2;
  }
  PaintThinRow(surface, box, tools, y, x, runOuter);
}

// The largest offset of the centre's parity that is at most `limit`, or
// below it when `strictly`.
std::int64_t LargestOffset(double limit, std::int64_t parity, bool strictly) {
  std::int64_t offset = strictly ? static_cast<std::int64_t>(std::ceil(limit)) - 1
                                 : static_cast<std::int64_t>(std::floor(limit));
  if (((offset - parity) & 1) != 0) offset -= 1;
  return offset;
}

// How far the pixel centre (x, y) lies from the ellipse's curve, in doubled
// units, outside positive: the first-order distance |F| / |grad F|, which is
// exact for circles and close to the curve for any ellipse.
double DoubledDistanceFromCurve(const DoubledBox& box, std::int64_t x, std::int64_t y) {
  const double a = static_cast<double>(box.a);
  const double b = static_cast<double>(box.b);
  const double dx = static_cast<double>(2 * x - box.centreX2) / a;
  const double dy = static_cast<double>(2 * y - box.centreY2) / b;
  const double reach = std::sqrt(dx * dx + dy * dy);
  if (reach == 0) return -std::min(a, b);
  const double slope = std::sqrt((dx / a) * (dx / a) + (dy / b) * (dy / b)) / reach;
  return (reach - 1) / slope;
}

// One row's run of a wide pen's band.
struct BandRun {
  std::int64_t row, left, right;
};

// Where exactly a wide pen's band ends is the platform's choice: around each
// edge of the band, pixels are marked approximate once the ellipse is done.
// Measured against Wine 8 (1920x1080 to 3840x2160, circles and ellipses),
// every pixel the two disagree on lies from 0.2 px inside the band's edge to
// 0.5 px outside it; the mark reaches from 0.5 px inside to 0.75 px outside,
// and the band's core is left to be compared. `grow` is the band's half
// width, doubled.
void MarkBandEdges(Surface& surface, const DoubledBox& box, const std::vector<BandRun>& band, double grow) {
  const double edgeFrom = grow - 1.0;  // doubled units
  const double edgeTo = grow + 1.5;
  for (const BandRun& run : band) {
    for (std::int64_t y = run.row - 1; y <= run.row + 1; ++y) {
      for (std::int64_t x = run.left - 1; x <= run.right + 1; ++x) {
        const double distance = std::fabs(DoubledDistanceFromCurve(box, x, y));
        if (distance >= edgeFrom && distance <= edgeTo) {
          surface.MarkApproximate(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + 1),
                                  static_cast<int>(y + 1), true);
        }
      }
    }
  }
}

// A wide pen: the band between two ellipses about the pen's own centre.
void DrawWideEllipse(Surface& surface, const DoubledBox& box, const DrawingTools& tools) {
  const double grow = tools.penWidth + 2 * kPenWeight;  // doubled
  const double outerA = static_cast<double>(box.a) + grow;
  const double outerB = static_cast<double>(box.b) + grow;
  const double innerA = static_cast<double>(box.a) - grow;
  const double innerB = static_cast<double>(box.b) - grow;
  const bool hasHole = innerA > 0 && innerB > 0;
  const std::int64_t firstRow = std::max<std::int64_t>(
      static_cast<std::int64_t>(std::ceil((static_cast<double>(box.centreY2) - outerB) / 2)), 0);
  const std::int64_t lastRow = std::min<std::int64_t>(
      static_cast<std::int64_t>(std::floor((static_cast<double>(box.centreY2) + outerB) / 2)),
      surface.height - 1);
  const std::int64_t parity = box.centreX2 & 1;
  std::vector<BandRun> band;
  auto paintBand = [&](std::int64_t row, std::int64_t left, std::int64_t right) {
    PaintRun(surface, row, left, right, tools.penColor);
    if (right >= left) band.push_back({row, left, right});
  };
  for (std::int64_t row = firstRow; row <= lastRow; ++row) {
    const double y = static_cast<double>(std::llabs(2 * row - box.centreY2));
    if (y > outerB) continue;
    const double outerReach = outerA * std::sqrt(1 - (y / outerB) * (y / outerB));
    const std::int64_t outer = LargestOffset(outerReach, parity, false);
    if (outer < 0) continue;
    std::int64_t hole = -1;
    if (hasHole && y < innerB) {
      hole = LargestOffset(innerA * std::sqrt(1 - (y / innerB) * (y / innerB)), parity, true);
    }
    const std::int64_t left = (box.centreX2 - outer) / 2;
    const std::int64_t right = (box.centreX2 + outer) / 2;
    if (hole < 0) {
      paintBand(row, left, right);
      continue;
    }
    const std::int64_t holeLeft = (box.centreX2 - hole) / 2;
    const std::int64_t holeRight = (box.centreX2 + hole) / 2;
    if (tools.fill) PaintRun(surface, row, holeLeft, holeRight, tools.fillColor);
    paintBand(row, left, holeLeft - 1);
    paintBand(row, holeRight + 1, right);
  }
  if (!surface.approximate.empty()) MarkBandEdges(surface, box, band, grow);
}

}  // namespace

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  Allowed(GdiCall::Ellipse, {left, top, right, bottom});
  DrawingTools tools = ToolsOf(LookUpDC(hdc));
  if (tools.surface == nullptr) {
    return FALSE;
  }
  Normalise(left, top, right, bottom);
  const std::int64_t width = std::int64_t{right} - left;
  const std::int64_t height = std::int64_t{bottom} - top;
  if (width < 1 || height < 1) {
    return TRUE;
  }
  if (width > kLargestSide || height > kLargestSide) {
    return FALSE;
  }
  if (!tools.outline && !tools.fill) {
    return TRUE;
  }
  const std::int64_t doubledCentreX = static_cast<std::int64_t>(left) + right - 1;
  const std::int64_t doubledCentreY = static_cast<std::int64_t>(top) + bottom - 1;
  if (tools.outline && tools.penWidth > 1) {
    // The band's centre: half a pixel up and left of the box's for an even pen.
    const std::int64_t shift = PenBefore(tools.penWidth) - PenAfter(tools.penWidth);
    const DoubledBox box = {doubledCentreX - shift, doubledCentreY - shift, width - 1, height - 1};
    DrawWideEllipse(*tools.surface, box, tools);
    return TRUE;
  }
  const DoubledBox box = {doubledCentreX, doubledCentreY, width - 1, height - 1};
  DrawThinEllipse(*tools.surface, box, tools);
  return TRUE;
}

// The host GDI's Ellipse: where its outline and fill go, for the pens and
// boxes the program draws with and for small and odd boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/simulation.h"

namespace {

const COLORREF kBackground = RGB(0, 0, 96);
const COLORREF kStripe = RGB(0, 96, 0);
const COLORREF kPenColor = RGB(255, 255, 255);
const COLORREF kFillColor = RGB(0, 0, 0);
const int kMargin = 8;  // around the box, more than half the widest pen

enum class Brush { Hollow, Solid };
enum class Ground { Plain, Striped };

struct Picture {
  desktop::Image image;
  int left = 0;  // the box, in canvas coordinates
  int top = 0;
  int right = 0;
  int bottom = 0;
  COLORREF At(int x, int y) const { return image.At(x, y); }
  bool IsPen(int x, int y) const {
    return x >= 0 && y >= 0 && x < image.width && y < image.height && image.At(x, y) == kPenColor;
  }
};

COLORREF GroundAt(Ground ground, int x) {
  return ground == Ground::Striped && x % 2 == 1 ? kStripe : kBackground;
}

// Draws one ellipse in a box of the given size, kMargin pixels in from the
// canvas's top left corner, over a plain or striped background.
Picture Draw(int width, int height, int penWidth, Brush brush, Ground ground = Ground::Plain) {
  const int canvasWidth = width + 2 * kMargin;
  const int canvasHeight = height + 2 * kMargin;
  HDC hdc = softgdi::CreateCanvasDC(canvasWidth, canvasHeight);
  for (int x = 0; x < canvasWidth; ++x) {
    const RECT column = {x, 0, x + 1, canvasHeight};
    HBRUSH paint = CreateSolidBrush(GroundAt(ground, x));
    FillRect(hdc, &column, paint);
    DeleteObject(paint);
  }
  HPEN pen = CreatePen(PS_SOLID, penWidth, kPenColor);
  HBRUSH fill;
  if (brush == Brush::Solid) {
    fill = CreateSolidBrush(kFillColor);
  } else {
    LOGBRUSH hollow = {BS_NULL, 0, 0};
    fill = CreateBrushIndirect(&hollow);
  }
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  HGDIOBJ oldBrush = SelectObject(hdc, fill);
  Picture picture;
  picture.left = kMargin;
  picture.top = kMargin;
  picture.right = kMargin + width;
  picture.bottom = kMargin + height;
  EXPECT_TRUE(Ellipse(hdc, picture.left, picture.top, picture.right, picture.bottom));
  SelectObject(hdc, oldPen);
  SelectObject(hdc, oldBrush);
  DeleteObject(pen);
  DeleteObject(fill);
  picture.image = desktop::CanvasImage(hdc);
  softgdi::DeleteCanvasDC(hdc);
  return picture;
}

// The pixels a 4-connected flood from the canvas's edge reaches without
// crossing the pen: everything outside the outline.
std::vector<bool> Outside(const Picture& picture) {
  const int width = picture.image.width;
  const int height = picture.image.height;
  std::vector<bool> reached(static_cast<std::size_t>(width) * height, false);
  std::vector<std::pair<int, int>> todo;
  auto visit = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height || picture.IsPen(x, y)) return;
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    if (reached[i]) return;
    reached[i] = true;
    todo.emplace_back(x, y);
  };
  for (int x = 0; x < width; ++x) {
    visit(x, 0);
    visit(x, height - 1);
  }
  for (int y = 0; y < height; ++y) {
    visit(0, y);
    visit(width - 1, y);
  }
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    visit(x + 1, y);
    visit(x - 1, y);
    visit(x, y + 1);
    visit(x, y - 1);
  }
  return reached;
}

// The number of 8-connected groups the pen's pixels form.
int PenComponents(const Picture& picture) {
  const int width = picture.image.width;
  const int height = picture.image.height;
  std::vector<bool> seen(static_cast<std::size_t>(width) * height, false);
  int components = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!picture.IsPen(x, y) || seen[static_cast<std::size_t>(y) * width + x]) continue;
      ++components;
      std::vector<std::pair<int, int>> todo = {{x, y}};
      seen[static_cast<std::size_t>(y) * width + x] = true;
      while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx;
            const int ny = py + dy;
            if (!picture.IsPen(nx, ny) || seen[static_cast<std::size_t>(ny) * width + nx]) continue;
            seen[static_cast<std::size_t>(ny) * width + nx] = true;
            todo.emplace_back(nx, ny);
          }
        }
      }
    }
  }
  return components;
}

struct Shape {
  int width;
  int height;
  int pen;
};

std::string Name(const Shape& shape) {
  return std::to_string(shape.width) + "x" + std::to_string(shape.height) + "_pen" +
         std::to_string(shape.pen);
}

// Odd, even, non-square and tiny boxes, the tall narrow kind whose curve
// stops short of the box's top, and the program's circles and discs.
const int kSizes[][2] = {{2, 2},   {3, 3},     {4, 4},     {5, 5},     {8, 6},     {3, 5},    {10, 7},
                         {11, 11}, {16, 3},    {3, 16},    {4, 40},    {7, 80},    {21, 20},  {77, 77},
                         {89, 87}, {104, 104}, {135, 129}, {180, 172}, {192, 192}, {256, 256}};

std::vector<Shape> AllShapes() {
  std::vector<Shape> shapes;
  for (int pen : {1, 5}) {
    for (const auto& size : kSizes) shapes.push_back({size[0], size[1], pen});
  }
  return shapes;
}

class EllipseShape : public testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    desktop::MachineConfig config;
    config.bitsPerPixel = 32;
    desktop::StartMachine(config);
  }
};

// A one-pixel ellipse keeps within its box, right and bottom edges left out;
// a wider pen reaches out by PenBefore on the left and top and PenAfter on
// the right and bottom, as Rectangle's does. Either way it touches the
// extended box's left and right sides.
TEST_P(EllipseShape, StaysInsideItsBoxAndReachesItsSides) {
  const Shape shape = GetParam();
  const int before = shape.pen / 2;
  const int after = shape.pen - 1 - shape.pen / 2;
  for (Brush brush : {Brush::Hollow, Brush::Solid}) {
    SCOPED_TRACE(brush == Brush::Solid ? "solid brush" : "hollow brush");
    const Picture p = Draw(shape.width, shape.height, shape.pen, brush);
    int minX = 1 << 20;
    int maxX = -1;
    for (int y = 0; y < p.image.height; ++y) {
      for (int x = 0; x < p.image.width; ++x) {
        if (p.At(x, y) == kBackground) continue;
        EXPECT_TRUE(x >= p.left - before && x < p.right + after && y >= p.top - before &&
                    y < p.bottom + after)
            << "drawn at " << x << "," << y;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
    }
    EXPECT_EQ(minX, p.left - before);
    EXPECT_EQ(maxX, p.right - 1 + after);
  }
}

TEST_P(EllipseShape, IsMirrorSymmetric) {
  const Shape shape = GetParam();
  for (Brush brush : {Brush::Hollow, Brush::Solid}) {
    SCOPED_TRACE(brush == Brush::Solid ? "solid brush" : "hollow brush");
    const Picture p = Draw(shape.width, shape.height, shape.pen, brush);
    // The canvas has the same margin on every side, so its mirror is the box's.
    const int w = p.image.width;
    const int h = p.image.height;
    int asymmetric = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (p.At(x, y) != p.At(w - 1 - x, y) || p.At(x, y) != p.At(x, h - 1 - y)) ++asymmetric;
      }
    }
    EXPECT_EQ(asymmetric, 0);
  }
}

// The outline is one 8-connected piece with no loose ends, and nothing can
// leak through it: a 4-connected flood from outside never gets in.
TEST_P(EllipseShape, OutlineIsClosed) {
  const Shape shape = GetParam();
  const Picture p = Draw(shape.width, shape.height, shape.pen, Brush::Hollow);
  EXPECT_EQ(PenComponents(p), 1);
  // A box three pixels or fewer across ends in a spur at its tips, where the
  // curve is thinner than a pixel; Wine draws those the same.
  if (shape.pen == 1 && std::min(shape.width, shape.height) >= 4) {
    for (int y = 0; y < p.image.height; ++y) {
      for (int x = 0; x < p.image.width; ++x) {
        if (!p.IsPen(x, y)) continue;
        int neighbours = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) neighbours += (dx != 0 || dy != 0) && p.IsPen(x + dx, y + dy);
        }
        EXPECT_GE(neighbours, 2) << "loose end at " << x << "," << y;
      }
    }
  }
  const std::vector<bool> outside = Outside(p);
  // The centre pixel(s): inside whenever the pen leaves a hole there.
  const int centreX = (p.left + p.right - 1) / 2;
  const int centreY = (p.top + p.bottom - 1) / 2;
  if (!p.IsPen(centreX, centreY)) {
    EXPECT_FALSE(outside[static_cast<std::size_t>(centreY) * p.image.width + centreX]) << "the outline leaks";
  }
}

// A solid brush fills exactly what the outline encloses, with no holes; a
// null brush leaves it as it was, and the outline is the same either way.
TEST_P(EllipseShape, BrushFillsTheInsideAndNullBrushLeavesIt) {
  const Shape shape = GetParam();
  const Picture filled = Draw(shape.width, shape.height, shape.pen, Brush::Solid, Ground::Striped);
  const Picture hollow = Draw(shape.width, shape.height, shape.pen, Brush::Hollow, Ground::Striped);
  const std::vector<bool> outside = Outside(filled);
  int wrongFill = 0;
  int wrongHollow = 0;
  int inside = 0;
  for (int y = 0; y < filled.image.height; ++y) {
    for (int x = 0; x < filled.image.width; ++x) {
      const bool pen = filled.IsPen(x, y);
      EXPECT_EQ(pen, hollow.IsPen(x, y)) << "outline differs at " << x << "," << y;
      if (pen) continue;
      const bool enclosed = !outside[static_cast<std::size_t>(y) * filled.image.width + x];
      inside += enclosed;
      const COLORREF ground = GroundAt(Ground::Striped, x);
      wrongFill += filled.At(x, y) != (enclosed ? kFillColor : ground);
      wrongHollow += hollow.At(x, y) != ground;
    }
  }
  EXPECT_EQ(wrongFill, 0);
  EXPECT_EQ(wrongHollow, 0);
  if (shape.width >= 3 && shape.height >= 3 && shape.pen == 1) EXPECT_GT(inside, 0);
}

INSTANTIATE_TEST_SUITE_P(Boxes, EllipseShape, testing::ValuesIn(AllShapes()),
                         [](const testing::TestParamInfo<Shape>& info) { return Name(info.param); });

class EllipsePen : public testing::Test {
 protected:
  void SetUp() override { desktop::StartMachine(desktop::MachineConfig()); }
};

// On the axes a pen of width W covers W / 2 pixels before the one-pixel
// outline and W - 1 - W / 2 after it, inside and outside alike: the band
// is centred on the outline, as Rectangle's is.
TEST_F(EllipsePen, WidePenIsCentredOnTheOutlineAlongTheAxes) {
  const int sizes[][2] = {{40, 40}, {41, 41}, {300, 200}, {201, 330}, {768, 768}};
  for (int pen : {2, 3, 4, 5, 10}) {
    for (const auto& size : sizes) {
      SCOPED_TRACE("pen " + std::to_string(pen) + ", box " + std::to_string(size[0]) + "x" +
                   std::to_string(size[1]));
      const Picture p = Draw(size[0], size[1], pen, Brush::Hollow);
      const int before = pen / 2;
      const int after = pen - 1 - pen / 2;
      auto runs = [&](bool across, int line) {
        // The pen's runs along one row (across) or column, as first-last pairs.
        std::vector<int> ends;
        const int length = across ? p.image.width : p.image.height;
        bool inPen = false;
        for (int i = 0; i <= length; ++i) {
          const bool now = i < length && (across ? p.IsPen(i, line) : p.IsPen(line, i));
          if (now && !inPen) ends.push_back(i);
          if (!now && inPen) ends.push_back(i - 1);
          inPen = now;
        }
        return ends;
      };
      const int middleRow = (p.top + p.bottom - 1) / 2;
      const int middleColumn = (p.left + p.right - 1) / 2;
      const std::vector<int> expectedAcross = {p.left - before, p.left + after, p.right - 1 - before,
                                               p.right - 1 + after};
      const std::vector<int> expectedDown = {p.top - before, p.top + after, p.bottom - 1 - before,
                                             p.bottom - 1 + after};
      EXPECT_EQ(runs(true, middleRow), expectedAcross);
      EXPECT_EQ(runs(false, middleColumn), expectedDown);
    }
  }
}

// Everywhere, not only on the axes, the wide pen covers the one-pixel
// outline and stays within three pixels of it.
TEST_F(EllipsePen, WidePenFollowsTheThinOutline) {
  const int sizes[][2] = {{21, 20}, {77, 77}, {135, 129}, {256, 256}, {300, 200}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    const Picture thin = Draw(size[0], size[1], 1, Brush::Hollow);
    const Picture wide = Draw(size[0], size[1], 5, Brush::Hollow);
    int uncovered = 0;
    int astray = 0;
    for (int y = 0; y < thin.image.height; ++y) {
      for (int x = 0; x < thin.image.width; ++x) {
        if (thin.IsPen(x, y) && !wide.IsPen(x, y)) ++uncovered;
        if (!wide.IsPen(x, y)) continue;
        bool near = false;
        for (int dy = -3; dy <= 3 && !near; ++dy) {
          for (int dx = -3; dx <= 3 && !near; ++dx) near = thin.IsPen(x + dx, y + dy);
        }
        astray += !near;
      }
    }
    EXPECT_EQ(uncovered, 0);
    EXPECT_EQ(astray, 0);
  }
}

// A box that crosses all four edges of the canvas draws what the same box
// draws on a canvas large enough to hold it, cut to the smaller canvas.
TEST_F(EllipsePen, ClippedAtTheCanvasEdges) {
  const int width = 440;
  const int height = 360;
  const int left = -20;  // the box on a 400x300 canvas
  const int top = -30;
  for (int pen : {1, 5}) {
    for (Brush brush : {Brush::Hollow, Brush::Solid}) {
      SCOPED_TRACE("pen " + std::to_string(pen) +
                   (brush == Brush::Solid ? ", solid brush" : ", hollow brush"));
      const Picture whole = Draw(width, height, pen, brush);
      HDC hdc = softgdi::CreateCanvasDC(400, 300);
      const RECT all = {0, 0, 400, 300};
      HBRUSH ground = CreateSolidBrush(kBackground);
      FillRect(hdc, &all, ground);
      DeleteObject(ground);
      HPEN penObject = CreatePen(PS_SOLID, pen, kPenColor);
      LOGBRUSH hollow = {BS_NULL, 0, 0};
      HBRUSH fill = brush == Brush::Solid ? CreateSolidBrush(kFillColor) : CreateBrushIndirect(&hollow);
      HGDIOBJ oldPen = SelectObject(hdc, penObject);
      HGDIOBJ oldBrush = SelectObject(hdc, fill);
      Ellipse(hdc, left, top, left + width, top + height);
      SelectObject(hdc, oldPen);
      SelectObject(hdc, oldBrush);
      DeleteObject(penObject);
      DeleteObject(fill);
      const desktop::Image part = desktop::CanvasImage(hdc);
      softgdi::DeleteCanvasDC(hdc);
      int differing = 0;
      int edgePens = 0;  // pen pixels on the canvas's outermost rows and columns
      for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
          differing += part.At(x, y) != whole.At(x + whole.left - left, y + whole.top - top);
          const bool edge = x == 0 || y == 0 || x == 399 || y == 299;
          edgePens += edge && part.At(x, y) == kPenColor;
        }
      }
      EXPECT_EQ(differing, 0);
      EXPECT_GE(edgePens, 8);  // the curve crosses each edge twice
    }
  }
}

// Small boxes pixel for pixel, '#' for the pen, as Wine 8 draws them
// (measured with tools/ellipse-probe, which compares the host GDI with Wine
// over many more boxes).
TEST_F(EllipsePen, SmallBoxesAsMeasuredUnderWine) {
  struct Exact {
    int width;
    int height;
    int pen;
    std::vector<std::string> rows;  // over the box grown by the pen's reach
  };
  const Exact cases[] = {
      {1, 1, 1, {"."}},  // a one-pixel box draws nothing
      {2, 5, 1, {"##", "##", "##", "##", "##"}},
      {3, 3, 1, {".#.", "#.#", ".#."}},
      {5, 5, 1, {".###.", "#...#", "#...#", "#...#", ".###."}},
      {8, 6, 1, {"..####..", ".#....#.", "#......#", "#......#", ".#....#.", "..####.."}},
      {10,
       7,
       1,
       {"...####...", ".##....##.", "#........#", "#........#", "#........#", ".##....##.", "...####..."}},
      // Tall and narrow: the curve ends short of the box's top and bottom;
      // with an even width it climbs on beside the axis while inside.
      {3,
       16,
       1,
       {"...", "...", ".#.", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#", ".#.",
        "...", "..."}},
      {4,
       13,
       1,
       {"....", ".##.", ".##.", "#..#", "#..#", "#..#", "#..#", "#..#", "#..#", "#..#", ".##.", ".##.",
        "...."}},
      {1, 1, 5, {".###.", "#####", "#####", "#####", ".###."}},
  };
  for (const Exact& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " pen " + std::to_string(c.pen));
    const Picture p = Draw(c.width, c.height, c.pen, Brush::Hollow);
    const int reach = c.pen / 2;
    std::vector<std::string> rows;
    for (int y = p.top - reach; y < p.bottom + reach; ++y) {
      std::string row;
      for (int x = p.left - reach; x < p.right + reach; ++x) row += p.IsPen(x, y) ? '#' : '.';
      rows.push_back(row);
    }
    EXPECT_EQ(rows, c.rows);
  }
}

}  // namespace

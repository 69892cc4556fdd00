#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "pattern_steps.h"
#include "render_monitor.h"
#include "res/resource.h"

namespace {

using testing_steps::LaidOut;
using testing_steps::RunStep;
using testing_steps::StepResult;

const COLORREF kSilver = RGB(192, 192, 192);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

StepResult DrawCircles(int width, int height) {
  const Canvas w = LaidOut(width, height);
  return RunStep(w, DrawCirclesAndLogos, testing_steps::kUntouched);
}

// An ellipse's bounding box, as Ellipse takes it: right and bottom outside.
struct EllipseBox {
  int left;
  int top;
  int right;
  int bottom;
};

// How an element's edge looks across its outline on the box's middle row
// and column: `color` from `reach` pixels outside the box's edge pixel to
// `reach` inside it, something else just outside that, and `inside` just
// inside. Points off the canvas are not looked at.
struct EdgeLook {
  COLORREF color;
  int reach;
  COLORREF inside;
};

// The corner circles: a white outline around a black fill. The centre
// circle: a 5-pixel white pen centred on the box's edge, hollow. The discs:
// silver throughout.
const EdgeLook kCornerCircle = {kWhite, 0, kBlack};
const EdgeLook kCentreCircle = {kWhite, 2, testing_steps::kUntouched};
const EdgeLook kDisc = {kSilver, 0, kSilver};

// The points of the box's four edges that differ from `look`, as text;
// empty when there is none.
std::string EdgeMismatches(const desktop::Image& image, const EllipseBox& box, const EdgeLook& look) {
  const int middleX = (box.left + box.right) / 2;
  const int middleY = (box.top + box.bottom) / 2;
  // Each edge pixel and the way out of the box from it.
  const struct {
    int x;
    int y;
    int dx;
    int dy;
  } edges[] = {{box.left, middleY, -1, 0},
               {box.right - 1, middleY, 1, 0},
               {middleX, box.top, 0, -1},
               {middleX, box.bottom - 1, 0, 1}};
  std::string mismatches;
  const auto check = [&](int x, int y, bool wanted, COLORREF color) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    if ((image.At(x, y) == color) != wanted) {
      mismatches += " (" + std::to_string(x) + "," + std::to_string(y) + ")" + (wanted ? "" : " not");
    }
  };
  for (const auto& e : edges) {
    for (int step = -look.reach; step <= look.reach; ++step)
      check(e.x + step * e.dx, e.y + step * e.dy, true, look.color);
    const int beyond = look.reach + 1;
    check(e.x + beyond * e.dx, e.y + beyond * e.dy, false, look.color);
    check(e.x - beyond * e.dx, e.y - beyond * e.dy, true, look.inside);
  }
  return mismatches;
}

// The pixels of the image that differ from logo `id` placed at (x, y);
// -1 when its bitmap cannot be had.
int LogoMismatches(const desktop::Image& image, int id, int x, int y) {
  HBITMAP bitmap = LoadBitmapA(softgdi::ModuleInstance(), MAKEINTRESOURCEA(id));
  const desktop::Image logo = desktop::BitmapImage(bitmap);
  DeleteObject(bitmap);
  if (logo.width == 0) return -1;
  int mismatches = 0;
  for (int row = 0; row < logo.height; ++row) {
    for (int column = 0; column < logo.width; ++column)
      mismatches += image.At(x + column, y + row) != logo.At(column, row);
  }
  return mismatches;
}

struct CircleCase {
  int width;
  int height;
  // Corner circles, centre circle, centre disc and the four small discs, in
  // drawing order.
  EllipseBox ellipses[10];
  // The large logo, then the four small ones: where each is put.
  POINT logos[5];
};

// Each circle and disc has its edges on its box, and each logo is where its
// table puts it, pixel for pixel.
TEST(CirclesAndLogos, BoxesAndPositions) {
  const CircleCase cases[] = {
      {1024,
       768,
       {{0, 0, 192, 192},
        {0, 576, 192, 768},
        {832, 0, 1024, 192},
        {832, 576, 1024, 768},
        {128, 0, 896, 768},
        {384, 256, 640, 512},
        {42, 42, 150, 150},
        {874, 42, 982, 150},
        {42, 618, 150, 726},
        {874, 618, 982, 726}},
       {{445, 351}, {63, 78}, {895, 78}, {63, 654}, {895, 654}}},
      {1920,
       1080,
       {{0, 0, 180, 180},
        {0, 900, 180, 1080},
        {1740, 0, 1920, 180},
        {1740, 900, 1920, 1080},
        {420, 0, 1500, 1080},
        {840, 420, 1080, 660},
        {38, 38, 142, 142},
        {1778, 38, 1882, 142},
        {38, 938, 142, 1042},
        {1778, 938, 1882, 1042}},
       {{893, 507}, {57, 72}, {1797, 72}, {57, 972}, {1797, 972}}},
      {1366,
       768,
       {{11, 0, 155, 144},
        {11, 624, 155, 768},
        {1211, 0, 1355, 144},
        {1211, 624, 1355, 768},
        {299, 0, 1067, 768},
        {587, 288, 779, 480},
        {37, 26, 129, 118},
        {1237, 26, 1329, 118},
        {37, 650, 129, 742},
        {1237, 650, 1329, 742}},
       {{616, 351}, {50, 54}, {1250, 54}, {50, 678}, {1250, 678}}},
      {1080,
       1920,
       {{0, 0, 180, 180},
        {0, 1740, 180, 1920},
        {900, 0, 1080, 180},
        {900, 1740, 1080, 1920},
        {0, 420, 1080, 1500},
        {420, 840, 660, 1080},
        {38, 38, 142, 142},
        {938, 38, 1042, 142},
        {38, 1778, 142, 1882},
        {938, 1778, 1042, 1882}},
       {{473, 927}, {57, 72}, {957, 72}, {57, 1812}, {957, 1812}}},
      // Small cells: the centre disc keeps its 75-pixel radius, and the odd
      // small disc puts its extra pixel right and below.
      {1024,
       600,
       {{0, 3, 99, 102},
        {0, 498, 99, 597},
        {924, 3, 1023, 102},
        {924, 498, 1023, 597},
        {215, 3, 809, 597},
        {437, 225, 587, 375},
        {11, 14, 88, 91},
        {936, 14, 1013, 91},
        {11, 510, 88, 587},
        {936, 510, 1013, 587}},
       {{445, 267}, {16, 34}, {941, 34}, {16, 530}, {941, 530}}},
      // Cells of 45 x 43 give ellipses.
      {810,
       780,
       {{0, 3, 135, 132},
        {0, 648, 135, 777},
        {675, 3, 810, 132},
        {675, 648, 810, 777},
        {0, 3, 810, 777},
        {315, 304, 495, 476},
        {23, 24, 112, 111},
        {699, 24, 788, 111},
        {23, 670, 112, 757},
        {699, 670, 788, 757}},
       {{338, 357}, {34, 49}, {710, 49}, {34, 695}, {710, 695}}},
  };
  const EdgeLook* looks[10] = {&kCornerCircle, &kCornerCircle, &kCornerCircle, &kCornerCircle, &kCentreCircle,
                               &kDisc,         &kDisc,         &kDisc,         &kDisc,         &kDisc};
  desktop::StartMachine(testing_desktop::Machine());
  for (const CircleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const desktop::Image image = DrawCircles(c.width, c.height).image;
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(EdgeMismatches(image, c.ellipses[i], *looks[i]), "") << "ellipse " << i;
    }
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(LogoMismatches(image, i == 0 ? IDB_LOGO_LARGE : IDB_LOGO_SMALL, c.logos[i].x, c.logos[i].y),
                0)
          << "logo " << i;
    }
  }
}

// The silver pixels of row `y` in [from, to): how many, and the first.
struct SilverRow {
  int first;
  int count;
};
SilverRow SilverRun(const desktop::Image& image, int y, int from, int to) {
  SilverRow run = {-1, 0};
  for (int x = from; x < to; ++x) {
    if (image.At(x, y) != kSilver) continue;
    if (run.first < 0) run.first = x;
    ++run.count;
  }
  return run;
}

// The small discs are built on the small logo's width: 64 for cells of 20
// (the difference is negative and truncates toward zero), 104 for cells of
// 60 (a multiple of three is not rounded up).
TEST(CirclesAndLogos, SmallDiscSizeFromTheCellWidth) {
  desktop::StartMachine(testing_desktop::Machine());
  // Cells of 60: the top-left disc's box is (38, 38)-(142, 142).
  const desktop::Image large = DrawCircles(1920, 1080).image;
  EXPECT_EQ(EdgeMismatches(large, {38, 38, 142, 142}, kDisc), "");
  // Cells of 20: its box is (-2, -2)-(62, 62), beyond the canvas on the top
  // and the left, and the logo covers its middle row. Its bottom edge is on
  // pixel 61; the top row cuts it two pixels inside its box, where it is 24
  // pixels wide about its centre. A disc of 63, (-1, -1)-(62, 62), would
  // have the same bottom edge but be narrower there.
  const desktop::Image small = DrawCircles(320, 240).image;
  EXPECT_EQ(small.At(30, 61), kSilver);
  EXPECT_NE(small.At(30, 62), kSilver);
  const SilverRow top = SilverRun(small, 0, 0, 60);
  EXPECT_EQ(top.first, 18);
  EXPECT_EQ(top.count, 24);
}

// Where the program's table puts the logos on a 1024 x 768 canvas: the
// large one, then the four small ones.
const struct {
  int id;
  int x;
  int y;
} kLogosAt1024[] = {{IDB_LOGO_LARGE, 445, 351},
                    {IDB_LOGO_SMALL, 63, 78},
                    {IDB_LOGO_SMALL, 895, 78},
                    {IDB_LOGO_SMALL, 63, 654},
                    {IDB_LOGO_SMALL, 895, 654}};

TEST(CirclesAndLogos, Pixels) {
  desktop::StartMachine(testing_desktop::Machine());
  const Canvas w = LaidOut(1024, 768);
  const StepResult result = RunStep(w, [](HDC hdc, const Canvas& canvas) {
    DrawGrid(hdc, canvas);
    DrawCirclesAndLogos(hdc, canvas);
  });
  const desktop::Image& image = result.image;
  // Inside the centre disc, above and below the logo, and around each small
  // logo inside its disc: silver.
  EXPECT_EQ(image.At(512, 270), kSilver);
  EXPECT_EQ(image.At(512, 500), kSilver);
  EXPECT_EQ(image.At(96, 50), kSilver);
  EXPECT_EQ(image.At(928, 718), kSilver);
  // The corner circles hide the grid: column line 64 and row line 128 inside
  // the top-left circle but outside its disc.
  EXPECT_EQ(image.At(64, 20), kBlack);
  EXPECT_EQ(image.At(20, 128), kBlack);
  // The centre circle keeps the grid visible inside it.
  EXPECT_EQ(image.At(320, 300), kWhite);
  EXPECT_EQ(image.At(700, 640), kWhite);
  // Its 5-pixel outline crosses row 380, off the grid lines, as one run of
  // five white pixels centred on each side of its box (x = 128 and 895).
  for (int side : {128, 895}) {
    std::vector<int> white;
    for (int x = side - 8; x <= side + 8; ++x) {
      if (image.At(x, 380) == kWhite) white.push_back(x);
    }
    ASSERT_EQ(white.size(), 5u) << side;
    EXPECT_EQ(white.back() - white.front(), 4) << side;
    EXPECT_LE(std::abs(white[2] - side), 1) << side;
  }

  // Each logo is copied pixel for pixel where its table puts it.
  for (const auto& logo : kLogosAt1024) {
    EXPECT_EQ(LogoMismatches(image, logo.id, logo.x, logo.y), 0)
        << "logo " << logo.id << " at " << logo.x << ", " << logo.y;
  }
}

// Which logos are drawn, pixel for pixel, when one of the two cannot be
// (`missing`, 1 for the large one, 2 for the small ones).
void ExpectOnlyTheOtherLogos(const desktop::Image& image, int missing) {
  for (const auto& logo : kLogosAt1024) {
    const bool drawn = logo.id != (missing == 1 ? IDB_LOGO_LARGE : IDB_LOGO_SMALL);
    const int mismatches = LogoMismatches(image, logo.id, logo.x, logo.y);
    if (drawn) {
      EXPECT_EQ(mismatches, 0) << "logo " << logo.id << " at " << logo.x << ", " << logo.y;
    } else {
      EXPECT_GT(mismatches, 0) << "logo " << logo.id << " at " << logo.x << ", " << logo.y;
    }
  }
}

TEST(CirclesAndLogos, AMissingLogoLeavesItsDiscPlainSilver) {
  struct MissingCase {
    int failingLoad;  // 1: the large logo, 2: the small one
    int x;
    int y;
  };
  for (const MissingCase& c : {MissingCase{1, 512, 384}, MissingCase{2, 96, 96}}) {
    SCOPED_TRACE(c.failingLoad);
    desktop::StartMachine(testing_desktop::Machine());
    desktop::FailCall(desktop::Api::LoadBitmapA, c.failingLoad);
    const Canvas w = LaidOut(1024, 768);
    const StepResult result = RunStep(w, DrawCirclesAndLogos);
    EXPECT_EQ(result.image.At(c.x, c.y), kSilver);
    ExpectOnlyTheOtherLogos(result.image, c.failingLoad);
  }
}

// A logo whose memory DC cannot be made is left out, and the other is
// drawn; RunStep checks that nothing leaks and the DC is as it was.
TEST(CirclesAndLogos, AMissingMemoryDcLeaksNothing) {
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    desktop::StartMachine(testing_desktop::Machine());
    desktop::FailCall(desktop::Api::CreateCompatibleDC, failing + 1);  // the canvas takes the first
    const Canvas w = LaidOut(1024, 768);
    const StepResult result = RunStep(w, DrawCirclesAndLogos);
    ExpectOnlyTheOtherLogos(result.image, failing);
  }
}

}  // namespace

namespace {

// What Windows leaves to the platform is kept small: the band along the
// 5-pixel outline of the centre circle, and at 8 bits the logos' shades.
// Only the edges of the 5-pixel circle's band are left to the platform, from
// half a pixel inside the band's edge (2.7 px from the curve, with the pen's
// weight) to three quarters of a pixel outside it; its core is compared.
TEST(CirclesAndLogos, OnlyTheWidePenBandEdgesAndPaletteShadesAreApproximate) {
  for (int depth : {32, 8}) {
    SCOPED_TRACE(depth);
    const Rendering rendering = RenderMonitor(1024, 768, depth);
    const desktop::Image& image = rendering.image;
    ASSERT_EQ(image.approximate.size(), image.pixels.size());
    int marked = 0;
    int inLogos = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (!image.approximate[static_cast<std::size_t>(y) * image.width + x]) continue;
        ++marked;
        const bool inLargeLogo = x >= 445 && x < 445 + 134 && y >= 351 && y < 351 + 67;
        const bool inSmallLogo = (x >= 63 && x < 63 + 66) || (x >= 895 && x < 895 + 66);
        const bool inSmallLogoRow = (y >= 78 && y < 78 + 36) || (y >= 654 && y < 654 + 36);
        if (inLargeLogo || (inSmallLogo && inSmallLogoRow)) {
          ++inLogos;
          continue;
        }
        // Distance from the circle (128, 0)-(896, 768), centred on 511.5, 383.5.
        const double distance = std::abs(std::hypot(x - 511.5, y - 383.5) - 383.5);
        if (distance < 2.2 - 1e-9 || distance > 3.45 + 1e-9) {
          ADD_FAILURE() << "approximate pixel " << distance << " px from the curve at " << x << ", " << y;
        }
      }
    }
    // Two rings 1.25 px wide around the whole circle would be 6,024 pixels;
    // the later elements cover part of it.
    EXPECT_GT(marked - inLogos, 3000);
    EXPECT_LT(marked - inLogos, 6100);
    if (depth == 8) {
      EXPECT_GT(inLogos, 0);
    } else {
      EXPECT_EQ(inLogos, 0);
    }
  }
}

}  // namespace

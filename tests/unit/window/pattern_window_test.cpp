/*
 * Drives the pattern window through the simulated desktop and checks three kinds of evidence: the
 * pixels shown, the log of API calls and the count of live GDI objects. A test starts a machine
 * first, then builds a window on it, then sends messages or repaints. The machine's state is
 * shared by everything in the process, so the log is cleared wherever only later calls should
 * count. Failures are injected after the machine starts and before the window is built.
 */
#include <gtest/gtest.h>

#include "pattern/colors.h"
#include "pattern/pattern.h"
#include "simulated_desktop.h"
#include "window/canvas_cache.h"

namespace {

using desktop::Api;
using testing_desktop::CountMismatches;
using testing_desktop::kBlack;
using testing_desktop::Machine;
using testing_desktop::ShownWindow;

class PatternWindowTest : public ::testing::Test {
 protected:
  // Loops call this once a case. The window of one case is declared inside the loop body, so it is
  // destroyed before the next machine starts.
  void Start(const RECT& monitor, int bitsPerPixel = 32) {
    desktop::StartMachine(Machine({monitor}, bitsPerPixel));
  }
};

// Serves the thread's messages the way the program's loop does, until a quit
// message arrives; kStarvedLoopExitCode when none was ever posted.
int ServeUntilQuit() {
  MSG message = {};
  // GetMessageA returns zero only for WM_QUIT, whose wParam carries the exit code given when it
  // was posted.
  while (GetMessageA(&message, nullptr, 0, 0)) {
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

// The pattern drawn straight into a canvas of the given size, with no window.
desktop::Image PatternOfSize(int width, int height) {
  // The depth is fixed at 32 bits, so the image is a fair reference only for a window on a 32-bit
  // machine. It is read before the canvas is deleted.
  HDC canvas = softgdi::CreateCanvasDC(width, height);
  DrawPattern(canvas, DescribeCanvas(width, height, 32, softgdi::ModuleInstance()));
  desktop::Image image = desktop::CanvasImage(canvas);
  softgdi::DeleteCanvasDC(canvas);
  return image;
}

TEST_F(PatternWindowTest, CoversItsMonitorWithThePatternOfItsSize) {
  // The last two monitors do not start at the origin: one spans x from -1280 to 0 and is 1280
  // wide, the other from 1920 to 3000 and is 1080 wide. A window that took right and bottom for
  // its size would pass the others and fail here.
  const RECT monitors[] = {{0, 0, 1024, 768},  {0, 0, 1920, 1080},  {0, 0, 1366, 768},    {0, 0, 1080, 1920},
                           {0, 0, 1024, 1024}, {-1280, 0, 0, 1024}, {1920, 0, 3000, 1920}};
  for (const RECT& monitor : monitors) {
    SCOPED_TRACE(testing_desktop::Describe(monitor));
    Start(monitor);
    const ShownWindow shown(monitor);
    const std::vector<desktop::WindowInfo> windows = desktop::Windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(testing_desktop::SameRect(windows[0].rect, monitor));
    EXPECT_EQ(windows[0].title, "Pelcor");
    EXPECT_EQ(windows[0].className, "PELCOR");
    const desktop::Image expected =
        PatternOfSize(testing_desktop::Width(monitor), testing_desktop::Height(monitor));
    const desktop::Image shownImage = shown.Image();
    EXPECT_EQ(shownImage.width, expected.width);
    EXPECT_EQ(shownImage.height, expected.height);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the pixel vectors.
    EXPECT_TRUE(shownImage.pixels == expected.pixels);
  }
}

// The canvas and palette belong to the first paint, not to creation, so after Create alone there
// must be a hidden window and no memory DC.
TEST_F(PatternWindowTest, CreateLeavesTheWindowHiddenAndUnpainted) {
  Start({0, 0, 800, 600});
  const PatternWindowClass windowClass(softgdi::ModuleInstance());
  ASSERT_TRUE(windowClass.Register());
  PatternWindow window(windowClass, {0, 0, 800, 600});
  ASSERT_TRUE(window.Create());
  ASSERT_EQ(desktop::Windows().size(), 1u);
  EXPECT_FALSE(desktop::Windows()[0].visible);
  EXPECT_FALSE(window.HasCanvas());
  EXPECT_EQ(desktop::LiveGdiObjects().memoryDCs, 0);
  EXPECT_EQ(desktop::LiveGdiObjects().palettes, 0);
  EXPECT_TRUE(desktop::CallsMatching("BeginPaint").empty());
}

TEST_F(PatternWindowTest, AWindowThatCannotBeCreatedLeavesNothing) {
  Start({0, 0, 800, 600});
  const PatternWindowClass windowClass(softgdi::ModuleInstance());
  windowClass.Register();
  desktop::FailCall(Api::CreateWindowExA, 1);
  {
    PatternWindow window(windowClass, {0, 0, 800, 600});
    EXPECT_FALSE(window.Create());
    EXPECT_EQ(window.Handle(), nullptr);
  }
  // Checked after the block, so that the destructor of the window that was never created has run
  // too.
  EXPECT_TRUE(desktop::Windows().empty());
  EXPECT_EQ(desktop::LiveGdiObjects().total(), 0);
}

TEST_F(PatternWindowTest, ARefusedClassRegistrationKeepsNoBrush) {
  Start({0, 0, 800, 600});
  const PatternWindowClass windowClass(softgdi::ModuleInstance());
  EXPECT_TRUE(windowClass.Register());
  // The same class name is already taken in this process, so this call is refused. The zero total
  // below then shows that the refused attempt left no brush behind.
  EXPECT_FALSE(windowClass.Register());
  EXPECT_EQ(desktop::RegisteredClassCount(), 1);
  EXPECT_EQ(desktop::LiveGdiObjects().total(), 0);
}

TEST_F(PatternWindowTest, LaterPaintsOnlyCopyTheCanvas) {
  Start({0, 0, 1024, 768});
  ShownWindow shown({0, 0, 1024, 768});
  const desktop::Image first = shown.Image();
  desktop::ClearCallLog();
  shown.Repaint();
  shown.Repaint();
  // This count runs from the start of the machine and is not reset by clearing the log: the one
  // bitmap is from the first paint, while the log since then holds no Create call at all.
  EXPECT_EQ(desktop::CallCount(Api::CreateCompatibleBitmap), 1);
  EXPECT_EQ(desktop::CallsMatching("BitBlt").size(), 2u);
  EXPECT_TRUE(desktop::CallsMatching("Rectangle").empty());
  EXPECT_TRUE(desktop::CallsMatching("LineTo").empty());
  EXPECT_TRUE(desktop::CallsMatching("Create").empty());
  EXPECT_TRUE(shown.Image().pixels == first.pixels);
}

TEST_F(PatternWindowTest, NoPaletteAtSixteenBitsOrMore) {
  for (int depth : {16, 24, 32}) {
    SCOPED_TRACE(depth);
    Start({0, 0, 1024, 768}, depth);
    ShownWindow shown({0, 0, 1024, 768});
    shown.Repaint();
    EXPECT_TRUE(shown.window.HasCanvas());
    EXPECT_EQ(desktop::LiveGdiObjects().palettes, 0);
    // Matches by part of the name, so creating, selecting and realising a palette are all ruled
    // out.
    EXPECT_TRUE(desktop::CallsMatching("Palette").empty());
  }
}

TEST_F(PatternWindowTest, PaletteDisplaysGetTheRampPaletteBeforeAnyDrawing) {
  Start({0, 0, 1024, 768}, 8);
  ShownWindow shown({0, 0, 1024, 768});
  EXPECT_EQ(desktop::LiveGdiObjects().palettes, 1);

  // The palette is made, then selected and realised in the paint DC and then
  // in the memory DC, all before the first pen of the drawing.
  const std::vector<std::string>& log = desktop::CallLog();
  std::vector<std::string> paletteCalls;
  for (const std::string& call : log) {
    // Stops at the first pen, so a palette call made after drawing began would be missing from the
    // list and fail the comparison. The names are copied out because the log is cleared further
    // down.
    if (call.rfind("CreatePen", 0) == 0) break;
    if (call.find("Palette") != std::string::npos) paletteCalls.push_back(call);
  }
  const std::vector<std::string> expected = {
      "CreatePalette",         "ResizePalette 128",    "SetPaletteEntries 0 128", "SelectPalette window",
      "RealizePalette window", "SelectPalette memory", "RealizePalette memory"};
  EXPECT_EQ(paletteCalls, expected);

  // Every later paint selects and realises it again, in the same order.
  desktop::ClearCallLog();
  shown.Repaint();
  const std::vector<std::string> again = {"SelectPalette window", "RealizePalette window",
                                          "SelectPalette memory", "RealizePalette memory"};
  EXPECT_EQ(desktop::CallsMatching("Palette"), again);
}

TEST_F(PatternWindowTest, RampPaletteEntries) {
  Start({0, 0, 640, 480}, 8);
  HPALETTE palette = CreateRampPalette();
  const std::vector<PALETTEENTRY> entries = desktop::PaletteEntries(palette);
  ASSERT_EQ(entries.size(), 128u);
  struct EntryCase {
    int index;
    BYTE red, green, blue;
  };
  // The samples fit four ramps of 32 entries: red from 0, green from 32, blue from 64 and grey
  // from 96. A step s has the level s * 255 / 31, rounded down: step 5 gives 41, step 16 gives 131
  // and step 30 gives 246. Entry 101 is step 5 of the grey ramp, so all three parts are 41.
  const EntryCase cases[] = {{0, 0, 0, 0},      {5, 41, 0, 0},        {31, 255, 0, 0},      {32, 0, 0, 0},
                             {37, 0, 41, 0},    {64, 0, 0, 0},        {69, 0, 0, 41},       {96, 0, 0, 0},
                             {101, 41, 41, 41}, {126, 246, 246, 246}, {127, 255, 255, 255}, {16, 131, 0, 0}};
  for (const EntryCase& c : cases) {
    const PALETTEENTRY& e = entries[static_cast<std::size_t>(c.index)];
    EXPECT_EQ(e.peRed, c.red) << "entry " << c.index;
    EXPECT_EQ(e.peGreen, c.green) << "entry " << c.index;
    EXPECT_EQ(e.peBlue, c.blue) << "entry " << c.index;
  }
  for (const PALETTEENTRY& e : entries) EXPECT_EQ(e.peFlags, 0);
  // The palette was made directly by the test, with no window or cache to free it.
  DeleteObject(palette);
}

TEST_F(PatternWindowTest, WithoutAPaletteThePatternIsStillDrawn) {
  Start({0, 0, 1024, 768}, 8);
  desktop::FailCall(Api::CreatePalette, 1);
  ShownWindow shown({0, 0, 1024, 768});
  EXPECT_EQ(desktop::LiveGdiObjects().palettes, 0);
  EXPECT_TRUE(shown.window.HasCanvas());
  EXPECT_TRUE(desktop::CallsMatching("SelectPalette").empty());
  // A white corner tells a drawn pattern from an unpainted window, which is black.
  EXPECT_EQ(shown.Image().At(0, 0), RGB(255, 255, 255));
}

// The depth is 8 bits so that a palette is involved as well: when the DC or the bitmap fails,
// nothing may stay alive, the palette included. Only one call fails, so the next paint can build
// everything.
TEST_F(PatternWindowTest, AFailedCanvasLeavesTheWindowBlackAndIsRetried) {
  for (Api failing : {Api::CreateCompatibleDC, Api::CreateCompatibleBitmap}) {
    SCOPED_TRACE(desktop::ApiName(failing));
    Start({0, 0, 1024, 768}, 8);
    desktop::FailCall(failing, 1);
    ShownWindow shown({0, 0, 1024, 768});
    EXPECT_FALSE(shown.window.HasCanvas());
    EXPECT_EQ(desktop::LiveGdiObjects().total(), 0);
    EXPECT_TRUE(desktop::CallsMatching("BitBlt").empty());
    std::string first;
    EXPECT_EQ(CountMismatches(
                  shown.Image(), [](int, int) { return kBlack; }, &first),
              0)
        << first;

    shown.Repaint();
    ASSERT_TRUE(shown.window.HasCanvas());
    EXPECT_EQ(desktop::LiveGdiObjects().palettes, 1);
    EXPECT_EQ(shown.Image().At(0, 0), RGB(255, 255, 255));
  }
}

TEST_F(PatternWindowTest, ClosingTheWindowFreesItsCanvasAndPalette) {
  // At 8 bits there is a palette to free besides the canvas; at 32 bits there is none.
  for (int depth : {8, 32}) {
    SCOPED_TRACE(depth);
    Start({0, 0, 1024, 768}, depth);
    ShownWindow shown({0, 0, 1024, 768});
    ASSERT_GT(desktop::LiveGdiObjects().total(), 0);
    SendMessageA(shown.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(desktop::Windows().empty());
    // The window object outlives its window here, so it must forget the handle, or the Destroy
    // below would act on a window that is gone.
    EXPECT_EQ(shown.Handle(), nullptr);
    EXPECT_EQ(desktop::LiveGdiObjects().total(), 0);
    EXPECT_EQ(desktop::GdiMisuse(), 0);
    // Nothing is left to destroy.
    desktop::ClearCallLog();
    shown.window.Destroy();
    EXPECT_TRUE(desktop::CallLog().empty());
  }
}

TEST_F(PatternWindowTest, ACanvasReleasedTwiceFreesEverythingOnce) {
  for (int depth : {8, 32}) {
    SCOPED_TRACE(depth);
    Start({0, 0, 1024, 768}, depth);
    const ShownWindow shown({0, 0, 1024, 768});
    // Painted through the window's DC, as BeginPaint would give it.
    auto paint = [&](CanvasCache& cache) {
      HDC screen = GetDC(shown.Handle());
      cache.Paint(screen);
      ReleaseDC(shown.Handle(), screen);
    };
    // The shown window holds a canvas of its own, and at 8 bits a palette, so the counts below are
    // compared with this figure and not with zero.
    const int before = desktop::LiveGdiObjects().total();
    {
      CanvasCache cache(1024, 768, softgdi::ModuleInstance());
      paint(cache);
      ASSERT_TRUE(cache.IsBuilt());
      cache.Release();
      EXPECT_FALSE(cache.IsBuilt());
      EXPECT_EQ(desktop::LiveGdiObjects().total(), before);
      desktop::ClearCallLog();
      // A second release must make no API call at all, which is stricter than freeing nothing
      // twice.
      cache.Release();
      EXPECT_TRUE(desktop::CallLog().empty());
      // The next paint builds it again; going out of scope frees it.
      paint(cache);
      EXPECT_TRUE(cache.IsBuilt());
    }
    EXPECT_EQ(desktop::LiveGdiObjects().total(), before);
    EXPECT_EQ(desktop::GdiMisuse(), 0);
  }
}

TEST_F(PatternWindowTest, EscClosesTheWindowAndEndsTheLoop) {
  Start({0, 0, 1024, 768});
  ShownWindow shown({0, 0, 1024, 768});
  // SendMessageA runs the window procedure before it returns, so the window is closed and the quit
  // message posted by the time the loop starts.
  SendMessageA(shown.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(ServeUntilQuit(), 0);
  EXPECT_TRUE(desktop::Windows().empty());
  EXPECT_EQ(desktop::LiveGdiObjects().total(), 0);
}

TEST_F(PatternWindowTest, AClickEndsTheLoopAndLeavesThePatternUp) {
  Start({0, 0, 1024, 768});
  ShownWindow shown({0, 0, 1024, 768});
  const desktop::Image before = shown.Image();
  SendMessageA(shown.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_EQ(ServeUntilQuit(), 0);
  // Unlike Esc, a click only posts the quit message: the window, its canvas and its pixels stay as
  // they were.
  ASSERT_EQ(desktop::Windows().size(), 1u);
  EXPECT_TRUE(shown.window.HasCanvas());
  EXPECT_TRUE(shown.Image().pixels == before.pixels);
}

TEST_F(PatternWindowTest, OtherKeysAndButtonsChangeNothing) {
  Start({0, 0, 1024, 768});
  ShownWindow shown({0, 0, 1024, 768});
  const desktop::Image before = shown.Image();
  SendMessageA(shown.Handle(), WM_KEYDOWN, 'A', 0);
  SendMessageA(shown.Handle(), WM_KEYDOWN, VK_RETURN, 0);
  SendMessageA(shown.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, 0);
  // The starved code proves that none of the three messages posted a quit, since Esc and a click
  // both end the loop with 0.
  EXPECT_EQ(ServeUntilQuit(), desktop::kStarvedLoopExitCode);
  ASSERT_EQ(desktop::Windows().size(), 1u);
  EXPECT_TRUE(shown.Image().pixels == before.pixels);
}

TEST_F(PatternWindowTest, CanvasesTooSmallForAGridStayBlack) {
  // Each size has at least one side under 10 pixels; in 9 by 600 and 800 by 5 only one side is too
  // short, and that is enough to rule out a grid.
  const RECT sizes[] = {{0, 0, 9, 9}, {0, 0, 1, 1}, {0, 0, 9, 600}, {0, 0, 800, 5}};
  for (const RECT& size : sizes) {
    SCOPED_TRACE(testing_desktop::Describe(size));
    Start(size);
    EXPECT_FALSE(HasGrid(DescribeCanvas(testing_desktop::Width(size), testing_desktop::Height(size), 32,
                                        softgdi::ModuleInstance())));
    ShownWindow shown(size);
    // The canvas is built all the same, so the black comes from a canvas with nothing drawn on it
    // and not from a failed one.
    EXPECT_TRUE(shown.window.HasCanvas());
    std::string first;
    EXPECT_EQ(CountMismatches(
                  shown.Image(), [](int, int) { return kBlack; }, &first),
              0)
        << first;
  }
}

}  // namespace

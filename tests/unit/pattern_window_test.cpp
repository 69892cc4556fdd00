/*
 * Checks PatternWindow from creation to destruction against a simulated desktop, by reading back
 * its fields, the canvas and window pixels, the logged Win32 calls and the count of live GDI
 * objects. A test starts a machine first, because the window, its display depth and the failures
 * to inject all belong to it. ShownWindow then brings a window up to its first paint, which is
 * when the memory DC, the canvas bitmap and, at 8 bits, the palette come into being. Tests about a
 * later step clear the call log just before it, so that what they find there comes from that step
 * alone.
 */
#include <gtest/gtest.h>

#include "simulated_desktop.h"

namespace {

using hostwin32::Api;
using testing_desktop::CountMismatches;
using testing_desktop::kBlack;
using testing_desktop::Machine;
using testing_desktop::ShownWindow;

class PatternWindowTest : public ::testing::Test {
 protected:
  // Replaces the whole simulated machine, including its call log. Loops rely on this:
  // AFailedCanvasLeavesTheWindowBlackAndIsRetried expects no BitBlt in its second round although
  // the first one ended with a successful paint.
  void Start(const RECT& monitor, int bitsPerPixel = 32) {
    hostwin32::StartMachine(Machine({monitor}, bitsPerPixel));
  }
};

TEST_F(PatternWindowTest, CanvasHasTheMonitorsSizeAndOrientation) {
  struct SizeCase {
    RECT monitor;
    int landscape;
  };
  // A square counts as landscape, since only a width below the height makes a portrait. The last
  // two monitors lie off the origin, so the size has to come from differences: 0 - (-1280) = 1280
  // across, and 3000 - 1920 = 1080.
  const SizeCase cases[] = {{{0, 0, 1024, 768}, 1},    {{0, 0, 1920, 1080}, 1}, {{0, 0, 1366, 768}, 1},
                            {{0, 0, 1080, 1920}, 0},   {{0, 0, 1024, 1024}, 1}, {{-1280, 0, 0, 1024}, 1},
                            {{1920, 0, 3000, 1920}, 0}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing_desktop::Describe(c.monitor));
    Start(c.monitor);
    // Declared inside the loop so that the window is gone before the next round starts another
    // machine.
    ShownWindow shown(c.monitor);
    const PatternWindow& w = shown.window;
    EXPECT_EQ(w.width, testing_desktop::Width(c.monitor));
    EXPECT_EQ(w.height, testing_desktop::Height(c.monitor));
    EXPECT_EQ(w.landscape, c.landscape);
    const hostwin32::Image canvas = hostwin32::BitmapImage(w.canvasBitmap);
    EXPECT_EQ(canvas.width, w.width);
    EXPECT_EQ(canvas.height, w.height);
    RECT placed = {};
    GetWindowRect(w.hwnd, &placed);
    EXPECT_TRUE(testing_desktop::SameRect(placed, c.monitor));
    // The window handle carries a raw pointer to its PatternWindow, so the object must stay at the
    // same address for as long as the window exists.
    EXPECT_EQ(reinterpret_cast<PatternWindow*>(GetWindowLongPtrA(w.hwnd, GWLP_USERDATA)), &w);
    EXPECT_EQ(w.instance, hostwin32::ModuleInstance());
    EXPECT_STREQ(w.title, "Pelcor");
    EXPECT_STREQ(w.className, "PELCOR");
  }
}

// Uses a bare PatternWindow instead of ShownWindow to stop between creation and the first paint.
// Create must not make a canvas or palette, and the test has to call Destroy itself.
TEST_F(PatternWindowTest, CreateLeavesTheWindowHiddenAndUnpainted) {
  Start({0, 0, 800, 600});
  PatternWindow w;
  w.Reset();
  ASSERT_NE(w.Create(hostwin32::ModuleInstance(), {0, 0, 800, 600}), nullptr);
  EXPECT_FALSE(hostwin32::Windows()[0].visible);
  EXPECT_EQ(w.memDC, nullptr);
  EXPECT_EQ(w.palette, nullptr);
  w.Destroy();
}

TEST_F(PatternWindowTest, WindowsShareOneRegisteredClassAndLeakNoBrush) {
  hostwin32::StartMachine(Machine({{0, 0, 800, 600}, {800, 0, 1600, 600}, {1600, 0, 2400, 600}}));
  {
    ShownWindow first({0, 0, 800, 600});
    ShownWindow second({800, 0, 1600, 600});
    ShownWindow third({1600, 0, 2400, 600});
    EXPECT_EQ(hostwin32::RegisteredClassCount(), 1);
  }
  EXPECT_EQ(hostwin32::LiveGdiObjects().total(), 0);
}

TEST_F(PatternWindowTest, LaterPaintsOnlyCopyTheCanvas) {
  Start({0, 0, 1024, 768});
  ShownWindow shown({0, 0, 1024, 768});
  const hostwin32::Image first = hostwin32::WindowImage(shown.window.hwnd);
  hostwin32::ClearCallLog();
  shown.Repaint();
  shown.Repaint();
  // The call count runs on from the start of the machine and is not reset by ClearCallLog, so the
  // 1 is the bitmap of the first paint. The log checks below cover only the two repaints.
  EXPECT_EQ(hostwin32::CallCount(Api::CreateCompatibleBitmap), 1);
  EXPECT_EQ(hostwin32::CallsMatching("BitBlt").size(), 2u);
  EXPECT_TRUE(hostwin32::CallsMatching("Rectangle").empty());
  EXPECT_TRUE(hostwin32::CallsMatching("LineTo").empty());
  EXPECT_TRUE(hostwin32::CallsMatching("Create").empty());
  EXPECT_TRUE(hostwin32::WindowImage(shown.window.hwnd).pixels == first.pixels);
}

TEST_F(PatternWindowTest, NoPaletteCallAtSixteenBitsOrMore) {
  for (int depth : {16, 24, 32}) {
    SCOPED_TRACE(depth);
    Start({0, 0, 1024, 768}, depth);
    ShownWindow shown({0, 0, 1024, 768});
    shown.Repaint();
    EXPECT_EQ(shown.window.bitsPerPixel, depth);
    EXPECT_EQ(shown.window.palette, nullptr);
    // The filter matches any part of a logged call, so this rules out creating, selecting and
    // realising a palette alike.
    EXPECT_TRUE(hostwin32::CallsMatching("Palette").empty());
  }
}

TEST_F(PatternWindowTest, PaletteDisplaysGetTheRampPaletteBeforeAnyDrawing) {
  Start({0, 0, 1024, 768}, 8);
  ShownWindow shown({0, 0, 1024, 768});
  const PatternWindow& w = shown.window;
  ASSERT_NE(w.palette, nullptr);
  EXPECT_EQ(hostwin32::Selection(w.memDC).palette, w.palette);

  // The palette is made, then selected and realised in the paint DC and then
  // in the memory DC, all before the first pen of the drawing.
  const std::vector<std::string>& log = hostwin32::CallLog();
  std::vector<std::string> paletteCalls;
  for (const std::string& call : log) {
    // A match at position 0 means the entry starts with CreatePen, which marks the start of the
    // drawing; palette calls after it would be missing from the list and fail the comparison.
    if (call.rfind("CreatePen", 0) == 0) break;
    if (call.find("Palette") != std::string::npos) paletteCalls.push_back(call);
  }
  const std::vector<std::string> expected = {
      "CreatePalette",         "ResizePalette 128",    "SetPaletteEntries 0 128", "SelectPalette window",
      "RealizePalette window", "SelectPalette memory", "RealizePalette memory"};
  EXPECT_EQ(paletteCalls, expected);

  // Every later paint selects and realises it again, in the same order.
  hostwin32::ClearCallLog();
  shown.Repaint();
  const std::vector<std::string> again = {"SelectPalette window", "RealizePalette window",
                                          "SelectPalette memory", "RealizePalette memory"};
  EXPECT_EQ(hostwin32::CallsMatching("Palette"), again);
}

TEST_F(PatternWindowTest, RampPaletteEntries) {
  Start({0, 0, 640, 480}, 8);
  PatternWindow w;
  w.Reset();
  // Works without a window having been created. The palette is not released through the window
  // here, so the test deletes it.
  HPALETTE palette = w.CreateRampPalette();
  const std::vector<PALETTEENTRY> entries = hostwin32::PaletteEntries(palette);
  ASSERT_EQ(entries.size(), 128u);
  struct EntryCase {
    int index;
    BYTE red, green, blue;
  };
  // An entry's index is 32 times its lane (red, green, blue, grey) plus a level k from 0 to 31,
  // and its brightness is 255 * k / 31 rounded down. Entry 69 is 64 + 5, so blue at 1275 / 31 =
  // 41; entry 126 is 96 + 30, so grey at 7650 / 31 = 246.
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
  DeleteObject(palette);
}

TEST_F(PatternWindowTest, WithoutAPaletteThePatternIsStillDrawn) {
  Start({0, 0, 1024, 768}, 8);
  hostwin32::FailCall(Api::CreatePalette, 1);
  ShownWindow shown({0, 0, 1024, 768});
  EXPECT_EQ(shown.window.palette, nullptr);
  EXPECT_NE(shown.window.memDC, nullptr);
  EXPECT_TRUE(hostwin32::CallsMatching("SelectPalette").empty());
  // The corner pixel is white once the pattern is drawn and black when it is not, so this one
  // pixel tells the two apart.
  EXPECT_EQ(hostwin32::WindowImage(shown.window.hwnd).At(0, 0), RGB(255, 255, 255));
}

TEST_F(PatternWindowTest, AFailedCanvasLeavesTheWindowBlackAndIsRetried) {
  for (Api failing : {Api::CreateCompatibleDC, Api::CreateCompatibleBitmap}) {
    SCOPED_TRACE(hostwin32::ApiName(failing));
    // At 8 bits a palette is wanted too, so the test also shows that a failed paint leaves none
    // behind.
    Start({0, 0, 1024, 768}, 8);
    hostwin32::FailCall(failing, 1);
    ShownWindow shown({0, 0, 1024, 768});
    EXPECT_EQ(shown.window.memDC, nullptr);
    EXPECT_EQ(shown.window.palette, nullptr);
    EXPECT_EQ(hostwin32::LiveGdiObjects().memoryDCs, 0);
    EXPECT_EQ(hostwin32::LiveGdiObjects().total(), 0);
    EXPECT_TRUE(hostwin32::CallsMatching("BitBlt").empty());
    std::string first;
    EXPECT_EQ(CountMismatches(
                  hostwin32::WindowImage(shown.window.hwnd), [](int, int) { return kBlack; }, &first),
              0)
        << first;

    // The injected failure is used up by the first paint, so this one can build the canvas and the
    // palette from nothing.
    shown.Repaint();
    ASSERT_NE(shown.window.memDC, nullptr);
    EXPECT_NE(shown.window.palette, nullptr);
    EXPECT_EQ(hostwin32::WindowImage(shown.window.hwnd).At(0, 0), RGB(255, 255, 255));
  }
}

TEST_F(PatternWindowTest, ReleasingTheCanvasFreesEverythingAndCanBeRepeated) {
  // Covers a canvas with a palette and one without.
  for (int depth : {8, 32}) {
    SCOPED_TRACE(depth);
    Start({0, 0, 1024, 768}, depth);
    ShownWindow shown({0, 0, 1024, 768});
    shown.window.ReleaseCanvas();
    EXPECT_EQ(shown.window.memDC, nullptr);
    EXPECT_EQ(shown.window.palette, nullptr);
    EXPECT_EQ(hostwin32::LiveGdiObjects().total(), 0);
    hostwin32::ClearCallLog();
    shown.window.ReleaseCanvas();
    // The second release must find nothing left to free and make no call at all; deleting a handle
    // twice would show up here or as misuse below.
    EXPECT_TRUE(hostwin32::CallLog().empty());
    EXPECT_EQ(hostwin32::GdiMisuse(), 0);
  }
}

TEST_F(PatternWindowTest, DestroyAfterTheWindowIsGoneDoesNothing) {
  Start({0, 0, 1024, 768});
  ShownWindow shown({0, 0, 1024, 768});
  // SendMessageA returns only after the message is handled, so the window and its canvas are
  // already gone on the next line.
  SendMessageA(shown.window.hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(shown.window.hwnd));
  EXPECT_EQ(hostwin32::LiveGdiObjects().total(), 0);
  hostwin32::ClearCallLog();
  shown.window.Destroy();
  EXPECT_TRUE(hostwin32::CallLog().empty());
}

TEST_F(PatternWindowTest, KeysAndClicks) {
  Start({0, 0, 1024, 768});
  ShownWindow shown({0, 0, 1024, 768});
  HWND hwnd = shown.window.hwnd;

  hostwin32::ClearCallLog();
  SendMessageA(hwnd, WM_KEYDOWN, 'A', 0);
  EXPECT_TRUE(hostwin32::CallsMatching("PostMessageA").empty());
  EXPECT_TRUE(hostwin32::CallsMatching("PostQuitMessage").empty());

  SendMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(hostwin32::CallsMatching("PostMessageA"),
            std::vector<std::string>{"PostMessageA 16"});  // WM_CLOSE
  // Escape only posts WM_CLOSE, and no message loop runs here to deliver it, so the window is
  // still there.
  EXPECT_TRUE(IsWindow(hwnd));

  hostwin32::ClearCallLog();
  SendMessageA(hwnd, WM_LBUTTONDOWN, 1, 0);
  EXPECT_EQ(hostwin32::CallsMatching("PostQuitMessage"), std::vector<std::string>{"PostQuitMessage 0"});
  // A click asks the message loop to end with exit code 0 and leaves the window and its canvas in
  // place.
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_NE(shown.window.memDC, nullptr);
}

TEST_F(PatternWindowTest, CanvasesTooSmallForAGridStayBlack) {
  // One short side is enough to give up the grid in both directions: 9 x 600 and 800 x 5 must
  // report zero columns and zero rows, just as 9 x 9 does.
  const RECT sizes[] = {{0, 0, 9, 9}, {0, 0, 1, 1}, {0, 0, 9, 600}, {0, 0, 800, 5}};
  for (const RECT& size : sizes) {
    SCOPED_TRACE(testing_desktop::Describe(size));
    Start(size);
    ShownWindow shown(size);
    EXPECT_EQ(shown.window.columns, 0);
    EXPECT_EQ(shown.window.rows, 0);
    std::string first;
    EXPECT_EQ(CountMismatches(
                  hostwin32::WindowImage(shown.window.hwnd), [](int, int) { return kBlack; }, &first),
              0)
        << first;
  }
}

}  // namespace

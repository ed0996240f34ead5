// The popup window in the test process: its rectangle and owner, the frame
// cycle's docking, presenting and painting, Init and Quit, and the window
// procedure's reactions to timer, keys and mouse.
#include "dialog_driver.h"
#include "entry_internal.h"
#include "frame_internal.h"
#include "placement_internal.h"
#include "plugin_fixture.h"
#include "render_internal.h"
#include "resource.h"
#include "vis_version.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <vector>

namespace {

// The frame surface as the window should show it: doubled in double size.
// Every pixel of the window but those in `unseen` (in window pixels).
void ExpectWindowShowsFrame(const Image &window, const Image &frame, int scale,
                            const RECT &unseen = {}) {
  ASSERT_EQ(window.width, frame.width * scale);
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x)
      if (x < unseen.left || x >= unseen.right || y < unseen.top || y >= unseen.bottom) {
        ASSERT_EQ(PixelAt(window, x, y), PixelAt(frame, x / scale, y / scale)) << x << "," << y;
      }
}

class Window : public PluginRun {};

TEST_F(Window, SizeFollowsTheHostWidth) {
  struct Case {
    int module, hostWidth, width, height;
  } cases[] = {{0, 400, SkinWidth, AnalyzerHeight},
               {0, 401, 2 * SkinWidth, 2 * AnalyzerHeight},
               {1, 400, SkinWidth, VUMeterHeight},
               {1, 401, 2 * SkinWidth, 2 * VUMeterHeight}};
  for (const Case &c : cases) {
    const TestTrace trace(testing::Message()
                          << "module " << c.module << ", host width " << c.hostWidth);
    moduleIndex = c.module;
    hostRect = Rect(100, 300, c.hostWidth, 116);
    Reload(); // else a double size left set by the run before stays
    ASSERT_EQ(Start(), 0);
    ExpectRect(VisRect(), Rect(100, 416, c.width, c.height));
    Frames(1);
    ExpectRect(VisRect(), Rect(100, 416, c.width, c.height));
    EXPECT_EQ(Placement.DoubleSize, c.hostWidth > 400);
    Stop();
  }
}

// Above: the window's bottom edge on the host's top edge, whatever its
// height; below: its top edge on the host's bottom edge.
TEST_F(Window, DocksAboveOrBelowTheHost) {
  struct Case {
    int module;
    uint8_t mode;
    int hostWidth, top;
  } cases[] = {{0, ModeAttached | ModeAtTop, 275, 100 - AnalyzerHeight},
               {0, ModeAttached | ModeAtTop, 401, 100 - 2 * AnalyzerHeight},
               {0, ModeAttached, 275, 216},
               {0, ModeAttached, 401, 216},
               {1, ModeAttached | ModeAtTop, 275, 100 - VUMeterHeight},
               {1, ModeAttached | ModeAtTop, 401, 100 - 2 * VUMeterHeight},
               {1, ModeAttached, 275, 216},
               {1, ModeAttached, 401, 216}};
  for (const Case &c : cases) {
    const TestTrace trace(testing::Message() << "module " << c.module << ", mode " << int(c.mode)
                                             << ", width " << c.hostWidth);
    moduleIndex = c.module;
    settings = SettingsSection(ModuleNames[c.module], c.mode, 0, 0);
    Reload();
    hostRect = Rect(40, 100, c.hostWidth, 116);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(VisRect().top, c.top);
    EXPECT_EQ(VisRect().left, 40);
    EXPECT_EQ(GetWindow(ModuleLife.VisWindow, GW_OWNER), host);
    Stop();
  }
}

TEST_F(Window, DockedAboveMayReachOffTheScreen) {
  settings = SettingsSection("Analyzer", ModeAttached | ModeAtTop, 0, 0);
  hostRect = Rect(10, 20, 275, 116);
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(VisRect().top, 20 - AnalyzerHeight);
}

TEST_F(Window, MarkedHostShiftsTheDockedWindow) {
  userData = HostMarker;
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(ModuleLife.HostMarkerSeen, 1);
  EXPECT_EQ(VisRect().left, hostRect.left + 26);
  MoveHost(Rect(150, 300, 275, 116));
  Frames(1);
  EXPECT_EQ(VisRect().left, 176);
}

TEST_F(Window, FollowsTheHostsLeftTopAndBottomEdges) {
  ASSERT_EQ(Start(), 0);
  const RECT moves[] = {Rect(250, 300, 275, 116), Rect(250, 330, 275, 116),
                        Rect(250, 330, 275, 150)};
  for (const RECT &r : moves) {
    MoveHost(r);
    Frames(1);
    ExpectRect(VisRect(), Rect(r.left, r.bottom, SkinWidth, AnalyzerHeight));
  }
}

// The one change of the host's width after which the window's real size is
// not the size the plug-in draws: the docked window neither moves nor
// resizes, while the frames are drawn at double size.
TEST_F(Window, HostWidenedByItsRightEdgeAloneMovesAndResizesNothing) {
  ASSERT_EQ(Start(), 0);
  const RECT before = VisRect();
  MoveHost({hostRect.left, hostRect.top, hostRect.left + 500, hostRect.bottom});
  Frames(1);
  ExpectRect(VisRect(), before);
  EXPECT_EQ(Placement.DoubleSize, 1);
  EXPECT_EQ(Placement.WindowWidth, 2 * SkinWidth);
  EXPECT_EQ(Placement.WindowHeight, 2 * AnalyzerHeight);
}

TEST_F(Window, FreeWindowOpensAtItsPlaceWithoutOwnerAndNeverMoves) {
  ASSERT_EQ(StartFree(300, 200), 0);
  ExpectRect(VisRect(), Rect(300, 200, SkinWidth, AnalyzerHeight));
  EXPECT_EQ(GetWindow(ModuleLife.VisWindow, GW_OWNER), nullptr);
  MoveHost(Rect(0, 0, 500, 116));
  Frames(2);
  ExpectRect(VisRect(), Rect(300, 200, SkinWidth, AnalyzerHeight));
  EXPECT_EQ(Placement.WindowWidth, 2 * SkinWidth) << "the computed size still follows the host";
}

// A stored place that shows no strip to grab on any monitor opens in the
// work area, at the edge nearest to it, and Quit stores where the window
// was; a place that still shows a strip is kept as it is.
TEST_F(Window, FloatingWindowOpensWhereItCanBeGrabbed) {
  const RECT w = WorkArea();
  const int32_t width = SkinWidth, height = AnalyzerHeight;
  const int32_t right = w.right - width, bottom = w.bottom - height;
  struct Case {
    int32_t x, y, expectedX, expectedY;
  } cases[] = {
      {5000, 5000, right, bottom},
      {-3000, 100, w.left, 100},
      {100, -3000, 100, w.top},
      {-3000, -3000, w.left, w.top},
      {300, 200, 300, 200},
      {w.right - 8, 200, w.right - 8, 200}, // eight columns still show
      {w.right - 7, 200, right, 200},       // seven do not
      {w.left - width + 8, 200, w.left - width + 8, 200},
      {300, w.bottom - 8, 300, w.bottom - 8}, // eight rows
      {300, w.top - height + 7, 300, w.top},
  };
  for (const Case &c : cases) {
    const TestTrace trace(testing::Message() << "stored " << c.x << "," << c.y);
    settings = SettingsSection("Analyzer", 0, c.x, c.y);
    ASSERT_EQ(Start(), 0);
    ExpectRect(VisRect(), Rect(c.expectedX, c.expectedY, width, height));
    module->Quit(module);
    module = nullptr;
    EXPECT_EQ(FileBytes(testing_host::IniPath()),
              SettingsSection("Analyzer", 0, c.expectedX, c.expectedY));
    Stop();
  }
  settings.clear();
}

// The same rule on a desktop of two monitors, the second left of the first
// with a negative origin, as the nearest monitor's work area gives it.
TEST(ReachablePlace, KeepsAStripOnTheNearestWorkArea) {
  const RECT second = {-1920, -200, 0, 880}; // work area left of the primary monitor
  struct Case {
    RECT window;
    POINT expected;
  } cases[] = {
      {Rect(-1000, 300, 275, 46), {-1000, 300}},   // wholly on it
      {Rect(-8, 300, 275, 46), {-8, 300}},         // eight columns on it
      {Rect(-2187, 300, 275, 46), {-2187, 300}},   // eight columns at its left edge
      {Rect(-3000, 300, 275, 46), {-1920, 300}},   // beyond its left edge
      {Rect(-1000, -900, 275, 46), {-1000, -200}}, // above its top
      {Rect(-1000, 2000, 275, 46), {-1000, 834}},  // below its bottom
      {Rect(-2188, 300, 275, 17), {-1920, 300}},   // seven columns do not
      {Rect(-1000, 873, 550, 34), {-1000, 846}},   // seven rows show
      {Rect(-1000, 300, 2500, 46), {-1000, 300}},  // larger than the area, partly on it
      {Rect(5000, 300, 2500, 46), {-1920, 300}},   // larger and off it: its left edge shows
  };
  for (const Case &c : cases) {
    const TestTrace trace(testing::Message() << c.window.left << "," << c.window.top);
    const POINT place = ReachablePlace(c.window, second);
    EXPECT_EQ(place.x, c.expected.x);
    EXPECT_EQ(place.y, c.expected.y);
  }
}

// A task bar that grows can take the rows a floating window showed; the
// platform then announces a new work area, and the window comes back into it
// at once, by Init's rule, and Quit stores that place. Wine's monitors change
// their work areas only with the display settings (desktops_test.cpp changes
// those), so here the window is dragged where no monitor shows it, and the
// platform's own announcement of a work area follows.
TEST_F(Window, AWorkAreaChangeBringsBackAWindowWithNothingToGrab) {
  const RECT w = WorkArea();
  ASSERT_EQ(StartFree(300, 200), 0);
  constexpr int32_t Unseen = 5000; // beyond every monitor, both ways
  const RECT start = VisRect();
  SendMouse(ModuleLife.VisWindow, WM_LBUTTONDOWN, 0, 0, MK_LBUTTON);
  SendMouse(ModuleLife.VisWindow, WM_MOUSEMOVE, Unseen - start.left, Unseen - start.top,
            MK_LBUTTON);
  SendMouse(ModuleLife.VisWindow, WM_LBUTTONUP, 0, 0, 0);
  ASSERT_EQ(VisRect().left, Unseen);
  ASSERT_EQ(VisRect().top, Unseen);
  ASSERT_TRUE(SetWorkArea(w));
  const int32_t x = w.right - SkinWidth, y = w.bottom - AnalyzerHeight;
  ExpectRect(VisRect(), Rect(x, y, SkinWidth, AnalyzerHeight));
  module->Quit(module);
  module = nullptr;
  EXPECT_EQ(FileBytes(testing_host::IniPath()), SettingsSection("Analyzer", 0, x, y));
}

// Configure lets a docked window go where its host had put it; off every
// monitor, it moves into the work area.
TEST_F(Window, LettingGoOfADockedWindowOffTheScreenBringsItBack) {
  const RECT w = WorkArea();
  hostRect = Rect(100, w.bottom + 100, 275, 116); // the player below the screen's bottom
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(VisRect().top, w.bottom + 216);
  RunDialog(
      VIS_CONFIG_CAPTION, [&] { ShowConfig(module, nullptr); },
      [](HWND dialog) {
        Click(dialog, IDC_ATTACH);
        Click(dialog, IDC_OK);
      });
  ExpectRect(VisRect(), Rect(100, w.bottom - AnalyzerHeight, SkinWidth, AnalyzerHeight));
  EXPECT_EQ(Placement.WindowY, w.bottom - AnalyzerHeight);
}

// A minimised player's rectangle is its icon's: the docked window stays
// beside where the player showed, Quit stores that place, and once the
// player is restored the window follows it again at the next frame.
TEST_F(Window, MinimisedPlayerIsNoPlaceToDock) {
  ASSERT_EQ(Start(), 0);
  const RECT docked = VisRect();
  ShowWindow(host, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(host));
  Frames(3);
  ExpectRect(VisRect(), docked);
  // Restored elsewhere: its place while minimised was moved meanwhile.
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  GetWindowPlacement(host, &placement);
  placement.rcNormalPosition = Rect(400, 350, 275, 116);
  placement.showCmd = SW_SHOWMINNOACTIVE;
  SetWindowPlacement(host, &placement);
  Frames(2);
  ExpectRect(VisRect(), docked);
  ShowWindow(host, SW_RESTORE);
  Frames(1);
  ExpectRect(VisRect(), Rect(400, 466, SkinWidth, AnalyzerHeight));
  ShowWindow(host, SW_MINIMIZE);
  Frames(1);
  module->Quit(module);
  module = nullptr;
  EXPECT_EQ(FileBytes(testing_host::IniPath()),
            "[QZVis 1.1 Analyzer]\r\nMode=1\r\nX=400\r\nY=466\r\n");
}

// A player that starts minimised: the window docks where the player will show.
TEST_F(Window, StartedBesideAMinimisedPlayerDocksToItsRestoredPlace) {
  OpenHost();
  ShowWindow(host, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(host));
  module = GetModule(0);
  ASSERT_EQ(Init(), 0);
  ExpectRect(VisRect(), Rect(hostRect.left, hostRect.bottom, SkinWidth, AnalyzerHeight));
  Frames(2);
  ExpectRect(VisRect(), Rect(hostRect.left, hostRect.bottom, SkinWidth, AnalyzerHeight));
}

TEST_F(Window, AlwaysOnTopFromTheStart) {
  for (uint8_t mode : {uint8_t(ModeAttached | ModeAlwaysOnTop), uint8_t(ModeAttached)}) {
    settings = SettingsSection("Analyzer", mode, 0, 0);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ((GetWindowLongA(ModuleLife.VisWindow, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0,
              (mode & ModeAlwaysOnTop) != 0);
    EXPECT_TRUE(IsWindowVisible(ModuleLife.VisWindow));
    Stop();
  }
}

// Every Init starts a run afresh, but for what an earlier run of the same
// load leaves: the wide bar's peak, and a double size left set, with which
// the window opens. The first frame measures the narrower host and draws at
// normal size; the docked window, whose host did not move, keeps its real
// size until it does.
TEST_F(Window, InitStartsAfreshButForTheWideBarPeakAndADoubleSizeLeftSetByAnEarlierRun) {
  hostRect = Rect(200, 300, 401, 116);
  player.playingAnswer = 0; // no frame of the timer's: the spectrum rests
  ASSERT_EQ(Start(), 0);
  Fill(0x7F); // loud levels
  Frames(5);
  ASSERT_EQ(Renderers.WideBarPeak, 5) << "the wide bar's peak falls a row per frame";
  ASSERT_NE(Renderers.CurrentLevel, 0);
  Stop();

  hostRect = Rect(200, 300, 275, 116);
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Renderers.FramePhase, 0);
  EXPECT_EQ(Renderers.CurrentLevel, 0);
  EXPECT_EQ(Renderers.PeakLevel, 1);
  for (int slot = 1; slot <= 3; ++slot)
    EXPECT_EQ(Renderers.LevelHistory[slot], 0) << "slot " << slot;
  for (int32_t peak : Renderers.BarPeaks)
    EXPECT_EQ(peak, 23);
  EXPECT_EQ(Renderers.WideBarPeak, 5);
  EXPECT_EQ(ModuleLife.HostPlaying, 0);
  ExpectRect(VisRect(), Rect(200, 416, 2 * SkinWidth, 2 * AnalyzerHeight));
  Frames(1);
  EXPECT_EQ(Placement.DoubleSize, 0);
  EXPECT_EQ(Placement.WindowWidth, SkinWidth);
  ExpectRect(VisRect(), Rect(200, 416, 2 * SkinWidth, 2 * AnalyzerHeight));
}

// The window, its skin and its frames are those of the record that Init is
// handed, whatever the getter was last called with: players list the modules
// first and start the record they kept. A host's copy of a record is the
// module whose entry points it holds; only a record of neither falls back
// to the last getter call.
TEST_F(Window, TheRecordHandedToInitDecidesTheModule) {
  const auto OtherRender = [](winampVisModule *) -> int32_t { return 0; };
  struct Case {
    const char *name;
    std::vector<int> getterCalls;
    int record;         // 0 Analyzer, 1 VU-Meter
    bool copy, neither; // a copy of the record; one with another Render
    int32_t height;
  } cases[] = {
      {"the player's order", {1}, 1, false, false, VUMeterHeight},
      {"1, then 0, then the VU-Meter", {1, 0}, 1, false, false, VUMeterHeight},
      {"a listing, then the VU-Meter", {0, 1, 2}, 1, false, false, VUMeterHeight},
      {"a listing, then the Analyzer", {0, 1, 2}, 0, false, false, AnalyzerHeight},
      {"a listing, then a copy of the VU-Meter", {0, 1, 2}, 1, true, false, VUMeterHeight},
      {"a record of neither after 1", {1}, 0, true, true, VUMeterHeight},
      {"a record of neither after a listing", {0, 1, 2}, 1, true, true, AnalyzerHeight},
  };
  for (const Case &c : cases) {
    const TestTrace trace(c.name);
    OpenHost();
    winampVisModule *record = c.record == 1 ? &VUMeterModule : &AnalyzerModule;
    winampVisModule copy = *record;
    for (int index : c.getterCalls)
      GetModule(index);
    if (c.neither)
      copy.Render = OtherRender;
    module = c.copy ? &copy : record;
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Placement.WindowHeight, c.height);
    ExpectRect(VisRect(), Rect(hostRect.left, hostRect.bottom, SkinWidth, c.height));
    BITMAP skin;
    GetObjectA(FrameCycle.SkinBitmap, sizeof skin, &skin);
    EXPECT_EQ(skin.bmHeight, c.height) << "the skin of the record's module";
    Stop();
  }
}

// A listing while a module runs, from the player's preferences, changes
// nothing of the running module: its size, its skin and its double-clicks.
TEST_F(Window, AListingDuringARunLeavesTheRunningModule) {
  struct Case {
    int module;
    std::vector<int> getterCalls;
  } cases[] = {{0, {0, 1, 2}}, {1, {0, 1, 2}}, {0, {1}}, {1, {0}}};
  for (const Case &c : cases) {
    const TestTrace trace(testing::Message() << "module " << c.module << ", "
                                             << c.getterCalls.size() << " getter calls");
    moduleIndex = c.module;
    ASSERT_EQ(Start(), 0);
    const int32_t height = c.module == 1 ? VUMeterHeight : AnalyzerHeight;
    Fill(0);
    Frames(30); // every marker at rest
    const Image before = Frame();
    for (int index : c.getterCalls)
      GetModule(index);
    Frames(3);
    EXPECT_TRUE(Frame().rgb == before.rgb) << "the frame changed";
    ExpectRect(VisRect(), Rect(hostRect.left, hostRect.bottom, SkinWidth, height));
    const int y = c.module == 1 ? VUMeterLevelClickRows.first : AnalyzerLevelClickRows.first;
    SendMessageA(ModuleLife.VisWindow, WM_LBUTTONDBLCLK, 0,
                 MAKELPARAM(LeftLevelClickColumns.first, y));
    EXPECT_EQ(Interaction.DisplayFlags, ShowSpectrum)
        << "the double-click still switches the level bars";
    Stop();
    Reload(); // else the switch carries over to the next run
  }
}

TEST_F(Window, PresentingAndPaintingShowTheFrame) {
  for (int width : {275, 401}) {
    const TestTrace trace(width);
    hostRect = Rect(100, 300, width, 116);
    ASSERT_EQ(Start(), 0);
    Fill(128);
    Frames(3);
    const int scale = width > 400 ? 2 : 1;
    ExpectWindowShowsFrame(WindowPixels(), Frame(), scale);

    // Spoil the window's picture, then let a paint restore it.
    HDC dc = GetDC(ModuleLife.VisWindow);
    PatBlt(dc, 0, 0, Placement.WindowWidth, Placement.WindowHeight, BLACKNESS);
    ReleaseDC(ModuleLife.VisWindow, dc);
    InvalidateRect(ModuleLife.VisWindow, nullptr, TRUE);
    UpdateWindow(ModuleLife.VisWindow);
    ExpectWindowShowsFrame(WindowPixels(), Frame(), scale);
    Stop();
  }
}

// Frames send the window only what changed: pixels spoilt where no frame
// changes anything stay spoilt, until a paint shows the whole frame again.
TEST_F(Window, FramesSendOnlyWhatChanged) {
  for (int width : {275, 401}) {
    const TestTrace trace(width);
    hostRect = Rect(100, 300, width, 116);
    ASSERT_EQ(Start(), 0);
    const int scale = width > 400 ? 2 : 1;
    DrainMessages(&player); // the first paint: until then every frame goes whole
    Fill(128);
    Frames(4); // from the third frame on, every frame is the same
    ExpectWindowShowsFrame(WindowPixels(), Frame(), scale);

    // The skin's top row never changes; the spectrum does below.
    HDC dc = GetDC(ModuleLife.VisWindow);
    PatBlt(dc, 0, 0, Placement.WindowWidth, scale, BLACKNESS);
    ReleaseDC(ModuleLife.VisWindow, dc);
    Frames(1);
    EXPECT_EQ(PixelAt(WindowPixels(), 5, 0), 0u) << "an unchanged frame sent the window nothing";
    Fill(0);
    Frames(1);
    const Image changed = WindowPixels();
    EXPECT_EQ(PixelAt(changed, 5, 0), 0u) << "the top row went again";
    const Image frame = Frame();
    for (int y = scale; y < changed.height; ++y)
      for (int x = 0; x < changed.width; ++x)
        ASSERT_EQ(PixelAt(changed, x, y), PixelAt(frame, x / scale, y / scale)) << x << "," << y;

    InvalidateRect(ModuleLife.VisWindow, nullptr, TRUE);
    UpdateWindow(ModuleLife.VisWindow);
    ExpectWindowShowsFrame(WindowPixels(), Frame(), scale);
    Stop();
  }
}

// A part of the window that comes into view shows what it showed when it was
// last visible. The first frame that changes anything afterwards sends the
// whole frame, before any paint; here it changes only the spectrum's rows,
// where the frame before it changed only the level bars' (switched off),
// which the part did not get. The platform clips the window's drawing to its
// window region as it does to what covers it.
TEST_F(Window, AFrameSendsTheWholeFrameOnceMoreOfTheWindowShows) {
  const auto region = [](std::vector<RECT> parts) {
    return [parts] {
      HRGN shape = CreateRectRgn(0, 0, 0, 0);
      for (const RECT &r : parts) {
        HRGN part = CreateRectRgnIndirect(&r);
        CombineRgn(shape, shape, part, RGN_OR);
        DeleteObject(part);
      }
      SetWindowRgn(ModuleLife.VisWindow, shape, FALSE); // no paint: the frame alone must mend it
    };
  };
  const auto resize = [](int32_t width, int32_t height) {
    return [=] {
      SetWindowPos(ModuleLife.VisWindow, nullptr, 0, 0, width ? width : Placement.WindowWidth,
                   height ? height : Placement.WindowHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    };
  };
  constexpr int32_t W = SkinWidth, H = AnalyzerHeight;
  const struct Case {
    const char *name;
    std::function<void()> before, after;
    RECT unseen = {}; // what `after` leaves out of view
  } cases[] = {
      {"one rectangle, then all", region({{0, 0, W / 2, H}}),
       [] { SetWindowRgn(ModuleLife.VisWindow, nullptr, FALSE); }},
      {"one rectangle, then a larger one", region({{0, 0, W / 2, H}}), region({{0, 0, W, H}})},
      {"two rectangles, then two others in the same box",
       region({{0, 0, W / 4, H}, {3 * W / 4, 0, W, H}}),
       region({{0, 0, W / 2, H}, {3 * W / 4, 0, W, H}}),
       {W / 2, 0, 3 * W / 4, H}},
      {"two rectangles, then all in the same box", region({{0, 0, W / 4, H}, {3 * W / 4, 0, W, H}}),
       [] { SetWindowRgn(ModuleLife.VisWindow, nullptr, FALSE); }},
      {"hidden, then shown", [] { ShowWindow(ModuleLife.VisWindow, SW_HIDE); },
       [] { ShowWindow(ModuleLife.VisWindow, SW_SHOWNOACTIVATE); }},
      {"made smaller from outside, then its size again", resize(W / 2, H / 2), resize(0, 0)},
  };
  for (const Case &c : cases) {
    const TestTrace trace(c.name);
    ASSERT_EQ(Start(), 0);
    DrainMessages(&player); // the first paint
    Fill(128);
    Frames(4); // from the third frame on, every frame is the same
    ExpectWindowShowsFrame(WindowPixels(), Frame(), 1);
    c.before();
    SetSwitches(ShowSpectrum);
    Frames(1);
    c.after();
    SetSwitches(0);
    Frames(1);
    ExpectWindowShowsFrame(WindowPixels(), Frame(), 1, c.unseen);
    Stop();
    Reload(); // else the switches carry over to the next run
  }
}

// Whatever happens to the window between frames, after every frame it shows
// the whole frame: a long random run of frames of every kind, double size
// switching (with and without a new docking), a window that covers part of
// it and goes, and paints of random parts, at once or later.
class PresentedFrames : public PluginRun, public ::testing::WithParamInterface<int> {
protected:
  void SetUp() override {
    PluginRun::SetUp();
    moduleIndex = GetParam();
  }
  void TearDown() override {
    if (cover)
      DestroyWindow(cover);
    PluginRun::TearDown();
  }

  // The window's client area against the frame, doubled in double size,
  // where both reach and no other window covers it.
  void ExpectWholeFrame(int step) {
    Image window, frame = Frame();
    ASSERT_TRUE(CaptureWindow(ModuleLife.VisWindow, window));
    const int scale = Placement.DoubleSize ? 2 : 1;
    RECT hidden = {};
    if (cover && IsWindowVisible(cover)) {
      GetWindowRect(cover, &hidden);
      MapWindowPoints(nullptr, ModuleLife.VisWindow, reinterpret_cast<POINT *>(&hidden), 2);
    }
    int compared = 0;
    for (int y = 0; y < std::min(window.height, frame.height * scale); ++y)
      for (int x = 0; x < std::min(window.width, frame.width * scale); ++x) {
        if (x >= hidden.left && x < hidden.right && y >= hidden.top && y < hidden.bottom)
          continue;
        ++compared;
        ASSERT_EQ(PixelAt(window, x, y), PixelAt(frame, x / scale, y / scale))
            << "step " << step << ", pixel " << x << "," << y << ", double size "
            << int(Placement.DoubleSize) << ", covered " << hidden.left << "," << hidden.top
            << " to " << hidden.right << "," << hidden.bottom;
      }
    ASSERT_GT(compared, 0) << "step " << step;
  }

  HWND cover = nullptr; // a window of the test's own above part of the plug-in's
};

INSTANTIATE_TEST_SUITE_P(BothModules, PresentedFrames, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(info.param == 1 ? "VUMeter" : "Analyzer");
                         });

TEST_P(PresentedFrames, TheWindowShowsTheWholeFrameAfterEveryPresent) {
  ASSERT_EQ(Start(), 0);
  cover = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "",
                          WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(cover, nullptr);
  std::mt19937 random(1225);
  auto below = [&](unsigned n) { return int(random() % n); };
  Signal music;
  int frames = 0;
  for (int step = 0; step < 3000; ++step) {
    const int action = below(100);
    if (action < 6) { // double size switches; the window is docked anew or not
      const int width = hostRect.right - hostRect.left > 400 ? 275 : 550;
      RECT r = hostRect;
      r.right = r.left + width;
      if (below(2))
        r.bottom += below(2) ? 1 : -1;
      MoveHost(r);
    } else if (action < 10) { // a window covers part of the plug-in's, or goes
      if (IsWindowVisible(cover)) {
        ShowWindow(cover, SW_HIDE);
      } else {
        const RECT at = VisRect();
        SetWindowPos(cover, HWND_TOPMOST, at.left + below(300) - 20, at.top + below(60) - 20,
                     10 + below(200), 5 + below(60), SWP_NOACTIVATE | SWP_SHOWWINDOW);
      }
    } else if (action < 14) { // a part is painted, at once or later
      const RECT part = {below(400), below(80), below(600), below(100)};
      InvalidateRect(ModuleLife.VisWindow, &part, FALSE);
      if (below(2))
        UpdateWindow(ModuleLife.VisWindow);
    } else if (action < 20) {
      DrainMessages(&player);
    } else {
      const int kind = below(10);
      if (kind < 5) {
        FillWaveform(music, ++frames, 25, module->waveformData);
      } else if (kind < 7) {
        for (auto &channel : module->waveformData)
          for (unsigned char &byte : channel)
            byte = uint8_t(random());
      } else {
        Fill(uint8_t(kind == 9 ? 0 : random())); // levels and bars come to rest
      }
      if (below(20) == 0)
        DoubleClickSwitch(below(2) ? ShowSpectrum : ShowLevelBars);
      HostPlays(below(8) != 0);
      module->Render(module);
      ExpectWholeFrame(step);
    }
  }
}

TEST_F(Window, HostWindowGoneKeepsPlaceAndStillDraws) {
  // A free window has no owner and outlives the host window.
  ASSERT_EQ(StartFree(300, 200), 0);
  const RECT before = VisRect();
  CloseHost();
  Fill(128);
  Frames(3);
  ExpectRect(VisRect(), before);
  EXPECT_EQ(Placement.WindowWidth, SkinWidth);
  EXPECT_EQ(testing_host::LitRanges(Frame(), true, LevelBarTop, LeftLevelLeft, LeftLevelInner),
            "7-135");
  ExpectWindowShowsFrame(WindowPixels(), Frame(), 1);
}

TEST_F(Window, DockedWindowGoesWithItsHostAndNothingUsesItAfterwards) {
  ASSERT_EQ(Start(), 0);
  HWND window = ModuleLife.VisWindow;
  CloseHost(); // takes the owned window along
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(ModuleLife.VisWindow, nullptr);
  const int32_t phase = Renderers.FramePhase;
  EXPECT_EQ(module->Render(module), 0);
  EXPECT_EQ(Renderers.FramePhase, phase);
  HDC frame = FrameCycle.FrameDC;
  module->Quit(module);
  EXPECT_EQ(GetObjectType(frame), 0u) << "Quit still releases the surfaces";
  EXPECT_FALSE(testing_host::ClassRegistered());
  module = nullptr;
}

TEST_F(Window, QuitReleasesEverythingOnce) {
  ASSERT_EQ(Start(), 0);
  HWND window = ModuleLife.VisWindow;
  HMENU menu = Interaction.PopupMenu;
  HDC frame = FrameCycle.FrameDC, skin = FrameCycle.SkinDC;
  HGDIOBJ objects[] = {FrameCycle.FrameBitmap, FrameCycle.SkinBitmap, FrameCycle.SkinCopyBitmap,
                       FrameCycle.BackgroundBrush};
  module->Quit(module);
  EXPECT_EQ(ModuleLife.VisWindow, nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_EQ(GetObjectType(frame), 0u);
  EXPECT_EQ(GetObjectType(skin), 0u);
  for (HGDIOBJ o : objects)
    EXPECT_EQ(GetObjectType(o), 0u);
  EXPECT_FALSE(testing_host::ClassRegistered());

  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "quit request posted";
  EXPECT_EQ(msg.wParam, 0u);

  module->Quit(module); // a second Quit finds nothing to release
  const int32_t phase = Renderers.FramePhase;
  EXPECT_EQ(module->Render(module), 0);
  EXPECT_EQ(Renderers.FramePhase, phase) << "a Render after Quit draws nothing";
  module = nullptr;
}

TEST_F(Window, CloseFromTheMenuEndsTheModule) {
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(SendMessageA(ModuleLife.VisWindow, WM_COMMAND, IDM_CLOSE, 0), 0);
  EXPECT_EQ(ModuleLife.VisWindow, nullptr);
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  // The player's own Quit and Render afterwards touch nothing.
  module->Quit(module);
  EXPECT_EQ(module->Render(module), 0);
}

TEST_F(Window, RepeatedRunsStartAfresh) {
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(Start(), 0) << "run " << run;
    Fill(0);
    Frames(1);
    EXPECT_EQ(testing_host::LitRanges(Frame(), true, LevelBarTop, LeftLevelLeft, LeftLevelInner),
              "133-135");
    Stop();
  }
}

// Starts a module whose Init must fail, dismissing the message box from a
// second thread; returns the box's text.
class InitFailure : public PluginRun {
protected:
  std::string StartAndDismiss() {
    int32_t result = -1;
    const testing_host::InitBox box = testing_host::DismissInitBox([&] { result = Start(); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(box.owner, host) << "the box belongs to the player's window";
    EXPECT_EQ(ModuleLife.VisWindow, nullptr);
    return box.text;
  }

  void TearDown() override {
    PluginRun::TearDown();
    UnregisterClassA(VIS_WINDOW_CLASS, GetModuleHandleA(nullptr));
  }
};

TEST_F(InitFailure, ClassCannotBeRegistered) {
  WNDCLASSA c = {};
  c.lpfnWndProc = DefWindowProcA;
  c.hInstance = GetModuleHandleA(nullptr);
  c.lpszClassName = VIS_WINDOW_CLASS;
  ASSERT_TRUE(RegisterClassA(&c));
  EXPECT_EQ(StartAndDismiss(), "Error registering window class");
}

// A hook refuses the creation of the plug-in's window, as the platform does
// when it runs out of windows.
LRESULT CALLBACK RefusePluginWindow(int code, WPARAM wParam, LPARAM lParam) {
  char name[32] = {};
  if (code == HCBT_CREATEWND && GetClassNameA(HWND(wParam), name, sizeof name) &&
      std::string(name) == VIS_WINDOW_CLASS)
    return 1;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(InitFailure, WindowCannotBeCreated) {
  HHOOK hook = SetWindowsHookExA(WH_CBT, RefusePluginWindow, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(StartAndDismiss(), "Error creating window");
  UnhookWindowsHookEx(hook);
  EXPECT_FALSE(testing_host::ClassRegistered()) << "a class left registered fails every later Init";
  Stop();
  ASSERT_EQ(Start(), 0) << "the user can start the module again";
  EXPECT_NE(ModuleLife.VisWindow, nullptr);
}

// ---- The window procedure --------------------------------------------------

class WindowProc : public PluginRun {
protected:
  LRESULT Send(UINT message, WPARAM wParam = 0, int x = 0, int y = 0) {
    return SendMessageA(ModuleLife.VisWindow, message, wParam, MAKELPARAM(x, y));
  }
};

TEST_F(WindowProc, TimerRendersUnlessTheHostAnswersExactlyOne) {
  ASSERT_EQ(Start(), 0);
  const int answers[] = {0, 2, 3, -1, 1};
  for (int answer : answers) {
    const TestTrace trace(answer);
    player.playingAnswer = answer;
    const int32_t phase = Renderers.FramePhase;
    const int queries = player.playingQueries;
    Tick();
    EXPECT_EQ(player.playingQueries, queries + 1);
    EXPECT_EQ(ModuleLife.HostPlaying, answer == 1);
    EXPECT_EQ(Renderers.FramePhase != phase, answer != 1) << "an idle frame is drawn";
  }
}

// When each idle frame was drawn.
std::vector<std::chrono::steady_clock::time_point> IdleFrameTimes;

int32_t __cdecl TimedRender(winampVisModule *module) {
  IdleFrameTimes.push_back(std::chrono::steady_clock::now());
  return RenderAnalyzer(module);
}

// The timer's own ticks draw the idle frames at the record's delayMs. Their
// mean spacing over ten periods lies near that delay and far from the usual
// 25 ms; the bounds leave a busy machine plenty of room.
TEST_F(WindowProc, IdleFramesComeAtTheRecordsDelay) {
  constexpr int Periods = 10;
  player.playingAnswer = 0;
  delayMs = 60;
  ASSERT_EQ(Start(), 0);
  IdleFrameTimes.clear();
  IdleFrameTimes.reserve(4 * Periods);
  module->Render = TimedRender;
  ASSERT_TRUE(PumpUntil(
      player, [] { return IdleFrameTimes.size() > Periods; }, WaitMs))
      << "only " << IdleFrameTimes.size() << " idle frames in " << testing_host::WaitMs << " ms";
  const double meanMs =
      std::chrono::duration<double, std::milli>(IdleFrameTimes[Periods] - IdleFrameTimes[0])
          .count() /
      Periods;
  EXPECT_GT(meanMs, 0.75 * delayMs);
  EXPECT_LT(meanMs, 3.0 * delayMs);
}

TEST_F(WindowProc, MarkedHostIsNeverAskedAndAlwaysPlays) {
  userData = HostMarker;
  player.playingAnswer = 0;
  ASSERT_EQ(Start(), 0);
  const int32_t phase = Renderers.FramePhase;
  Tick();
  Tick();
  EXPECT_EQ(player.playingQueries, 0);
  EXPECT_EQ(ModuleLife.HostPlaying, 1);
  EXPECT_EQ(Renderers.FramePhase, phase);
}

TEST_F(WindowProc, KeysAreForwardedUnchanged) {
  ASSERT_EQ(Start(), 0);
  SendMessageA(ModuleLife.VisWindow, WM_KEYDOWN, 'Z', 0x002C0001);
  SendMessageA(ModuleLife.VisWindow, WM_KEYUP, VK_SPACE, 0xC0390001);
  SendMessageA(ModuleLife.VisWindow, WM_CHAR, 'z', 0x002C0001);
  // Posted: they reach the host once this thread dispatches.
  EXPECT_TRUE(PumpUntil(
      player, [&] { return player.keys.size() >= 2; }, WaitMs))
      << "the keys did not reach the host";
  DrainMessages(&player);
  ASSERT_EQ(player.keys.size(), 2u);
  EXPECT_EQ(player.keys[0].message, UINT(WM_KEYDOWN));
  EXPECT_EQ(player.keys[0].wParam, WPARAM('Z'));
  EXPECT_EQ(player.keys[0].lParam, LPARAM(0x002C0001));
  EXPECT_EQ(player.keys[1].message, UINT(WM_KEYUP));
  EXPECT_EQ(player.keys[1].wParam, WPARAM(VK_SPACE));
  EXPECT_EQ(player.keys[1].lParam, LPARAM(0xC0390001));
}

TEST_F(WindowProc, DragMovesAFreeWindowWithTheLeftButtonAlone) {
  struct Case {
    WPARAM keys;
    bool moves;
  } cases[] = {{MK_LBUTTON, true},
               {MK_LBUTTON | MK_SHIFT, false},
               {MK_LBUTTON | MK_CONTROL, false},
               {MK_LBUTTON | MK_RBUTTON, false},
               {MK_LBUTTON | MK_MBUTTON, false},
               {0, false}};
  ASSERT_EQ(StartFree(300, 200), 0);
  for (const Case &c : cases) {
    const TestTrace trace(c.keys);
    MoveWindow(ModuleLife.VisWindow, 300, 200, Placement.WindowWidth, Placement.WindowHeight, TRUE);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 5);
    Send(WM_MOUSEMOVE, c.keys, 30, 15);
    ExpectRect(VisRect(),
               Rect(c.moves ? 320 : 300, c.moves ? 210 : 200, SkinWidth, AnalyzerHeight));
    if (c.moves) {
      EXPECT_EQ(Placement.WindowX, 320);
      EXPECT_EQ(Placement.WindowY, 210);
    }
    Send(WM_LBUTTONUP, 0, 30, 15);
    EXPECT_EQ(Interaction.Dragging, 0);
  }
}

// Each step moves the window by the cursor's offset from the grabbed point,
// at either size, and holds the cursor to the window's new rectangle until
// the release.
TEST_F(WindowProc, DragFollowsTheCursorAndConfinesItUntilRelease) {
  struct Case {
    int module, hostWidth, width, height;
  } cases[] = {{0, 275, SkinWidth, AnalyzerHeight},
               {0, 401, 2 * SkinWidth, 2 * AnalyzerHeight},
               {1, 401, 2 * SkinWidth, 2 * VUMeterHeight}};
  for (const Case &c : cases) {
    const TestTrace trace(testing::Message()
                          << "module " << c.module << ", host width " << c.hostWidth);
    moduleIndex = c.module;
    hostRect = Rect(100, 300, c.hostWidth, 116);
    ASSERT_EQ(StartFree(300, 200), 0);
    ExpectRect(VisRect(), Rect(300, 200, c.width, c.height));
    ClipCursor(nullptr);
    RECT screen;
    GetClipCursor(&screen);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 5);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 12, 9);
    ExpectRect(VisRect(), Rect(302, 204, c.width, c.height));
    RECT clip;
    GetClipCursor(&clip);
    ExpectRect(clip, Rect(302, 204, c.width, c.height));
    // Relative to the window, which has moved by now.
    Send(WM_MOUSEMOVE, MK_LBUTTON, 30, 15);
    ExpectRect(VisRect(), Rect(322, 214, c.width, c.height));
    GetClipCursor(&clip);
    ExpectRect(clip, Rect(322, 214, c.width, c.height));
    Send(WM_LBUTTONUP, 0, 30, 15);
    GetClipCursor(&clip);
    ExpectRect(clip, screen);
    EXPECT_EQ(Placement.WindowX, 322);
    EXPECT_EQ(Placement.WindowY, 214);
    Stop();
  }
}

// A frame leaves a floating window's size alone; the next drag step gives it
// the size the host's width now asks for, in both directions.
// The cursor is confined while a free window is dragged; a drag that ends
// any other way than by the release frees it too, and the timer's frames
// come again at once.
TEST_F(WindowProc, EveryEndOfADragReleasesTheCursor) {
  struct Case {
    const char *name;
    std::function<void(PluginRun &)> end;
  } cases[] = {
      {"release",
       [](PluginRun &) {
         SendMessageA(ModuleLife.VisWindow, WM_LBUTTONUP, 0, MAKELPARAM(30, 15));
       }},
      {"cancel mode", [](PluginRun &) { SendMessageA(ModuleLife.VisWindow, WM_CANCELMODE, 0, 0); }},
      {"capture lost",
       [](PluginRun &) { SendMessageA(ModuleLife.VisWindow, WM_CAPTURECHANGED, 0, 0); }},
      {"the menu's Close",
       [](PluginRun &) { SendMessageA(ModuleLife.VisWindow, WM_COMMAND, IDM_CLOSE, 0); }},
      {"the window destroyed", [](PluginRun &) { DestroyWindow(ModuleLife.VisWindow); }},
  };
  for (const Case &c : cases) {
    const TestTrace trace(c.name);
    player.playingAnswer = 0;
    ASSERT_EQ(StartFree(300, 200), 0);
    ClipCursor(nullptr);
    RECT screen;
    GetClipCursor(&screen);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 5);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 30, 15);
    RECT clip;
    GetClipCursor(&clip);
    ExpectRect(clip, Rect(320, 210, SkinWidth, AnalyzerHeight));
    c.end(*this);
    GetClipCursor(&clip);
    ExpectRect(clip, screen);
    EXPECT_EQ(Interaction.Dragging, 0);
    if (ModuleLife.VisWindow) {
      const int32_t phase = Renderers.FramePhase;
      Tick();
      EXPECT_NE(Renderers.FramePhase, phase) << "idle frames resume";
    }
    ClipCursor(nullptr);
    Stop();
  }
}

TEST_F(WindowProc, TheFirstDragStepAfterTheHostCrossedTheLimitSizesTheWindow) {
  ASSERT_EQ(StartFree(300, 200), 0);
  const struct Step {
    int hostWidth, width, height;
  } steps[] = {{500, 2 * SkinWidth, 2 * AnalyzerHeight}, {275, SkinWidth, AnalyzerHeight}};
  int x = 300;
  for (const Step &s : steps) {
    const TestTrace trace(s.hostWidth);
    const RECT before = VisRect();
    MoveHost(Rect(0, 0, s.hostWidth, 116));
    Frames(1);
    ExpectRect(VisRect(), before);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 5);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 20, 5);
    Send(WM_LBUTTONUP, 0, 20, 5);
    x += 10;
    ExpectRect(VisRect(), Rect(x, 200, s.width, s.height));
  }
}

TEST_F(WindowProc, MoveWithoutAPressInTheWindowDoesNothing) {
  ASSERT_EQ(StartFree(300, 200), 0);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 40, 20);
  Send(WM_LBUTTONUP, 0, 40, 20);
  ExpectRect(VisRect(), Rect(300, 200, SkinWidth, AnalyzerHeight));
  EXPECT_EQ(Interaction.Dragging, 0);
}

TEST_F(WindowProc, DockedPressBlocksIdleFramesUntilRelease) {
  ASSERT_EQ(Start(), 0);
  const RECT before = VisRect();
  ASSERT_TRUE(HostPlays(true));
  player.playingAnswer = 0; // the player stops; the plug-in learns it at a tick
  const int queries = player.playingQueries;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 5);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 60, 30);
  const int32_t phase = Renderers.FramePhase;
  Tick();
  EXPECT_EQ(Renderers.FramePhase, phase);
  EXPECT_EQ(ModuleLife.HostPlaying, 1);
  EXPECT_EQ(player.playingQueries, queries);
  ExpectRect(VisRect(), before);
  Send(WM_LBUTTONUP, 0, 60, 30);
  Tick();
  EXPECT_NE(Renderers.FramePhase, phase);
  EXPECT_EQ(ModuleLife.HostPlaying, 0);
}
// Each rectangle's corners flip its bit; a pixel beyond each edge flips
// nothing, the gap between the level bars included.
TEST_F(WindowProc, DoubleClickRectangles) {
  constexpr Span Columns = SpectrumClickColumns, Rows = SpectrumClickRows;
  constexpr Span Left = LeftLevelClickColumns, Right = RightLevelClickColumns;
  constexpr Span Levels = AnalyzerLevelClickRows, VULevels = VUMeterLevelClickRows;
  struct Case {
    int module, x, y;
    uint8_t flipped;
  } cases[] = {{0, Columns.first, Rows.first, ShowSpectrum},
               {0, Columns.last, Rows.last, ShowSpectrum},
               {0, Columns.first - 1, 10, 0},
               {0, Columns.last + 1, 10, 0},
               {0, 100, Rows.first - 1, 0},
               {0, 100, Rows.last + 1, 0},
               {0, Left.first, Levels.first, ShowLevelBars},
               {0, Left.last, Levels.last, ShowLevelBars},
               {0, Right.first, 36, ShowLevelBars},
               {0, Right.last, Levels.first, ShowLevelBars},
               {0, Left.first - 1, 36, 0},
               {0, Left.last + 1, 36, 0},
               {0, Right.first - 1, 36, 0},
               {0, 100, Levels.first - 1, 0},
               {0, 100, Levels.last + 1, 0},
               {1, Left.first, VULevels.first, ShowLevelBars},
               {1, Right.last, VULevels.last, ShowLevelBars},
               {1, 137, 7, 0},
               {1, 100, VULevels.last + 1, 0},
               {1, 100, VULevels.first - 1, 0},
               {1, 100, 20, 0}};
  for (const Case &c : cases) {
    const TestTrace trace(testing::Message()
                          << "module " << c.module << " at " << c.x << "," << c.y);
    moduleIndex = c.module;
    Reload(); // both switches on, whatever the case before left
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Send(WM_LBUTTONDBLCLK, 0, c.x, c.y), 0);
    EXPECT_EQ(Interaction.DisplayFlags, (ShowLevelBars | ShowSpectrum) ^ c.flipped);
    Send(WM_LBUTTONDBLCLK, 0, c.x, c.y);
    EXPECT_EQ(Interaction.DisplayFlags, ShowLevelBars | ShowSpectrum)
        << "a second double-click restores";
    Stop();
  }
}

// A record of neither module, started after a listing, is sized as the
// Analyzer but is no display that a double-click could switch.
TEST_F(WindowProc, DoubleClickDoesNothingForARecordOfNoModule) {
  OpenHost();
  winampVisModule odd = AnalyzerModule;
  odd.Render = [](winampVisModule *) -> int32_t { return 0; };
  GetModule(2);
  module = &odd;
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(ModuleLife.StartedModule, Module::None);
  Send(WM_LBUTTONDBLCLK, 0, 100, 10);
  Send(WM_LBUTTONDBLCLK, 0, 100, 36);
  EXPECT_EQ(Interaction.DisplayFlags, ShowLevelBars | ShowSpectrum);
  Stop(); // while the record still exists
}

// In double size the position is halved, so the click lands on what is drawn.
TEST_F(WindowProc, DoubleClickInDoubleSizeHitsTheDrawnDisplay) {
  hostRect = Rect(100, 300, 401, 116);
  ASSERT_EQ(Start(), 0);
  constexpr int first = SpectrumClickColumns.first;
  Send(WM_LBUTTONDBLCLK, 0, 2 * (first - 1), 20); // just left of the bars
  EXPECT_EQ(Interaction.DisplayFlags, ShowLevelBars | ShowSpectrum);
  Send(WM_LBUTTONDBLCLK, 0, 2 * first, 20);
  EXPECT_EQ(Interaction.DisplayFlags, ShowLevelBars);
  Send(WM_LBUTTONDBLCLK, 0, 40, 2 * AnalyzerLevelClickRows.first + 2); // left level bar
  EXPECT_EQ(Interaction.DisplayFlags, 0);
}

TEST_F(WindowProc, ToggledDisplayShowsFromTheNextFrame) {
  ASSERT_EQ(Start(), 0);
  Fill(128);
  Frames(3);
  Send(WM_LBUTTONDBLCLK, 0, 50, AnalyzerLevelClickRows.first + 2);
  EXPECT_EQ(testing_host::LitRanges(Frame(), true, LevelBarTop, LeftLevelLeft, LeftLevelInner),
            "7-135");
  Frames(1);
  EXPECT_EQ(testing_host::LitRanges(Frame(), true, LevelBarTop, LeftLevelLeft, RightLevelRight - 1),
            "");
}

TEST_F(WindowProc, UnknownCommandsChangeNothing) {
  ASSERT_EQ(Start(), 0);
  // No item, one past the menu's last, a dialog's button, Close with a
  // notification code in the high word, every bit.
  for (WPARAM id : {WPARAM(0), WPARAM(IDM_CLOSE + 1), WPARAM(IDC_OK),
                    WPARAM(MAKEWPARAM(IDM_CLOSE, 1)), WPARAM(0xFFFFFFFF)}) {
    EXPECT_EQ(Send(WM_COMMAND, id), 0);
    EXPECT_TRUE(IsWindow(ModuleLife.VisWindow));
    EXPECT_EQ(Placement.Mode, ModeAttached);
  }
}

TEST_F(WindowProc, WindowAsCreatedWithItsTimer) {
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Send(WM_ERASEBKGND), 0) << "the background is never erased";
  char title[32] = {};
  GetWindowTextA(ModuleLife.VisWindow, title, sizeof title);
  EXPECT_STREQ(title, "QZVis " VIS_VERSION);
  char cls[32] = {};
  GetClassNameA(ModuleLife.VisWindow, cls, sizeof cls);
  // The published name, by which players and other programs find the window;
  // every other test takes it by VIS_WINDOW_CLASS.
  EXPECT_STREQ(cls, "QZAmpVis");
  EXPECT_EQ(GetClassLongA(ModuleLife.VisWindow, GCL_STYLE), CS_DBLCLKS);
  // The platform adds sibling clipping to every popup.
  EXPECT_EQ(GetWindowLongA(ModuleLife.VisWindow, GWL_STYLE) & ~(WS_VISIBLE | WS_CLIPSIBLINGS),
            LONG(WS_POPUP));
  EXPECT_EQ(GetWindowLongA(ModuleLife.VisWindow, GWL_EXSTYLE) & ~WS_EX_TOPMOST, 0);
  EXPECT_EQ(GetWindowLongA(ModuleLife.VisWindow, GWL_USERDATA), reinterpret_cast<LONG>(module));
  EXPECT_TRUE(KillTimer(ModuleLife.VisWindow, IDT_FRAMES)) << "the frame timer runs";
}

// The menu opens on the press at the cursor, inside the press's handler; the
// reference host's guard ends it from inside the menu's own loop.
TEST_F(WindowProc, RightPressOpensTheContextMenuAtTheCursor) {
  ASSERT_EQ(Start(), 0);
  RECT menuRect = {};
  bool seen = false;
  const bool inTime = CallGuarded([&] { Send(WM_RBUTTONDOWN, MK_RBUTTON, 20, 10); },
                                  [&] {
                                    HWND menu = FindWindowA("#32768", nullptr);
                                    if (!menu || !IsWindowVisible(menu))
                                      return;
                                    GetWindowRect(menu, &menuRect);
                                    seen = true;
                                    EndMenu();
                                  },
                                  testing_host::WaitMs);
  EXPECT_TRUE(inTime) << "the menu did not close within " << testing_host::WaitMs << " ms";
  ASSERT_TRUE(seen) << "no menu was shown";
  const RECT w = VisRect();
  EXPECT_EQ(menuRect.left, w.left + 20);
  EXPECT_EQ(menuRect.top, w.top + 10);

  const char *items[] = {"About ...", "Config ...", "Close"};
  ASSERT_EQ(GetMenuItemCount(Interaction.PopupMenu), 3);
  for (int i = 0; i < 3; ++i) {
    char text[32] = {};
    GetMenuStringA(Interaction.PopupMenu, i, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, items[i]);
    EXPECT_EQ(GetMenuItemID(Interaction.PopupMenu, i), UINT(i + 1));
  }
}

} // namespace

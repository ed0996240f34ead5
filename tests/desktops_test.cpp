// The built DLLs on ordinary users' desktops and in other players, played by
// the reference host: players that list the modules first and start the
// record they kept, from a thread of their own; a listing of a second load
// while a module runs; a stored place on no monitor; a screen that shrinks
// during a run; a minimised player; a drag that ends without the button's
// release. Each build, A, B and C.
#include "builds.h"
#include "checks.h"
#include "skin.h"
#include "state.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string Dir(char build) { return TestDir() + "/desktops_" + build; }

int SkinHeightOf(int module) { return module == 1 ? VUMeterHeight : AnalyzerHeight; }

// What the user sees of one run: the window's rectangle and its pictures.
struct Seen {
  RECT rect = {};
  std::vector<Image> pictures;
};

class Desktop : public ::testing::TestWithParam<Build> {
protected:
  Host host;
  Plugin plugin;

  void Run(const HostOptions &options, int module, const std::string &settings = "") {
    std::string error;
    ASSERT_TRUE(LoadPlugin(StageDllIn(Dir(GetParam().letter), GetParam().letter, settings).c_str(),
                           plugin, &error))
        << error;
    ASSERT_TRUE(CreateHost(host, options));
    ASSERT_TRUE(StartModule(host, plugin, module)) << "Init returned " << host.initResult;
  }

  void End() {
    DestroyHost(host);
    UnloadPlugin(plugin);
    host.options = HostOptions{};
  }

  void TearDown() override { End(); }

  // Runs `frames` frames, calling `step` at each; the window is read back at
  // every frame in `captures`.
  Seen Play(const HostOptions &options, int module, int frames, const std::vector<int> &captures,
            const FrameHook &step = nullptr) {
    Seen seen;
    Run(options, module);
    if (::testing::Test::HasFatalFailure())
      return seen;
    EXPECT_EQ(RunFrames(host, frames,
                        [&](Host &h, int frame) {
                          if (step)
                            step(h, frame);
                          for (int at : captures)
                            if (at == frame) {
                              seen.pictures.emplace_back();
                              EXPECT_TRUE(CaptureWindow(FindPluginWindow(h), seen.pictures.back()));
                            }
                        }),
              frames)
        << "the run ended early";
    seen.rect = WindowRect(FindPluginWindow(host));
    End();
    return seen;
  }

  std::string Settings() { return FileBytes(Dir(GetParam().letter) + "/plugin.ini"); }

  // Runs `body` on a thread of its own, on a desktop whose screen starts as
  // large as the test's and can change its size; the run ends on that thread.
  void OnResizableScreen(const std::function<void(int width, int height)> &body) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    HDESK desktop = nullptr;
    std::thread thread([&] {
      desktop = UseResizableScreen(width, height);
      if (desktop)
        body(width, height);
      End();
    });
    thread.join();
    ASSERT_TRUE(desktop) << "no desktop whose screen can change size";
    CloseDesktop(desktop);
  }
};

INSTANTIATE_TEST_SUITE_P(ABC, Desktop, ::testing::ValuesIn(Builds), BuildLetter);

void ExpectSameSight(const Seen &seen, const Seen &expected) {
  ExpectRect(seen.rect, expected.rect);
  ASSERT_EQ(seen.pictures.size(), expected.pictures.size());
  for (size_t i = 0; i < seen.pictures.size(); ++i) {
    EXPECT_EQ(seen.pictures[i].width, expected.pictures[i].width) << "picture " << i;
    EXPECT_EQ(seen.pictures[i].height, expected.pictures[i].height) << "picture " << i;
    EXPECT_TRUE(seen.pictures[i].rgb == expected.pictures[i].rgb) << "picture " << i << " differs";
  }
}

// Players that keep the records of a listing start the one the user chose,
// some from a thread of their own: they see that module's window and frames,
// the same as a player that calls the getter right before Init shows.
TEST_P(Desktop, APlayerThatListsFirstStartsTheRecordItKept) {
  struct Case {
    const char *name;
    std::vector<int> getterCalls;
    int module;
    bool ownThread;
  } cases[] = {
      {"1, 0, then the VU-Meter", {1, 0}, 1, false},
      {"a listing, then the VU-Meter from a thread", {0, 1, 2}, 1, true},
      {"a listing, then the Analyzer from a thread", {0, 1, 2}, 0, true},
  };
  HostOptions options;
  options.signal.kind = SignalKind::Silence; // at rest the frames are the same at any pace
  for (const Case &c : cases) {
    const TestTrace trace(c.name);
    const Seen expected = Play(options, c.module, 40, {40});
    HostOptions listing = options;
    listing.getterCalls = c.getterCalls;
    listing.pluginThread = c.ownThread;
    const Seen seen = Play(listing, c.module, 40, {40});
    ExpectRect(seen.rect, Rect(100, 216, SkinWidth, SkinHeightOf(c.module)));
    ExpectSameSight(seen, expected);
  }
}

// A preferences page loads every plug-in of the folder, the running one
// included, and lists its modules; a player may also call the getter of the
// running load. The running window, its frames and its double-clicks stay
// exactly as without the listing.
TEST_P(Desktop, AListingDuringARunChangesNothingOfIt) {
  struct Case {
    const char *name;
    int module;
    bool secondLoad; // else getModule(1) of the running load alone
  } cases[] = {{"a second load's listing, Analyzer", 0, true},
               {"a second load's listing, VU-Meter", 1, true},
               {"getModule(1) during an Analyzer run", 0, false}};
  for (const Case &c : cases) {
    const TestTrace trace(c.name);
    const int levelRow = c.module == 1 ? VUMeterLevelClickRows.first : AnalyzerLevelClickRows.first;
    // Frame 22 shows the music, then the user double-clicks the level bars
    // and the spectrum, which frame 25 shows dark.
    const auto userClicks = [&](Host &h, int frame) {
      if (frame != 23)
        return;
      HWND window = FindPluginWindow(h);
      SendMouse(window, WM_LBUTTONDBLCLK, LeftLevelClickColumns.first, levelRow, MK_LBUTTON);
      SendMouse(window, WM_LBUTTONDBLCLK, SpectrumClickColumns.first, SpectrumClickRows.first,
                MK_LBUTTON);
    };
    const Seen expected = Play(HostOptions{}, c.module, 25, {22, 25}, userClicks);
    HostOptions listing;
    if (c.secondLoad)
      listing.relistAtFrame = 10;
    const Seen seen = Play(listing, c.module, 25, {22, 25}, [&](Host &h, int frame) {
      if (!c.secondLoad && frame == 10)
        plugin.header->getModule(1);
      userClicks(h, frame);
    });
    ExpectSameSight(seen, expected);
    ASSERT_EQ(seen.pictures.size(), 2u);
    EXPECT_FALSE(seen.pictures[0].rgb == seen.pictures[1].rgb) << "the double-clicks did nothing";
  }
}

// A place stored on a monitor that has gone opens the window inside the work
// area of the one that is left; Quit stores where it was, and the next run
// opens there again.
TEST_P(Desktop, AStoredPlaceOnNoMonitorOpensWhereTheUserCanReachIt) {
  const RECT work = WorkArea();
  struct Case {
    int x, y;
  } cases[] = {{5000, 5000}, {-3000, 100}, {100, -3000}};
  for (int module : {0, 1}) {
    const int height = SkinHeightOf(module);
    for (const Case &c : cases) {
      const TestTrace trace(testing::Message()
                            << ModuleNames[module] << " at " << c.x << "," << c.y);
      Run(HostOptions{}, module, SettingsSection(ModuleNames[module], 0, c.x, c.y));
      RunFrames(host, 2);
      const RECT r = WindowRect(FindPluginWindow(host));
      EXPECT_GE(r.left, work.left);
      EXPECT_GE(r.top, work.top);
      EXPECT_LE(r.right, work.right);
      EXPECT_LE(r.bottom, work.bottom);
      EXPECT_EQ(r.bottom - r.top, height);
      End();
      EXPECT_EQ(Settings(), SettingsSection(ModuleNames[module], 0, r.left, r.top));
      Run(HostOptions{}, module, Settings());
      ExpectRect(WindowRect(FindPluginWindow(host)), r);
      End();
    }
  }
}

// The screen becomes 800 by 600 during a run: the platform's display
// settings change its size, on a desktop of the test's own whose screen can
// change size (Xvfb offers Wine no other size; Wine's virtual desktop offers
// the usual ones). A floating window left with no strip to grab moves at once
// into the work area, at the edge nearest to where it was, and Quit stores
// that place; one that still shows its strip stays where it is; a docked
// window goes on following its player, also from off the screen. A player's
// move leaves a floating window alone.
TEST_P(Desktop, ASmallerScreenLeavesTheWindowWithinReach) {
  constexpr SIZE Small = {800, 600};
  // The Analyzer's place in the small screen's bottom right corner.
  constexpr POINT Corner = {Small.cx - SkinWidth, Small.cy - AnalyzerHeight};
  const RECT player = Rect(1000, 700, SkinWidth, 116), moved = Rect(200, 100, SkinWidth, 116);
  const struct Case {
    const char *name;
    int module, mode;
    POINT stored, changed; // the place stored, and the window's once the screen shrank
  } cases[] = {
      {"off the right edge", 0, 0, {1000, 300}, {Corner.x, 300}},
      {"VU-Meter off the bottom", 1, 0, {300, 900}, {300, Small.cy - VUMeterHeight}},
      {"off both edges", 0, 0, {1100, 700}, Corner},
      {"eight columns still show", 0, 0, {Small.cx - 8, 300}, {Small.cx - 8, 300}},
      {"eight rows still show", 1, 0, {300, Small.cy - 8}, {300, Small.cy - 8}},
      {"docked, the player off the screen", 0, ModeAttached, {0, 0}, {player.left, player.bottom}},
  };
  OnResizableScreen([&](int width, int height) {
    for (const Case &c : cases) {
      const TestTrace trace(c.name);
      const int skinHeight = SkinHeightOf(c.module);
      const POINT followed = c.mode ? POINT{moved.left, moved.bottom} : c.changed;
      HostOptions options;
      options.mainRect = player;
      RETURN_IF_FATAL(Run(options, c.module,
                          SettingsSection(ModuleNames[c.module], c.mode, c.stored.x, c.stored.y)));
      HWND window = FindPluginWindow(host);
      RunFrames(host, 2);
      EXPECT_TRUE(SetScreenSize(Small.cx, Small.cy));
      ExpectRect(WindowRect(window), Rect(c.changed.x, c.changed.y, SkinWidth, skinHeight));
      RunFrames(host, 2);
      MoveHostWindow(host, moved);
      RunFrames(host, 2);
      ExpectRect(WindowRect(window), Rect(followed.x, followed.y, SkinWidth, skinHeight));
      End();
      EXPECT_EQ(Settings(), SettingsSection(ModuleNames[c.module], c.mode, followed.x, followed.y));
      EXPECT_TRUE(SetScreenSize(width, height));
    }
  });
}

// While the player is minimised the docked window stays beside where the
// player showed, and Quit stores that place; restored, the player is
// followed again at the next frame.
TEST_P(Desktop, AMinimisedPlayerIsNoPlaceToDock) {
  HostOptions options;
  options.minimiseAtFrame = 3;
  options.restoreAtFrame = 8;
  Run(options, 0);
  HWND window = FindPluginWindow(host);
  const RECT docked = Rect(100, 216, SkinWidth, AnalyzerHeight);
  RunFrames(host, 5, [&](Host &h, int frame) {
    if (frame < 3)
      return;
    EXPECT_TRUE(IsIconic(h.mainWindow));
    ExpectRect(WindowRect(window), docked);
    if (frame == 5) { // the player is to show elsewhere when restored
      WINDOWPLACEMENT placement = {};
      placement.length = sizeof placement;
      GetWindowPlacement(h.mainWindow, &placement);
      placement.rcNormalPosition = {300, 350, 575, 466};
      placement.showCmd = SW_SHOWMINNOACTIVE;
      SetWindowPlacement(h.mainWindow, &placement);
    }
  });
  RunFrames(host, 3);
  ASSERT_FALSE(IsIconic(host.mainWindow));
  ExpectRect(WindowRect(window), Rect(300, 466, SkinWidth, AnalyzerHeight));
  MinimiseHostWindow(host);
  RunFrames(host, 2);
  End();
  EXPECT_EQ(Settings(), SettingsSection("Analyzer", 1, 300, 466));
}

// The cursor is held to a dragged window; a drag that ends otherwise than by
// the release lets it go: the system cancelling the mouse action, a lost
// capture, or the player's Quit mid-drag. The idle frames come again.
TEST_P(Desktop, ADragEndedWithoutAReleaseFreesTheCursor) {
  const struct Case {
    const char *name;
    UINT message; // sent to the window; 0: the host quits instead
  } cases[] = {{"cancel mode", WM_CANCELMODE}, {"capture lost", WM_CAPTURECHANGED}, {"Quit", 0}};
  for (const Case &c : cases) {
    const TestTrace trace(c.name);
    HostOptions options;
    options.playingAnswer = 0;
    Run(options, 0, SettingsSection("Analyzer", 0, 300, 200));
    ClipCursor(nullptr);
    RECT screen, clip;
    GetClipCursor(&screen);
    HWND window = FindPluginWindow(host);
    SendMouse(window, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
    SendMouse(window, WM_MOUSEMOVE, 30, 15, MK_LBUTTON);
    GetClipCursor(&clip);
    ExpectRect(clip, Rect(320, 205, SkinWidth, AnalyzerHeight));
    if (c.message)
      SendMessageA(window, c.message, 0, 0);
    else
      StopModule(host);
    GetClipCursor(&clip);
    ExpectRect(clip, screen);
    if (c.message) {
      const int queries = host.playingQueries;
      RunFrames(host, 4);
      EXPECT_GT(host.playingQueries, queries) << "the timer's idle step is back";
    }
    ClipCursor(nullptr);
    End();
  }
}

} // namespace

// Players seen in the field break the calling contract: Config before every
// Init, Render from a decoder thread of their own, a stop that waits for that
// thread without dispatching, userData never written, a Quit of their own
// after the plug-in's "Close", Quit from another thread, a player window
// destroyed before Quit, and a player closed, Quit and FreeLibrary, while a
// dialog or the menu of the plug-in is open. Each one is played here by the
// reference host on a built DLL, loaded as the player loads it. The window must show whole,
// right frames and follow the player's window, no wait may dead-lock, and
// once the library is unloaded nothing may call into it: Wine swallows such a
// fault inside a window procedure, where the player would end, so every test
// counts the faults of the whole process.
#include "builds.h"
#include "checks.h"
#include "process_watch.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The period of the plug-in's timer under these hosts. Once the plug-in's
// windows are gone the player runs on for a few of them: a tick, paint or
// close request left to anything of the unloaded library comes by then.
constexpr int TimerPeriodMs = 25;
constexpr int AfterUnloadMs = 4 * TimerPeriodMs;

const std::string Dir = TestDir() + "/hosts";

std::string ReadSettings() { return FileBytes(Dir + "/plugin.ini"); }

const std::string DockedBelow = "[QZVis 1.1 Analyzer]\r\nMode=1\r\nX=100\r\nY=216\r\n";

bool Shows(const std::vector<Image> &pictures, const Image &image) {
  for (const Image &picture : pictures)
    if (picture.rgb == image.rgb)
      return true;
  return false;
}

// A window of the plug-in's class in this process, on any thread.
HWND FindPluginClassWindow() {
  HWND window = nullptr;
  while ((window = FindWindowExA(nullptr, window, VIS_WINDOW_CLASS, nullptr))) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId())
      return window;
  }
  return nullptr;
}

// Opens the plug-in's context menu with a right press and picks its last
// item, "Close", with the keyboard from inside the menu's own loop.
void CloseThroughTheMenu(Host &host) {
  HWND window = host.pluginWindow;
  bool picked = false;
  CallGuarded([&] { SendMouse(window, WM_RBUTTONDOWN, 20, 10, MK_RBUTTON); },
              [&] {
                HWND menu = FindWindowA("#32768", nullptr);
                if (picked || !menu || !IsWindowVisible(menu))
                  return;
                picked = true;
                PostKey(window, WM_KEYDOWN, VK_UP); // from no item to the last one
                PostKey(window, WM_KEYDOWN, VK_RETURN);
              },
              2000);
  EXPECT_TRUE(picked) << "the menu did not open";
}

std::string Lines(const std::vector<std::string> &lines) {
  std::string all;
  for (const std::string &line : lines)
    all += line + "\n";
  return all;
}

class FieldHost : public ::testing::Test {
protected:
  FaultWatch faults; // first in, last out: it sees the whole test
  Host host;
  Plugin plugin;
  HINSTANCE instance = nullptr; // the library's, kept past its unloading
  std::string path;             // the staged library

  void Load(const std::string &settings = "", char build = 'A') {
    path = StageDllIn(Dir, build, settings);
    LoadAgain();
  }

  // The staged library loaded once more, as a player loads it again. Not
  // copied anew: a library that keeps itself loaded is still in use.
  void LoadAgain() {
    std::string error;
    ASSERT_TRUE(LoadPlugin(path.c_str(), plugin, &error)) << error;
    instance = plugin.dll;
  }

  // Build A, a fresh host, and `module` started.
  void Run(const HostOptions &options, int module = 0, const std::string &settings = "") {
    Load(settings);
    host = Host{};
    ASSERT_TRUE(CreateHost(host, options));
    ASSERT_TRUE(StartModule(host, plugin, module)) << "Init returned " << host.initResult;
    ASSERT_NE(host.pluginWindow, nullptr);
  }

  // The player unloads the library and runs on: until no window of the
  // plug-in's class is left (one left by a Quit that gave up closes itself),
  // then AfterUnloadMs more.
  void UnloadAndDispatch() {
    UnloadPlugin(plugin);
    PumpUntil(
        host, [] { return !FindPluginClassWindow(); }, WaitMs);
    PumpMessages(host, AfterUnloadMs);
  }

  void ExpectNoStalls() { EXPECT_TRUE(host.stalls.empty()) << Lines(host.stalls); }

  void ExpectNothingLeft(bool classToo = true) {
    EXPECT_EQ(FindPluginClassWindow(), nullptr) << "a window of class " VIS_WINDOW_CLASS " is left";
    WNDCLASSA c;
    if (classToo) {
      EXPECT_FALSE(GetClassInfoA(instance, VIS_WINDOW_CLASS, &c))
          << "the class is still registered";
    }
  }

  void TearDown() override {
    DestroyHost(host);
    UnloadPlugin(plugin);
    EXPECT_EQ(faults.Count(), 0) << "first fault: " << faults.FirstFault();
    // A failed run may leave windows whose procedure lay in the unloaded
    // library, and the class: take both away so that the next test starts clean.
    for (int i = 0; i < 16; ++i) {
      HWND window = FindPluginClassWindow();
      if (!window)
        break;
      SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG>(DefWindowProcA));
      DestroyWindow(window);
    }
    if (instance)
      UnregisterClassA(VIS_WINDOW_CLASS, instance);
  }
};

// The player configures before every start, with no plug-in window yet: the
// dialog is modal, owned by the player's window, and OK writes the settings
// at once; the Init that follows places the window as configured.
TEST_F(FieldHost, ConfigBeforeEveryInit) {
  Load("[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=300\r\nY=200\r\n");
  ASSERT_TRUE(CreateHost(host, HostOptions{}));
  struct Step {
    const char *what;
    std::vector<int> clicks;
    RECT hostRect;
    const char *written; // the file once the dialog closed, before Init
    RECT window;
  } steps[] = {
      {"attach, at top, OK",
       {IDC_ATTACH, IDC_AT_TOP, IDC_OK},
       {100, 100, 375, 216},
       "[QZVis 1.1 Analyzer]\r\nMode=3\r\nX=300\r\nY=200\r\n",
       {100, 54, 375, 100}},
      {"attach cleared, Cancel: as the last Quit left it",
       {IDC_ATTACH, IDC_CANCEL},
       {100, 100, 375, 216},
       "[QZVis 1.1 Analyzer]\r\nMode=3\r\nX=100\r\nY=54\r\n",
       {100, 54, 375, 100}},
      {"attach cleared, OK: floats where it was, away from the moved player",
       {IDC_ATTACH, IDC_OK},
       {200, 300, 475, 416},
       "[QZVis 1.1 Analyzer]\r\nMode=2\r\nX=100\r\nY=54\r\n",
       {100, 54, 375, 100}},
  };
  for (const Step &step : steps) {
    const TestTrace trace(step.what);
    host.options.configFirst = step.clicks;
    MoveHostWindow(host, step.hostRect);
    ASSERT_TRUE(StartModule(host, plugin, 0)) << "Init returned " << host.initResult;
    EXPECT_TRUE(host.config.shown);
    EXPECT_EQ(host.config.owner, host.mainWindow);
    EXPECT_FALSE(host.config.ownerEnabled) << "the dialog is modal";
    EXPECT_FALSE(host.config.pluginWindow);
    EXPECT_EQ(ReadSettings(), step.written);
    RunFrames(host, 2);
    ExpectRect(WindowRect(host.pluginWindow), step.window);
    StopModule(host);
  }
  EXPECT_EQ(ReadSettings(), "[QZVis 1.1 Analyzer]\r\nMode=2\r\nX=100\r\nY=54\r\n");
}

// A decoder thread of the player's own renders, a new one for every track,
// in uneven bursts twice as fast as the plug-in's own period, while the
// window's thread dispatches paints and timer ticks. The window shows what a
// host on the window's thread shows for the same samples, and every paint
// shows a whole frame.
TEST_F(FieldHost, RenderFromADecoderThreadPerTrack) {
  HostOptions options;
  options.frameMs = 2;
  Run(options);
  Signal full, silence;
  ASSERT_TRUE(ParseSignal("full", full));
  ASSERT_TRUE(ParseSignal("silence", silence));
  // Long enough for every level peak to come to rest (two rows a frame); a
  // bar's marker may still step between two rows from frame to frame.
  auto settled = [&](const Signal &signal) {
    host.options.signal = signal;
    RunFrames(host, 100);
    std::vector<Image> pictures;
    RunFrames(host, 4, [&](Host &h, int) {
      Image image;
      EXPECT_TRUE(CaptureWindow(h.pluginWindow, image));
      if (!Shows(pictures, image))
        pictures.push_back(image);
    });
    return pictures;
  };
  const std::vector<Image> fullPictures = settled(full), silentPictures = settled(silence);
  ASSERT_LE(fullPictures.size(), 2u);
  ASSERT_EQ(silentPictures.size(), 1u);
  ASSERT_FALSE(Shows(fullPictures, silentPictures.front()));

  host.options.decoderThread = true;
  const struct {
    const Signal &signal;
    const std::vector<Image> &pictures;
  } tracks[] = {{full, fullPictures}, {silence, silentPictures}, {full, fullPictures}};
  for (const auto &track : tracks) {
    const TestTrace trace(host.tracks + 1);
    host.options.signal = track.signal;
    StartTrack(host);
    Image image;
    EXPECT_TRUE(PumpUntil(
        host,
        [&] { return CaptureWindow(host.pluginWindow, image) && Shows(track.pictures, image); },
        5000))
        << "the decoder's frames never showed the signal";
    // Paints while the decoder renders, each read back at once, before the
    // decoder's next frame covers it: every one shows a whole frame.
    int wrong = 0;
    RunFrames(host, 100, [&](Host &h, int) {
      for (int paint = 0; paint < 5; ++paint) {
        InvalidateRect(h.pluginWindow, nullptr, FALSE);
        UpdateWindow(h.pluginWindow);
        if (!CaptureWindow(h.pluginWindow, image) || !Shows(track.pictures, image))
          ++wrong;
      }
    });
    EXPECT_EQ(wrong, 0) << "of 500 paints while the decoder rendered";
    const int before = host.hostRenders;
    EXPECT_TRUE(EndTrack(host));
    EXPECT_GT(host.hostRenders, before) << "the track rendered";
  }
  EXPECT_EQ(host.tracks, 3);
  ExpectNoStalls();
}

// The player moves its window, then its stop waits for the decoder thread in
// WaitForSingleObject, dispatching nothing, while the decoder renders its
// last frame. That frame must not wait for the window's thread, and the
// docked window follows once that thread dispatches again, also into double
// size.
TEST_F(FieldHost, StopWaitsForTheDecoderWithoutDispatching) {
  HostOptions options;
  options.decoderThread = true;
  options.stopWait = StopWait::Block;
  options.stopBoundMs = 2000;
  Run(options);
  const struct {
    RECT host, docked;
  } moves[] = {
      {{250, 320, 525, 436}, {250, 436, 525, 482}},
      {{40, 500, 315, 616}, {40, 616, 315, 662}},
      {{600, 80, 1010, 196}, {600, 196, 1150, 288}},
  };
  for (const auto &move : moves) {
    const TestTrace trace(move.host.left);
    RunFrames(host, 5); // a new track
    MoveHostWindow(host, move.host);
    EXPECT_TRUE(EndTrack(host)) << "the decoder's last frame waited for the main thread";
    EXPECT_TRUE(PumpUntil(
        host,
        [&] {
          const RECT r = WindowRect(host.pluginWindow);
          return EqualRect(&r, &move.docked) != 0;
        },
        2000));
    ExpectRect(WindowRect(host.pluginWindow), move.docked);
  }
  ExpectNoStalls();
}

// A player that never writes userData leaves the record's own value: the
// plug-in takes it for an unmarked host, docks flush with the player's window
// and asks it whether it plays; it writes no userData itself. For each module.
class FieldHostModule : public FieldHost, public ::testing::WithParamInterface<int> {};

TEST_P(FieldHostModule, UserDataNeverWritten) {
  HostOptions options;
  options.keepUserData = true;
  options.markHost = true; // has no effect then
  Run(options, GetParam());
  EXPECT_EQ(host.module->userData, 0u);
  EXPECT_EQ(WindowRect(host.pluginWindow).left, 100);
  RunFrames(host, 6);
  EXPECT_GT(host.playingQueries, 0);
  StopModule(host);
  EXPECT_EQ(host.module->userData, 0u);
}

INSTANTIATE_TEST_SUITE_P(BothModules, FieldHostModule, ::testing::Values(0, 1),
                         [](const auto &info) { return info.param ? "VUMeter" : "Analyzer"; });

// The user picks "Close" (through the menu, or as the command IDM_CLOSE);
// the player's decoder thread goes on rendering, the player calls its own
// Quit from the main thread all the same, unloads the library and runs on:
// nothing may call into the library any more.
class FieldHostClose : public FieldHost, public ::testing::WithParamInterface<bool> {};

TEST_P(FieldHostClose, CloseThenFramesThenTheHostsOwnQuitThenUnload) {
  HostOptions options;
  options.decoderThread = true;
  options.quitAfterClose = true;
  Run(options);
  RunFrames(host, 5);
  if (GetParam())
    CloseThroughTheMenu(host);
  else
    PostMessageA(host.pluginWindow, WM_COMMAND, IDM_CLOSE, 0);
  RunFrames(host, 40); // ends at the plug-in's quit request
  EXPECT_TRUE(host.pluginClosed);
  EXPECT_FALSE(IsWindow(host.pluginWindow));
  ASSERT_NE(host.track, nullptr);
  const int atClose = host.track->renders;
  EXPECT_TRUE(PumpUntil(
      host, [&] { return host.track->renders >= atClose + 5; }, WaitMs))
      << "the decoder renders on after Close";
  StopModule(host); // the track ends, then the player's own Quit
  ExpectNoStalls();
  EXPECT_EQ(ReadSettings(), DockedBelow);
  UnloadAndDispatch();
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Close, FieldHostClose, ::testing::Bool(), [](const auto &info) {
  return info.param ? "ThroughTheMenu" : "AsTheCommand";
});

// The player's stop calls Quit on a thread of its own while the main thread
// dispatches: the window is destroyed, on its own thread, before Quit
// returns, so the library can go at once, and the same process can load and
// run it again.
TEST_F(FieldHost, QuitFromAnotherThreadWhileTheMainThreadDispatches) {
  HostOptions options;
  options.decoderThread = true;
  options.quitThread = true;
  Run(options);
  RunFrames(host, 10);
  StopModule(host);
  ExpectNoStalls();
  EXPECT_GE(host.quitMs, 0) << "Quit was called";
  EXPECT_FALSE(host.windowAfterQuit) << "the window outlived Quit";
  EXPECT_EQ(ReadSettings(), DockedBelow);
  UnloadAndDispatch();
  ExpectNothingLeft();

  RETURN_IF_FATAL(LoadAgain());
  ASSERT_TRUE(StartModule(host, plugin, 0)) << "a later Init returned " << host.initResult;
  RunFrames(host, 5);
  EXPECT_GT(host.track->renders, 0);
  StopModule(host);
  ExpectNoStalls();
  EXPECT_FALSE(host.windowAfterQuit);
}

// The player's stop calls Quit on a thread of its own and waits for it in
// WaitForSingleObject, so the window's thread cannot answer: Quit gives up
// after about a second, and the window it leaves closes itself without
// calling into the library, which the player unloads at once.
TEST_F(FieldHost, QuitFromAnotherThreadWhileTheMainThreadBlocks) {
  HostOptions options;
  options.decoderThread = true;
  options.quitThread = true;
  options.stopWait = StopWait::Block;
  options.stopBoundMs = 5000;
  Run(options);
  RunFrames(host, 10);
  StopModule(host);
  ExpectNoStalls();
  EXPECT_GE(host.quitMs, 0) << "Quit was called";
  EXPECT_LT(host.quitMs, 2500);
  EXPECT_EQ(ReadSettings(), DockedBelow);
  UnloadAndDispatch();
  ExpectNothingLeft(false); // the class may stay while a window of it was left
}

// The player destroys its window, and with it the docked window it owns,
// before it calls Quit; the decoder renders on meanwhile. Quit comes on the
// main thread, or from a stop thread while the main thread blocks.
struct QuitPath {
  const char *name;
  bool quitThread;
  StopWait wait;
};

class FieldHostGone : public FieldHost, public ::testing::WithParamInterface<QuitPath> {};

TEST_P(FieldHostGone, HostWindowDestroyedBeforeQuit) {
  HostOptions options;
  options.decoderThread = true;
  options.quitThread = GetParam().quitThread;
  options.stopWait = GetParam().wait;
  Run(options);
  RunFrames(host, 5);
  CloseHostWindow(host);
  EXPECT_FALSE(IsWindow(host.pluginWindow)) << "the docked window goes with its owner";
  RunFrames(host, 10);
  EXPECT_TRUE(host.running);
  StopModule(host);
  ExpectNoStalls();
  EXPECT_EQ(ReadSettings(), DockedBelow);
  UnloadAndDispatch();
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(QuitPaths, FieldHostGone,
                         ::testing::Values(QuitPath{"OnTheMainThread", false, StopWait::Dispatch},
                                           QuitPath{"FromAStopThreadWhileTheMainThreadBlocks", true,
                                                    StopWait::Block}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The player closed over a modal loop ------------------------------------

// The user closes the player while the plug-in's About box, its Configure
// dialog, its menu or the Configure dialog of the player's own Config entry
// is open (that one also before any Init). The loop runs on the player's
// main thread and dispatches its messages, and the player's close calls Quit
// and FreeLibrary from its main window's procedure, dispatched inside the
// loop, or from a stop thread: while the loop dispatches on, or while that
// procedure waits for the stop thread without dispatching. The loop then
// returns into the library. So does the plug-in's timer when the player
// closes as it answers the timer's question whether it plays, asked from a
// window of a thread of the player's own.
struct Loop {
  const char *name;
  LoopOpen open;
  int command;  // LoopOpen::Command's
  bool running; // a module runs as the loop opens
};

constexpr Loop Loops[] = {
    {"About", LoopOpen::Command, IDM_ABOUT, true},
    {"Configure", LoopOpen::Command, IDM_CONFIG, true},
    {"Menu", LoopOpen::Menu, 0, true},
    {"Config", LoopOpen::Config, 0, true},
    {"ConfigBeforeInit", LoopOpen::Config, 0, false},
    {"PlayingQuery", LoopOpen::PlayingQuery, 0, true},
};

struct Close {
  const char *name;
  bool quitThread;
  StopWait wait;
};

constexpr Close Closes[] = {
    {"FromTheMainWindow", false, StopWait::Dispatch},
    {"FromAStopThread", true, StopWait::Dispatch},
    {"FromAStopThreadItWaitsFor", true, StopWait::Block},
};

Image Screen() {
  Image image;
  EXPECT_TRUE(
      CaptureScreen({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, image));
  return image;
}

class ClosedInsideALoop : public FieldHost,
                          public ::testing::WithParamInterface<std::tuple<Build, Loop, Close>> {
protected:
  // The Analyzer's window after ten frames of music.
  Image TenFrames() {
    Image image;
    EXPECT_TRUE(StartModule(host, plugin, 0)) << "Init returned " << host.initResult;
    // Every frame is a playing player's: the plug-in learns that it plays at
    // its timer's first tick, which a busy machine delays past the first.
    EXPECT_TRUE(PumpUntil(
        host, [&] { return host.playingQueries > 0; }, WaitMs))
        << "no timer tick in " << WaitMs << " ms";
    RunFrames(host, 10);
    EXPECT_TRUE(CaptureWindow(host.pluginWindow, image));
    StopModule(host);
    return image;
  }
};

TEST_P(ClosedInsideALoop, ThePlayerLivesOnAndNothingOfThePluginIsLeft) {
  const auto &[build, loop, close] = GetParam();
  RETURN_IF_FATAL(Load("", build.letter));
  ASSERT_TRUE(CreateHost(host, HostOptions{}));
  PumpMessages(host, AfterUnloadMs);
  const Image before = Screen();
  // What the window shows in a load where no loop ever opened.
  const Image expected = TenFrames();
  UnloadPlugin(plugin);

  RETURN_IF_FATAL(LoadAgain());
  const HMODULE looped = plugin.dll;
  faults.WatchLibrary(looped);
  if (loop.running) {
    // No frame of the host's before the close, which would leave render
    // state to the reload: the plug-in thread's window, for one, asks at its
    // timer's first tick, long before its thread's first frame.
    host.options.pluginThread = loop.open == LoopOpen::PlayingQuery;
    host.options.frameMs = 1000;
    ASSERT_TRUE(StartModule(host, plugin, 0)) << "Init returned " << host.initResult;
    PumpMessages(host, AfterUnloadMs);
    ASSERT_NE(Differences(Screen(), before), "") << "the screen shows no plug-in window";
  }
  host.options.quitThread = close.quitThread;
  host.options.stopWait = close.wait;
  LoopClosed closed;
  ASSERT_TRUE(CloseInsideLoop(host, plugin, loop.open, closed, loop.command))
      << "the loop's window never showed";
  EXPECT_TRUE(closed.inTime) << "the loop was still open " << host.options.stopBoundMs
                             << " ms after it opened";
  host.options = HostOptions{};
  EXPECT_TRUE(closed.mappedAfterFree) << "the library was unloaded under its own loop";
  if (close.wait == StopWait::Dispatch) { // else the main thread cannot answer Quit
    EXPECT_EQ(Lines(closed.leftAtQuit), "") << "left when Quit returned";
  }
  ExpectNoStalls();
  PumpMessages(host, AfterUnloadMs); // the player runs on
  EXPECT_EQ(faults.InLibrary(), 0) << "faults where the library was";
  EXPECT_EQ(Lines(LeftWindows(host.mainWindow)), "");
  EXPECT_TRUE(IsWindowEnabled(host.mainWindow)) << "the player takes no input";
  EXPECT_EQ(Differences(Screen(), before), "") << "the screen shows more than the player";

  // A later load gets the same instance, and its Init and frames are those
  // of a first one.
  RETURN_IF_FATAL(LoadAgain());
  EXPECT_EQ(plugin.dll, looped);
  EXPECT_EQ(Differences(TenFrames(), expected), "");
}

INSTANTIATE_TEST_SUITE_P(Loops, ClosedInsideALoop,
                         ::testing::Combine(::testing::ValuesIn(Builds), ::testing::ValuesIn(Loops),
                                            ::testing::ValuesIn(Closes)),
                         [](const auto &info) {
                           return std::string(std::get<Loop>(info.param).name) + "_" +
                                  std::get<Close>(info.param).name + "_" +
                                  std::get<Build>(info.param).letter;
                         });

// ---- A reload after the library held itself ----------------------------------

// The moment the library first holds itself: the About box, opened from the
// menu while the run plays (the run's Quit comes after it), or the player's
// Configure button once the run is over; the dialog closed with `button`.
struct Hold {
  const char *name;
  bool duringTheRun;
  int button;
};

constexpr Hold Holds[] = {
    {"AboutDuringTheRun", true, IDC_OK},
    {"ConfigAfterTheQuitOk", false, IDC_OK},
    {"ConfigAfterTheQuitCancel", false, IDC_CANCEL},
};

void PrintTo(const Hold &hold, std::ostream *out) { *out << hold.name; }

class AReloadAfterTheLibraryHeldItself : public FieldHost,
                                         public ::testing::WithParamInterface<Hold> {};

// Once a dialog or the menu has opened, the library keeps itself loaded: its
// own safety, which the player must not see. A run floats at its stored
// place and plays music, and the library takes its hold at one of the moments
// above; the player frees the library, the settings file is deleted and the
// library loaded again. That load is the same instance, and the player's
// Configure button shows the marks, and its run shows the frames and takes
// the place, of a fresh load: those of a copy of the library loaded in a
// folder of its own.
TEST_P(AReloadAfterTheLibraryHeldItself, IsAFreshLoad) {
  const Hold &hold = GetParam();
  struct Shown {
    std::string marks; // of the Configure dialog, before the run
    Image image;
    RECT rect;
  };
  // Closes the dialog of `caption` with `button` once it shows; a Configure
  // dialog's marks go to `marks` first.
  const auto closeOnceShown = [](const char *caption, int button, bool &closed,
                                 std::string *marks = nullptr) {
    return [caption, button, &closed, marks] {
      HWND dialog = FindWindowA("#32770", caption);
      if (!dialog || !IsWindowVisible(dialog) || closed)
        return;
      closed = true;
      for (int id : {IDC_ATTACH, IDC_AT_TOP, IDC_AT_BOTTOM, IDC_ALWAYS_ON_TOP})
        if (marks)
          *marks += IsDlgButtonChecked(dialog, id) == BST_CHECKED ? '1' : '0';
      PostMessageA(dialog, WM_COMMAND, button, 0);
    };
  };
  // The player's Configure button, closed with Cancel, then a run.
  const auto configureAndRun = [&] {
    Shown shown;
    bool closed = false;
    EXPECT_TRUE(CallConfig(host, plugin, plugin.header->getModule(0),
                           closeOnceShown(VIS_CONFIG_CAPTION, IDC_CANCEL, closed, &shown.marks),
                           WaitMs) &&
                closed)
        << "the Configure dialog did not open and close";
    host.playingQueries = 0;
    EXPECT_TRUE(StartModule(host, plugin, 0)) << "Init returned " << host.initResult;
    EXPECT_TRUE(PumpUntil(
        host, [&] { return host.playingQueries > 0; }, WaitMs))
        << "no timer tick in " << WaitMs << " ms";
    RunFrames(host, 10);
    EXPECT_TRUE(CaptureWindow(host.pluginWindow, shown.image));
    shown.rect = WindowRect(host.pluginWindow);
    StopModule(host);
    return shown;
  };
  ASSERT_TRUE(CreateHost(host, HostOptions{}));
  path = StageDllIn(TestDir() + "/fresh", 'A');
  RETURN_IF_FATAL(LoadAgain());
  const Shown fresh = configureAndRun();
  UnloadPlugin(plugin);

  RETURN_IF_FATAL(Load(SettingsSection("Analyzer", 0, 300, 500)));
  const HMODULE held = plugin.dll;
  faults.WatchLibrary(held);
  ASSERT_TRUE(StartModule(host, plugin, 0)) << "Init returned " << host.initResult;
  RunFrames(host, 10);
  bool closed = false, inTime;
  if (hold.duringTheRun) {
    inTime = CallGuarded([&] { SendMessageA(host.pluginWindow, WM_COMMAND, IDM_ABOUT, 0); },
                         closeOnceShown(VIS_ABOUT_CAPTION, hold.button, closed), WaitMs);
    StopModule(host);
  } else {
    StopModule(host);
    inTime = CallConfig(host, plugin, host.module,
                        closeOnceShown(VIS_CONFIG_CAPTION, hold.button, closed), WaitMs);
  }
  EXPECT_TRUE(inTime && closed) << "the dialog did not open and close";
  UnloadPlugin(plugin);
  RemoveFile(Dir + "/plugin.ini");

  RETURN_IF_FATAL(LoadAgain());
  ASSERT_EQ(plugin.dll, held) << "the library did not keep itself loaded";
  const Shown reloaded = configureAndRun();
  EXPECT_EQ(reloaded.marks, fresh.marks);
  EXPECT_EQ(Differences(reloaded.image, fresh.image), "");
  ExpectRect(reloaded.rect, fresh.rect);
}

INSTANTIATE_TEST_SUITE_P(Holds, AReloadAfterTheLibraryHeldItself, ::testing::ValuesIn(Holds),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

// The Configure and About dialogs as the user meets them: what clicks and
// keys do to Mode and the settings file, and how a confirmed dialog changes a
// running window. The templates' layout, which differs per build and with
// the screen's DPI, is checked by dialog_layout_test.cpp.
#include "dialog_driver.h"
#include "dialogs.h"
#include "entry_internal.h"
#include "plugin_fixture.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_host::WaitMs;

constexpr char ConfigCaption[] = VIS_CONFIG_CAPTION;
constexpr char AboutCaption[] = VIS_ABOUT_CAPTION;

// What the Esc key does: a key press reaching the dialog's message loop.
void PressEscape(HWND dialog) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
  PostMessageA(info.hwndFocus ? info.hwndFocus : dialog, WM_KEYDOWN, VK_ESCAPE, 1);
}

// What the close box does.
void PressCloseBox(HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

class Dialogs : public ::testing::Test {
protected:
  void SetUp() override {
    module.hDllInstance = GetModuleHandleA(nullptr);
    module.hwndParent = nullptr;
    module.userData = 0;
    RemoveFile(testing_host::IniPath());
  }
  void TearDown() override { RemoveFile(testing_host::IniPath()); }

  // The Analyzer's stored settings, which a Configure dialog without a
  // window starts from.
  void Store(uint8_t mode, int32_t x = 0, int32_t y = 0) {
    ASSERT_TRUE(WriteFileBytes(testing_host::IniPath(), SettingsSection("Analyzer", mode, x, y)));
  }

  bool Configure(const std::function<void(HWND)> &script) {
    return RunDialog(
        ConfigCaption, [&] { ShowConfig(&module, nullptr); }, script);
  }

  winampVisModule module = AnalyzerModule;
};

// ---- Configure: controls and Mode ------------------------------------------

TEST_F(Dialogs, ControlsFollowClicksAndOkStoresTheWorkingMode) {
  constexpr int Attach = IDC_ATTACH, AtTop = IDC_AT_TOP, AtBottom = IDC_AT_BOTTOM,
                OnTop = IDC_ALWAYS_ON_TOP;
  struct Marks {
    bool attach, atTop, atBottom, onTop, sidesEnabled;
  };
  const struct Case {
    const char *name;
    uint8_t mode;
    Marks opened;
    std::vector<int> clicks;
    Marks before; // after the clicks, before Ok
    uint8_t expected;
  } cases[] = {
      {"docked below",
       1,
       {true, false, true, false, true},
       {},
       {true, false, true, false, true},
       1},
      {"free, other bits kept",
       0x80 | 8 | 2,
       {false, true, false, false, false},
       {},
       {false, true, false, false, false},
       0x80 | 8 | 2},
      {"meaningless bit kept",
       13,
       {true, false, true, true, true},
       {},
       {true, false, true, true, true},
       13},
      {"clearing attach greys the sides, marks kept",
       1 | 2,
       {true, true, false, false, true},
       {Attach},
       {false, true, false, false, false},
       2},
      {"attach again",
       1,
       {true, false, true, false, true},
       {Attach, Attach},
       {true, false, true, false, true},
       1},
      {"attaching a free window",
       2,
       {false, true, false, false, false},
       {Attach},
       {true, true, false, false, true},
       3},
      {"radio buttons are one group",
       1,
       {true, false, true, false, true},
       {AtTop},
       {true, true, false, false, true},
       3},
      {"back to bottom",
       3,
       {true, true, false, false, true},
       {AtBottom},
       {true, false, true, false, true},
       1},
      {"top then bottom",
       1,
       {true, false, true, false, true},
       {AtTop, AtBottom},
       {true, false, true, false, true},
       1},
      {"always on top on",
       1,
       {true, false, true, false, true},
       {OnTop},
       {true, false, true, true, true},
       5},
      {"always on top off",
       7,
       {true, true, false, true, true},
       {OnTop},
       {true, true, false, false, true},
       3},
  };
  const auto expectMarks = [](HWND dialog, const Marks &m) {
    EXPECT_EQ(Checked(dialog, Attach), m.attach);
    EXPECT_EQ(Checked(dialog, AtTop), m.atTop);
    EXPECT_EQ(Checked(dialog, AtBottom), m.atBottom);
    EXPECT_EQ(Checked(dialog, OnTop), m.onTop);
    EXPECT_EQ(Enabled(dialog, AtTop), m.sidesEnabled);
    EXPECT_EQ(Enabled(dialog, AtBottom), m.sidesEnabled);
  };
  for (const Case &c : cases) {
    const TestTrace trace(c.name);
    Store(c.mode);
    Configure([&](HWND dialog) {
      {
        const TestTrace step("opened");
        expectMarks(dialog, c.opened);
      }
      for (int id : c.clicks)
        Click(dialog, id);
      {
        const TestTrace step("before Ok");
        expectMarks(dialog, c.before);
      }
      Click(dialog, IDC_OK);
    });
    EXPECT_EQ(Placement.Mode, c.expected);
    EXPECT_EQ(FileBytes(testing_host::IniPath()), SettingsSection("Analyzer", c.expected, 0, 0));
  }
}

// With no file, a fresh load's Mode and place are the start.
TEST_F(Dialogs, OkWithoutWindowWritesTheFileAtOnce) {
  Configure([](HWND dialog) {
    EXPECT_TRUE(Checked(dialog, IDC_ATTACH));
    Click(dialog, IDC_AT_TOP);
    Click(dialog, IDC_ATTACH);
    Click(dialog, IDC_OK);
  });
  EXPECT_EQ(FileBytes(testing_host::IniPath()), SettingsSection("Analyzer", 2, 0, 0));
}

TEST_F(Dialogs, SecondRequestBringsTheOpenDialogToTheFront) {
  Configure([&](HWND dialog) {
    Click(dialog, IDC_ALWAYS_ON_TOP); // the open dialog's working copy must survive

    // Another window in front, then the second request from another thread
    // (the host's Config while the menu's dialog is open).
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    ASSERT_EQ(GetForegroundWindow(), other);

    std::atomic<bool> returned{false};
    std::atomic<DWORD> secondThread{0};
    std::thread second([&] {
      secondThread = GetCurrentThreadId();
      winampVisModule vuMeter = VUMeterModule;
      vuMeter.hDllInstance = GetModuleHandleA(nullptr);
      ShowConfig(&vuMeter, nullptr);
      returned = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return returned.load(); }, WaitMs))
        << "the second request opened a dialog of its own";
    if (!returned) // end the stray dialog so that the thread can be joined
      PostThreadMessageA(secondThread, WM_QUIT, 0, 0);
    second.join();
    // The dialog's thread takes the activation as it dispatches.
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == dialog; }, WaitMs))
        << "the open dialog did not come to the front";
    DestroyWindow(other);
    Click(dialog, IDC_OK);
  });
  EXPECT_EQ(Placement.Mode, 1 | 4);
}

// Without a window the stored settings are the start, at every call, and OK
// writes them back with the new Mode.
TEST_F(Dialogs, WithoutWindowTheStoredSettingsAreTheStart) {
  Store(1 | 8, -20, 15);
  Configure([](HWND dialog) { Click(dialog, IDC_CANCEL); });
  Store(2, -20, 15);
  Configure([](HWND dialog) {
    EXPECT_FALSE(Checked(dialog, IDC_ATTACH));
    EXPECT_TRUE(Checked(dialog, IDC_AT_TOP));
    Click(dialog, IDC_ALWAYS_ON_TOP);
    Click(dialog, IDC_OK);
  });
  EXPECT_EQ(FileBytes(testing_host::IniPath()), SettingsSection("Analyzer", 2 | 4, -20, 15));
}

// Cancel, the Esc key and the close box of the Configure dialog, after the
// user clicked every box, and Ok, Esc and the close box of the About box:
// none of them changes Mode or writes the file.
struct Dismissal {
  const char *name;
  const char *caption;
  void (*show)(winampVisModule *module);
  bool clickEverything; // every box of the Configure dialog first, twice over
  void (*close)(HWND dialog);
};

void ShowConfigAlone(winampVisModule *module) { ShowConfig(module, nullptr); }
void ShowAboutAlone(winampVisModule *module) { ShowAbout(module, nullptr); }
void ClickCancel(HWND dialog) { Click(dialog, IDC_CANCEL); }
void ClickOk(HWND dialog) { Click(dialog, IDC_OK); }

class Dismiss : public Dialogs, public ::testing::WithParamInterface<Dismissal> {};

INSTANTIATE_TEST_SUITE_P(
    BothDialogs, Dismiss,
    ::testing::Values(
        Dismissal{"ConfigCancel", ConfigCaption, ShowConfigAlone, true, ClickCancel},
        Dismissal{"ConfigEsc", ConfigCaption, ShowConfigAlone, true, PressEscape},
        Dismissal{"ConfigCloseBox", ConfigCaption, ShowConfigAlone, true, PressCloseBox},
        Dismissal{"AboutOk", AboutCaption, ShowAboutAlone, false, ClickOk},
        Dismissal{"AboutEsc", AboutCaption, ShowAboutAlone, false, PressEscape},
        Dismissal{"AboutCloseBox", AboutCaption, ShowAboutAlone, false, PressCloseBox}),
    [](const ::testing::TestParamInfo<Dismissal> &info) { return std::string(info.param.name); });

TEST_P(Dismiss, ChangesNothing) {
  const Dismissal &d = GetParam();
  Store(ModeAttached | ModeAlwaysOnTop);
  const uint8_t before = Placement.Mode;
  RunDialog(
      d.caption, [&] { d.show(&module); },
      [&](HWND dialog) {
        if (d.clickEverything)
          for (int id : {IDC_AT_TOP, IDC_ATTACH, IDC_ALWAYS_ON_TOP, IDC_ATTACH, IDC_AT_BOTTOM,
                         IDC_ALWAYS_ON_TOP})
            Click(dialog, id);
        d.close(dialog);
      });
  EXPECT_EQ(Placement.Mode, before);
  EXPECT_EQ(FileBytes(testing_host::IniPath()),
            SettingsSection("Analyzer", ModeAttached | ModeAlwaysOnTop, 0, 0));
}

// ---- With a running window ---------------------------------------------------

std::atomic<int> RenderCount;
std::atomic<DWORD> RenderThread;

int32_t __cdecl CountingRender(winampVisModule *module) {
  ++RenderCount;
  RenderThread = GetCurrentThreadId();
  return RenderAnalyzer(module);
}

TEST_F(Dialogs, ApplyWithoutWindowDrawsNothing) {
  ASSERT_EQ(ModuleLife.VisWindow, nullptr);
  RenderCount = 0;
  module.Render = CountingRender;
  ApplyMode(&module);
  EXPECT_EQ(RenderCount, 0);
}

// The Analyzer running under the reference host, whose main window reports
// playback, so the window's timer draws no frames and every Render call
// comes from a dialog.
class RunningWindow : public PluginRun {
protected:
  void SetUp() override {
    PluginRun::SetUp();
    hostRect = {100, 300, 400, 400};
  }
  void TearDown() override {
    PluginRun::TearDown();
    DiscardQuitRequests(); // the window's destruction posts one
  }

  // Init with these settings stored.
  void Start(uint8_t mode, int32_t x = 0, int32_t y = 0) {
    settings = SettingsSection("Analyzer", mode, x, y);
    ASSERT_EQ(PluginRun::Start(), 0);
    module->Render = CountingRender;
    RenderCount = 0;
  }

  bool Configure(const std::function<void(HWND)> &script) {
    return RunDialog(
        ConfigCaption, [&] { ShowConfig(module, nullptr); }, script);
  }

  bool TopMost() const { return GetWindowLongA(ModuleLife.VisWindow, GWL_EXSTYLE) & WS_EX_TOPMOST; }

  // The file as Start stored it: a running window's settings are written at Quit.
  std::string Stored() const { return FileBytes(testing_host::IniPath()); }
};

// Both menu commands open their dialog owned by the plug-in's window, the
// host's Config entry by the host's main window; the owner takes no input
// while the dialog is open, and again once it is closed.
struct Opening {
  const char *name;
  const char *caption;
  bool fromMenu;  // the menu's command, else the host's Config entry
  WPARAM command; // the menu command
  int closeWith;
};

class DialogOwner : public RunningWindow, public ::testing::WithParamInterface<Opening> {};

INSTANTIATE_TEST_SUITE_P(
    MenuAndHost, DialogOwner,
    ::testing::Values(Opening{"AboutFromTheMenu", AboutCaption, true, IDM_ABOUT, IDC_OK},
                      Opening{"ConfigFromTheMenu", ConfigCaption, true, IDM_CONFIG, IDC_CANCEL},
                      Opening{"ConfigFromTheHost", ConfigCaption, false, 0, IDC_CANCEL}),
    [](const ::testing::TestParamInfo<Opening> &info) { return std::string(info.param.name); });

TEST_P(DialogOwner, IsTheWindowThatAskedForIt) {
  const Opening &o = GetParam();
  Start(ModeAttached);
  HWND expected = o.fromMenu ? ModuleLife.VisWindow.load() : host;
  HWND owner = nullptr;
  bool ownerEnabled = true;
  RunDialog(
      o.caption,
      [&] {
        if (o.fromMenu)
          SendMessageA(ModuleLife.VisWindow, WM_COMMAND, o.command, 0);
        else
          module->Config(module);
      },
      [&](HWND dialog) {
        owner = GetWindow(dialog, GW_OWNER);
        ownerEnabled = IsWindowEnabled(owner) != FALSE;
        Click(dialog, o.closeWith);
      });
  EXPECT_EQ(owner, expected);
  EXPECT_FALSE(ownerEnabled) << "the dialog is not modal to its owner";
  EXPECT_TRUE(IsWindowEnabled(expected)) << "the owner stays disabled";
  EXPECT_EQ(Placement.Mode, ModeAttached);
  EXPECT_EQ(RenderCount, 0);
}

TEST_F(RunningWindow, OkAppliesAtOnceWithoutWritingTheFile) {
  Start(ModeAttached | ModeAtTop);
  ASSERT_EQ(VisRect().top, 300 - AnalyzerHeight);
  ASSERT_FALSE(TopMost());

  Configure([](HWND dialog) {
    Click(dialog, IDC_AT_BOTTOM);
    Click(dialog, IDC_ALWAYS_ON_TOP);
    Click(dialog, IDC_OK);
  });
  EXPECT_EQ(Placement.Mode, ModeAttached | ModeAlwaysOnTop);
  ExpectRect(VisRect(), {100, 400, 375, 446}); // below the host, which did not move
  EXPECT_TRUE(TopMost());
  EXPECT_EQ(RenderCount, 1);
  EXPECT_EQ(RenderThread, GetCurrentThreadId());
  EXPECT_EQ(Stored(), settings);
}

// OK docks the window anew at once, on the side just chosen, wherever the
// host window stands: also with its top edge at -10.
TEST_F(RunningWindow, OkDocksAnewBesideAHostAtAnyTop) {
  struct Case {
    const char *name;
    uint8_t mode;
    int clickSide;
    RECT expected;
  } cases[] = {
      {"below, then at top", ModeAttached, IDC_AT_TOP, {100, -10 - AnalyzerHeight, 375, -10}},
      {"at top, then below", ModeAttached | ModeAtTop, IDC_AT_BOTTOM, {100, 90, 375, 136}},
  };
  for (const Case &c : cases) {
    const TestTrace trace(c.name);
    hostRect = {100, -10, 400, 90};
    Start(c.mode);
    ASSERT_EQ(VisRect().top, (c.mode & ModeAtTop) ? -10 - AnalyzerHeight : 90);
    const int side = c.clickSide;
    Configure([side](HWND dialog) {
      Click(dialog, side);
      Click(dialog, IDC_OK);
    });
    ExpectRect(VisRect(), c.expected);
    EXPECT_EQ(RenderCount, 1);
    Stop();
    DiscardQuitRequests();
  }
}

TEST_F(RunningWindow, CancelLeavesTheWindowAlone) {
  Start(ModeAttached);
  Configure([](HWND dialog) {
    Click(dialog, IDC_AT_TOP);
    Click(dialog, IDC_ALWAYS_ON_TOP);
    Click(dialog, IDC_CANCEL);
  });
  ExpectRect(VisRect(), {100, 400, 375, 446});
  EXPECT_FALSE(TopMost());
  EXPECT_EQ(RenderCount, 0);
}

TEST_F(RunningWindow, FreeWindowTakesItsComputedSizeAtOk) {
  Start(0, 40, 50);
  ExpectRect(VisRect(), {40, 50, 315, 96});
  // A wider host doubles the computed size; a free window is not resized by
  // the frame, only by the dialog's OK.
  MoveHost({100, 300, 600, 400});
  module->Render(module);
  ExpectRect(VisRect(), {40, 50, 315, 96});

  const auto flipOnTop = [](HWND dialog) {
    Click(dialog, IDC_ALWAYS_ON_TOP);
    Click(dialog, IDC_OK);
  };
  Configure(flipOnTop);
  ExpectRect(VisRect(), {40, 50, 40 + 2 * SkinWidth, 50 + 2 * AnalyzerHeight});
  EXPECT_TRUE(TopMost());

  Configure(flipOnTop);
  EXPECT_FALSE(TopMost());
  EXPECT_EQ(RenderCount, 3);
  EXPECT_EQ(Stored(), settings);
}

TEST_F(RunningWindow, ConfigFromAnotherThreadReturnsAtOnceAndIsAppliedOnTheWindowsThread) {
  Start(ModeAttached | ModeAtTop);
  std::atomic<bool> returned{false};
  bool returnedWithoutDispatching = false;
  RunDialog(
      ConfigCaption,
      [&] {
        // The host's Config on a thread of its own. This thread, the
        // window's, dispatches while the dialog is open, then waits for the
        // host's thread without dispatching, as a host's stop does.
        std::thread hostThread([&] {
          module->Config(module);
          returned = true;
        });
        HWND dialog = nullptr;
        PumpUntil(
            player, [&] { return (dialog = FindWindowA("#32770", ConfigCaption)) != nullptr; },
            WaitMs);
        PumpUntil(
            player, [&] { return !IsWindow(dialog); }, WaitMs);
        returnedWithoutDispatching = WaitUntil([&] { return returned.load(); }, WaitMs);
        // Frees a host thread stuck on this one.
        PumpUntil(
            player, [&] { return returned.load(); }, WaitMs);
        hostThread.join();
      },
      [](HWND dialog) {
        Click(dialog, IDC_AT_BOTTOM);
        Click(dialog, IDC_OK);
      });
  EXPECT_TRUE(returnedWithoutDispatching) << "Config waited for the window's thread";
  EXPECT_TRUE(PumpUntil(
      player, [] { return RenderCount > 0; }, WaitMs))
      << "the mode was not applied";
  EXPECT_EQ(RenderCount, 1);
  EXPECT_EQ(RenderThread, GetCurrentThreadId());
  ExpectRect(VisRect(), {100, 400, 375, 446});
}

TEST_F(RunningWindow, AfterQuitOkWritesTheFileAtOnce) {
  Start(ModeAttached);
  QuitModule(module);
  DiscardQuitRequests();
  RemoveFile(testing_host::IniPath());
  Configure([](HWND dialog) {
    Click(dialog, IDC_ATTACH);
    Click(dialog, IDC_OK);
  });
  EXPECT_EQ(FileBytes(testing_host::IniPath()), SettingsSection("Analyzer", 0, 100, 400));
  EXPECT_EQ(RenderCount, 0);
}

// An earlier run of one module leaves its place in memory; the other
// module's Configure, with no window, edits that module's own settings: it
// opens with its stored Mode, and OK with nothing changed leaves the file as
// it was, byte for byte. Both orders of the modules.
class ConfigAfterARun : public RunningWindow, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(BothOrders, ConfigAfterARun, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(info.param == 0 ? "AnalyzerRan" : "VUMeterRan");
                         });

TEST_P(ConfigAfterARun, OkKeepsTheConfiguredModulesOwnSettings) {
  const int ran = GetParam(), configured = 1 - ran;
  settings = SettingsSection(ModuleNames[ran], 0, 30, 40) +
             SettingsSection(ModuleNames[configured], ModeAtTop, 500, 600);
  moduleIndex = ran;
  ASSERT_EQ(PluginRun::Start(), 0);
  QuitModule(module);
  DiscardQuitRequests();
  const std::string stored = FileBytes(testing_host::IniPath());
  ASSERT_NE(stored.find(SettingsSection(ModuleNames[configured], ModeAtTop, 500, 600)),
            std::string::npos)
      << stored;

  winampVisModule other = configured == 0 ? AnalyzerModule : VUMeterModule;
  other.hDllInstance = GetModuleHandleA(nullptr);
  other.hwndParent = nullptr;
  RunDialog(
      ConfigCaption, [&] { ShowConfig(&other, nullptr); },
      [](HWND dialog) {
        EXPECT_FALSE(Checked(dialog, IDC_ATTACH));
        EXPECT_TRUE(Checked(dialog, IDC_AT_TOP));
        Click(dialog, IDC_OK);
      });
  EXPECT_EQ(FileBytes(testing_host::IniPath()), stored);
}

// The Configure dialogs of this process, open or on their way.
int ConfigDialogsOpen() {
  int count = 0;
  HWND dialog = nullptr;
  while ((dialog = FindWindowExA(nullptr, dialog, "#32770", ConfigCaption))) {
    DWORD process = 0;
    GetWindowThreadProcessId(dialog, &process);
    count += process == GetCurrentProcessId();
  }
  return count;
}

// Two Config calls released together from two threads, as the player's
// button and the menu's "Config ...", or two threads of the player, make
// them: each round one dialog opens and the other call returns at once; the
// host's Quit then ends the dialog. The record's Config entry, with no window.
TEST_F(Dialogs, TwoConfigCallsAtOnceOpenOneDialogThatQuitEnds) {
  constexpr int Rounds = 40;
  for (int round = 0; round < Rounds; ++round) {
    const TestTrace trace("round " + std::to_string(round));
    std::atomic<int> waiting{2}, returned{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i)
      callers.emplace_back([&] {
        winampVisModule record = module;
        if (--waiting > 0)
          while (waiting > 0)
            ;
        record.Config(&record);
        ++returned;
      });
    const bool settled = WaitUntil(
        [&] {
          return ConfigDialogsOpen() > 1 || (returned == 1 && ConfigDialogsOpen() == 1 &&
                                             IsWindowVisible(FindWindowA("#32770", ConfigCaption)));
        },
        WaitMs);
    EXPECT_TRUE(settled) << "no dialog opened";
    EXPECT_EQ(ConfigDialogsOpen(), 1);
    EXPECT_EQ(returned, 1) << "the second call did not return at once";
    QuitModule(&module);
    const bool ended = WaitUntil([&] { return returned == 2; }, WaitMs);
    EXPECT_TRUE(ended) << "a Config call still runs a dialog after Quit";
    EXPECT_EQ(ConfigDialogsOpen(), 0) << "a dialog is left after Quit";
    // A dialog left open ends with a quit message to its thread.
    HWND left = nullptr;
    while ((left = FindWindowExA(nullptr, left, "#32770", ConfigCaption)))
      PostThreadMessageA(GetWindowThreadProcessId(left, nullptr), WM_QUIT, 0, 0);
    for (std::thread &caller : callers)
      caller.join();
    DiscardQuitRequests();
    if (HasFailure())
      return;
  }
}

} // namespace

// Hosts that call the entries from threads other than the one that called
// Init. Frames, Config and Quit from there never wait for the window's
// thread, never use a released handle, and leave the window to its own
// thread; a second Init and a Quit after the window went with its host
// leave the host's things alone.
#include "dialog_driver.h"
#include "dialogs_internal.h"
#include "frame_internal.h"
#include "placement_internal.h"
#include "plugin_fixture.h"
#include "render_internal.h"
#include "resource.h"

#include <atomic>
#include <thread>

namespace {

using testing_host::WaitMs;

// Runs `call` on a thread of its own while this thread, the window's, waits
// for it without dispatching, as a host's stop waits for its decoder thread.
// Says whether it finished within `ms`; a call stuck on this thread is then
// freed by dispatching, so that the test can go on.
bool FinishesWithoutDispatching(Host &player, const std::function<void()> &call, int ms = WaitMs) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    call();
    done = true;
  });
  const bool finished = WaitUntil([&] { return done.load(); }, ms);
  PumpUntil(
      player, [&] { return done.load(); }, WaitMs);
  other.join();
  return finished;
}

// Runs `call` on a thread of its own while this thread dispatches.
void RunWhileDispatching(Host &player, const std::function<void()> &call) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    call();
    done = true;
  });
  EXPECT_TRUE(PumpUntil(
      player, [&] { return done.load(); }, WaitMs))
      << "the call did not return";
  other.join();
}

class OtherThreads : public PluginRun {
protected:
  void TearDown() override {
    PluginRun::TearDown();
    // A window left to close itself keeps the class.
    UnregisterClassA(VIS_WINDOW_CLASS, GetModuleHandleA(nullptr));
  }
};

TEST_F(OtherThreads, DockedFrameNeverWaitsForTheWindowsThread) {
  ASSERT_EQ(Start(), 0);
  MoveHost({250, 320, 525, 436});
  Fill(64);
  EXPECT_TRUE(FinishesWithoutDispatching(
      player, [&] { module->Render(module); }, 2000))
      << "the frame waited for the window's thread to move the window";
  EXPECT_EQ(Renderers.FramePhase, 1) << "the frame was drawn";
  EXPECT_TRUE(PumpUntil(
      player, [&] { return VisRect().top == 436; }, WaitMs))
      << "the window follows once its thread dispatches";
  ExpectRect(VisRect(), {250, 436, 525, 482});
}

TEST_F(OtherThreads, QuitDestroysTheWindowOnItsOwnThreadBeforeItReturns) {
  ASSERT_EQ(Start(), 0);
  HWND window = ModuleLife.VisWindow;
  HDC frame = FrameCycle.FrameDC;
  bool goneAtReturn = false;
  RunWhileDispatching(player, [&] {
    module->Quit(module);
    goneAtReturn = !IsWindow(window);
  });
  EXPECT_TRUE(goneAtReturn);
  EXPECT_EQ(ModuleLife.VisWindow, nullptr);
  EXPECT_EQ(GetObjectType(frame), 0u);
  EXPECT_FALSE(testing_host::ClassRegistered());
  EXPECT_EQ(player.quitRequests, 1) << "the quit request goes to the window's thread";

  module->Quit(module); // the host's own second Quit finds nothing left
  Stop();
  EXPECT_EQ(Start(), 0) << "a later Init in the same load works";
}

TEST_F(OtherThreads, QuitWhileTheWindowsThreadWaitsLeavesAWindowThatClosesItself) {
  ASSERT_EQ(Start(), 0);
  HWND window = ModuleLife.VisWindow;
  // Nothing may call into the library after Quit, as the host may unload it:
  // read while this thread has dispatched nothing, so the window still exists.
  const LONG ours = reinterpret_cast<LONG>(VisWndProc);
  bool leftBehind = false;
  LONG windowProcedure = ours, classProcedure = ours;
  EXPECT_TRUE(FinishesWithoutDispatching(player, [&] {
    module->Quit(module);
    leftBehind = IsWindow(window);
    windowProcedure = GetWindowLongA(window, GWL_WNDPROC);
    classProcedure = static_cast<LONG>(GetClassLongA(window, GCL_WNDPROC));
  })) << "Quit waited without a bound";
  EXPECT_EQ(ModuleLife.VisWindow, nullptr);
  EXPECT_TRUE(leftBehind) << "only its own thread can destroy the window";
  EXPECT_NE(windowProcedure, ours);
  EXPECT_NE(classProcedure, ours);
  EXPECT_TRUE(PumpUntil(
      player, [&] { return !IsWindow(window); }, WaitMs))
      << "the window closes once its thread dispatches";
}

// A drag under way when such a Quit comes can no longer end on the window's
// thread: Quit itself frees the cursor.
TEST_F(OtherThreads, QuitWhileTheWindowsThreadWaitsMidDragFreesTheCursor) {
  ASSERT_EQ(StartFree(300, 200), 0);
  ClipCursor(nullptr);
  RECT screen, confined = {}, afterQuit = {};
  GetClipCursor(&screen);
  SendMessageA(ModuleLife.VisWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
  SendMessageA(ModuleLife.VisWindow, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 15));
  GetClipCursor(&confined);
  EXPECT_TRUE(FinishesWithoutDispatching(player, [&] {
    module->Quit(module);
    GetClipCursor(&afterQuit); // before this thread dispatches anything
  }));
  ExpectRect(confined, {320, 210, 320 + SkinWidth, 210 + AnalyzerHeight});
  ExpectRect(afterQuit, screen);
  ClipCursor(nullptr);
}

// The host's Config runs its dialog on a thread of its own while the module
// runs, and the host's Quit comes on the window's thread: the dialog is gone
// when Quit returns, its owner takes input again, and the box ticked in it
// applies nothing.
TEST_F(OtherThreads, QuitEndsAConfigureDialogOfAThirdThread) {
  ASSERT_EQ(Start(), 0);
  std::atomic<bool> returned{false};
  std::atomic<DWORD> configThread{0};
  std::thread config([&] {
    configThread = GetCurrentThreadId();
    module->Config(module);
    returned = true;
  });
  HWND dialog = nullptr;
  const bool shown = PumpUntil(
      player,
      [&] {
        dialog = OpenDialogs.ConfigDialog;
        return dialog && IsWindowVisible(dialog);
      },
      WaitMs);
  if (shown)
    Click(dialog, IDC_ALWAYS_ON_TOP);
  module->Quit(module);
  const bool goneAtReturn = !IsWindow(dialog);
  if (!goneAtReturn)
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); // lets the thread end
  const bool configReturned = PumpUntil(
      player, [&] { return returned.load(); }, WaitMs);
  EXPECT_TRUE(configReturned) << "Config did not return";
  if (!configReturned) // a dialog that opened too late, or a loop that never ends: end it
    PostThreadMessageA(configThread, WM_QUIT, 0, 0);
  config.join();
  ASSERT_TRUE(shown) << "no Configure dialog showed";
  EXPECT_TRUE(goneAtReturn) << "the dialog outlived Quit";
  EXPECT_EQ(OpenDialogs.ConfigDialog, nullptr);
  EXPECT_TRUE(IsWindowEnabled(host)) << "the player's window takes no input";
  EXPECT_EQ(Placement.Mode, ModeAttached);
  module = nullptr;
}

TEST_F(OtherThreads, CloseDuringAStreamOfFramesReleasesEverything) {
  for (int round = 0; round < 20; ++round) {
    const TestTrace trace(round);
    ASSERT_EQ(Start(), 0);
    const HGDIOBJ handles[] = {FrameCycle.FrameDC,        FrameCycle.SkinDC,
                               FrameCycle.FrameBitmap,    FrameCycle.SkinBitmap,
                               FrameCycle.SkinCopyBitmap, FrameCycle.BackgroundBrush};
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread decoder([&] {
      while (!stop) {
        module->Render(module);
        ++frames;
      }
    });
    EXPECT_TRUE(PumpUntil(
        player, [&] { return frames > 3; }, WaitMs));
    const int atClose = frames;
    SendMessageA(ModuleLife.VisWindow, WM_COMMAND, IDM_CLOSE, 0);
    EXPECT_TRUE(PumpUntil(
        player, [&] { return frames > atClose + 3; }, WaitMs))
        << "frames go on after Close";
    stop = true;
    decoder.join();
    EXPECT_EQ(ModuleLife.VisWindow, nullptr);
    for (HGDIOBJ handle : handles)
      EXPECT_EQ(GetObjectType(handle), 0u) << "left behind";
    Stop();
  }
}

// A second Init without Quit fails, as the class is taken, and must leave
// the running module as it was: its window, place, size and host.
TEST_F(OtherThreads, SecondInitLeavesTheRunningModuleAlone) {
  ASSERT_EQ(Start(), 0);
  Fill(0);
  Frames(1);
  const HWND window = ModuleLife.VisWindow, firstHost = ModuleLife.HostWindow;
  const RECT place = VisRect(), lastHost = Placement.LastHostRect;
  const int32_t x = Placement.WindowX, y = Placement.WindowY, width = Placement.WindowWidth,
                height = Placement.WindowHeight;
  const uint8_t mode = Placement.Mode;

  Host other;
  HostOptions wide;
  wide.mainRect = {10, 20, 610, 120}; // would double the size
  ASSERT_TRUE(CreateHost(other, wide));
  HWND otherHost = other.mainWindow;
  WritePrivateProfileStringW(L"QZVis 1.1 Analyzer", L"Mode", L"4",
                             WideFromUtf8(testing_host::IniPath()).c_str());
  module->hwndParent = otherHost;
  int32_t result = -1;
  const testing_host::InitBox box =
      testing_host::DismissInitBox([&] { result = module->Init(module); });
  module->hwndParent = firstHost;
  DestroyHost(other);

  EXPECT_EQ(result, 1);
  EXPECT_EQ(box.text, "Error registering window class");
  EXPECT_EQ(ModuleLife.VisWindow, window);
  EXPECT_EQ(ModuleLife.HostWindow, firstHost);
  EXPECT_EQ(Placement.Mode, mode);
  EXPECT_EQ(Placement.WindowX, x);
  EXPECT_EQ(Placement.WindowY, y);
  EXPECT_EQ(Placement.WindowWidth, width);
  EXPECT_EQ(Placement.WindowHeight, height);
  EXPECT_EQ(Placement.DoubleSize, 0);
  ExpectRect(Placement.LastHostRect, lastHost);
  Frames(1);
  ExpectRect(VisRect(), place);
  EXPECT_EQ(testing_host::LitRanges(Frame(), true, LevelBarTop, 7, 135), "133-135");
}

TEST_F(OtherThreads, QuitAfterTheWindowWentWithItsHostLeavesTheThreadsTimers) {
  // Thread timers get their ids from 32767 down, each new one the next lower
  // id whether or not the ones before it still run: take and end them until
  // the host's thread holds IDT_FRAMES, the window timer's id. Ending each at once
  // keeps the thread's timer list short, which every new timer searches.
  UINT_PTR id = 0;
  int taken = 0;
  while (taken < 40000 && (id = SetTimer(nullptr, 0, 100000, nullptr)) > IDT_FRAMES) {
    KillTimer(nullptr, id);
    ++taken;
  }
  ASSERT_EQ(id, UINT_PTR(IDT_FRAMES)) << "after " << taken << " timers taken and ended";

  ASSERT_EQ(Start(), 0);
  CloseHost(); // takes the docked window along
  module->Quit(module);
  EXPECT_TRUE(KillTimer(nullptr, IDT_FRAMES)) << "Quit ended a timer of the host's thread";
}

} // namespace

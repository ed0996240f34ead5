// A running module inside the test process: the reference host's main window
// as the player's, the record filled in as the player does, Init in the test
// and Quit in TearDown, and read-back of the frame surface.
#pragma once

#include "checks.h"
#include "dialogs.h"
#include "entry_internal.h"
#include "fft.h"
#include "frame.h"
#include "module.h"
#include "placement.h"
#include "render.h"
#include "resource.h"
#include "scales.h"
#include "settings.h"
#include "window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace testing_host {

using ::WaitMs;

// Where the settings of the test program's "library" live.
inline std::string IniPath() { return TestDir() + "\\plugin.ini"; }

inline Image ReadPixels(HDC source, int width, int height) {
  Image image;
  CaptureDC(source, 0, 0, width, height, image);
  return image;
}

inline uint32_t BackgroundRgb() {
  return (GetRValue(BackgroundColour) << 16) | (GetGValue(BackgroundColour) << 8) |
         GetBValue(BackgroundColour);
}

// Lit pixels of a line of a frame of this build, as in checks.h.
inline std::string LitRanges(const Image &p, bool row, int fixed, int from, int to, int base = 0) {
  return ::LitRanges(p, BackgroundRgb(), row, fixed, from, to, base);
}

// The plug-in's window class, as the test program's "library" registers it.
inline bool ClassRegistered() {
  WNDCLASSA c;
  return GetClassInfoA(GetModuleHandleA(nullptr), VIS_WINDOW_CLASS, &c) != FALSE;
}

// Init's failure message box: its text and owner.
struct InitBox {
  std::string text;
  HWND owner = nullptr;
};

// Runs `call`, which shows Init's failure box, and answers the box from
// inside its own message loop. A box still open after WaitMs is closed by
// the reference host's guard, and the test fails.
inline InitBox DismissInitBox(const std::function<void()> &call) {
  InitBox box;
  const bool inTime = CallGuarded(
      call,
      [&] {
        HWND shown = FindWindowA("#32770", "Shit !");
        if (!shown || !box.text.empty())
          return;
        char buffer[128] = {};
        GetDlgItemTextA(shown, 0xFFFF, buffer, sizeof buffer);
        box.text = buffer;
        box.owner = GetWindow(shown, GW_OWNER);
        PostMessageA(shown, WM_COMMAND, IDOK, 0);
      },
      WaitMs);
  EXPECT_TRUE(inTime) << "Init's message box was still open after " << WaitMs << " ms";
  return box;
}

} // namespace testing_host

class PluginRun : public ::testing::Test {
protected:
  // Module index for the getter, host rectangle, stored settings and the
  // record's userData and timer period to start with.
  int moduleIndex = 0;
  RECT hostRect = {200, 300, 475, 416};
  std::string settings; // written to plugin.ini before Init when not empty
  uint32_t userData = 0;
  int32_t delayMs = 25;

  // The player: the reference host's main window, which answers the playing
  // query with player.playingAnswer (a test may set it before Start), counts
  // the queries and logs the keys posted to it. The test's thread dispatches
  // through its pump, which counts the quit requests (player.quitRequests).
  Host player;
  HWND host = nullptr; // its main window while the run has one
  winampVisModule *module = nullptr;

  // Every test starts from a load: its program's own, or, where one program
  // runs several tests, the plug-in's own restore of the values at load,
  // which a reload after the library held itself gives as well.
  void SetUp() override { RestoreLoadTimeState(); }

  // Between runs of one test: the player frees the library and loads it
  // again, which the plug-in's own restore of the values at load stands for.
  void Reload() { RestoreLoadTimeState(); }

  // Starts the module as the player does; returns Init's result.
  int32_t Start() {
    OpenHost();
    module = GetModule(moduleIndex);
    return Init();
  }

  // The settings file and the player's main window, before the getter.
  void OpenHost() {
    RemoveFile(testing_host::IniPath());
    if (!settings.empty()) {
      EXPECT_TRUE(WriteFileBytes(testing_host::IniPath(), settings));
    }
    HostOptions options;
    options.mainRect = hostRect;
    options.playingAnswer = player.playingAnswer;
    EXPECT_TRUE(CreateHost(player, options)) << "no main window";
    player.playingQueries = 0;
    player.keys.clear();
    host = player.mainWindow;
  }

  // Fills in `module` as the player does and calls its Init.
  int32_t Init() {
    module->hwndParent = host;
    module->hDllInstance = GetModuleHandleA(nullptr);
    module->userData = userData;
    module->delayMs = delayMs;
    return module->Init(module);
  }

  // Ends the run as the player does; a test may start another one after it.
  // Both records get back what they held before the test.
  void Stop() {
    if (module)
      module->Quit(module);
    AnalyzerModule = analyzerBefore;
    VUMeterModule = vuMeterBefore;
    DestroyHost(player);
    module = nullptr;
    host = nullptr;
    DrainMessages(&player);
    RemoveFile(testing_host::IniPath());
  }

  void TearDown() override { Stop(); }

  // The player's main window goes while the module runs on.
  void CloseHost() {
    CloseHostWindow(player);
    host = nullptr;
  }

  // A floating window at its stored place.
  int32_t StartFree(int32_t x, int32_t y) {
    settings = SettingsSection(ModuleNames[moduleIndex], 0, x, y);
    return Start();
  }

  void Fill(uint8_t byte) { std::memset(module->waveformData, byte, sizeof module->waveformData); }

  // A tick of the window's timer, at once.
  void Tick() { SendMessageA(ModuleLife.VisWindow, WM_TIMER, IDT_FRAMES, 0); }

  // The player starts or stops playing: the plug-in learns it when its
  // window's timer ticks and asks the player, which this tick does as the
  // window's own would (not playing, it also draws an idle frame). Says
  // whether the player was asked.
  bool HostPlays(bool playing) {
    player.playingAnswer = playing ? 1 : 0;
    const int queries = player.playingQueries;
    Tick();
    return player.playingQueries > queries;
  }

  // Silence until every spectrum marker rests on the bottom row, as frames
  // of a quiet passage leave them.
  void RestTheSpectrum() {
    Fill(0);
    Frames(BarRows);
  }

  // The user double-clicks the switch of `display` (ShowSpectrum or
  // ShowLevelBars) of the running module, where the window shows it. False
  // where the module has no such switch: the VU-Meter's spectrum.
  bool DoubleClickSwitch(uint8_t display) {
    const bool vuMeter = ModuleLife.StartedModule == Module::VUMeter;
    if (display == ShowSpectrum && vuMeter)
      return false;
    const int x =
        display == ShowSpectrum ? SpectrumClickColumns.first : LeftLevelClickColumns.first;
    const int y = display == ShowSpectrum ? SpectrumClickRows.first
                  : vuMeter               ? VUMeterLevelClickRows.first
                                          : AnalyzerLevelClickRows.first;
    const int scale = Placement.DoubleSize ? 2 : 1;
    SendMouse(ModuleLife.VisWindow, WM_LBUTTONDBLCLK, x * scale, y * scale, MK_LBUTTON);
    return true;
  }

  // The switches of the running module made those of `flags` by the user's
  // double-clicks; the VU-Meter's spectrum bit stays as it is.
  void SetSwitches(uint8_t flags) {
    for (uint8_t display : {ShowSpectrum, ShowLevelBars})
      if ((Interaction.DisplayFlags ^ flags) & display)
        DoubleClickSwitch(display);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i)
      module->Render(module);
  }

  Image Frame() const {
    return testing_host::ReadPixels(FrameCycle.FrameDC, SkinWidth,
                                    ModuleLife.StartedModule == Module::VUMeter ? VUMeterHeight
                                                                                : AnalyzerHeight);
  }

  Image WindowPixels() const {
    HDC dc = GetDC(ModuleLife.VisWindow);
    auto p = testing_host::ReadPixels(dc, Placement.WindowWidth, Placement.WindowHeight);
    ReleaseDC(ModuleLife.VisWindow, dc);
    return p;
  }

  RECT VisRect() const { return WindowRect(ModuleLife.VisWindow); }

  void MoveHost(const RECT &r) {
    hostRect = r;
    MoveHostWindow(player, r);
  }

private:
  const winampVisModule analyzerBefore = AnalyzerModule, vuMeterBefore = VUMeterModule;
};

// Soak of a built DLL loaded as the player loads it: many Init and Quit
// cycles of each module in one loaded library, and a long run of frames of
// each module, while the process's live GDI objects (by type), windows,
// menus, kernel handles and busy heap bytes must not grow. process_watch.h
// says how each is counted inside the process under Wine, and the first test
// proves that each count sees one object more.
//
// The counts come from the player's order of calls: 1,000 cycles per module
// and 100,000 frames per module. VIS_SOAK_CYCLES and VIS_SOAK_FRAMES set
// others, for example a longer run by hand:
//   VIS_SOAK_FRAMES=1000000 wine build/tests/soak_tests.exe
#include "checks.h"
#include "process_watch.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int Cycles = EnvNumber("VIS_SOAK_CYCLES", 1000);
const int FrameCount = EnvNumber("VIS_SOAK_FRAMES", 100000);
// Runs before the baseline is taken, so that the platform's first-use
// caches (window class data, DC caches, the profile cache) are in place.
constexpr int WarmUpCycles = 20;
constexpr int WarmUpFrames = 2000;

const std::string Dir = TestDir() + "/soak";
const std::string Ini = Dir + "/plugin.ini";

// Everything a cycle or a frame could leave behind, compared with a baseline.
void ExpectNoGrowth(const ProcessResources &before, const ProcessResources &after) {
  const std::string both = "before: " + Describe(before) + "\nafter:  " + Describe(after);
  std::printf("%s\n", both.c_str());
  const TestTrace trace(both);
  for (size_t type = 1; type < before.gdi.size(); ++type)
    EXPECT_LE(after.gdi[type], before.gdi[type]) << "GDI objects of type " << type;
  EXPECT_LE(after.windows, before.windows);
  EXPECT_LE(after.menus, before.menus);
  EXPECT_LE(after.handles, before.handles);
  EXPECT_LE(after.heapBytes, before.heapBytes);
}

class Soak : public ::testing::Test {
protected:
  Host host;
  Plugin plugin;
  FaultWatch faults;

  void SetUp() override {
    CreateDirectoryW(WideFromUtf8(Dir).c_str(), nullptr);
    const std::string dll = Dir + "/vis_qz.dll";
    ASSERT_TRUE(CopyFileW(WideFromUtf8(VIS_DIST_DIR "/A/vis_qz.dll").c_str(),
                          WideFromUtf8(dll).c_str(), FALSE));
    RemoveFile(Ini);
    std::string error;
    ASSERT_TRUE(LoadPlugin(dll.c_str(), plugin, &error)) << error;
    ASSERT_TRUE(CreateHost(host, HostOptions{}));
  }

  void TearDown() override {
    DestroyHost(host);
    UnloadPlugin(plugin);
    EXPECT_EQ(faults.Count(), 0) << "first fault: " << faults.FirstFault();
  }

  // Init as the player does it; false (with the reason recorded) when it fails.
  bool Start(int index) {
    if (StartModule(host, plugin, index) && FindPluginWindow(host))
      return true;
    ADD_FAILURE() << "Init of module " << index << " returned " << host.initResult;
    return false;
  }

  void Stop() {
    host.module->Quit(host.module);
    host.running = false;
    DrainMessages(&host);
  }

  // One Init and Quit with a frame in between, as a short run of the player.
  bool Cycle(int index) {
    if (!Start(index))
      return false;
    DrainMessages(&host);
    host.module->Render(host.module);
    Stop();
    return true;
  }
};

// Made and released twice: the first time also brings the platform's
// first-use objects, the second shows the counts moving by one. A thread's
// first window comes with an input-method window, which the anchor keeps.
TEST(SoakCounters, EachCountSeesOneObjectMore) {
  HWND anchor = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    const TestTrace trace(pass ? "second pass" : "first pass");
    const ProcessResources before = MeasureResources();
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    HMENU menu = CreatePopupMenu();
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Through a volatile pointer, or the compiler may drop the unused block.
    void *volatile block = std::malloc(4096);
    const ProcessResources during = MeasureResources();
    std::free(block);
    CloseHandle(event);
    DestroyMenu(menu);
    DestroyWindow(window);
    DeleteObject(brush);
    DeleteDC(memory);
    DeleteObject(bitmap);
    const ProcessResources after = MeasureResources();
    if (pass == 0)
      continue;

    const TestTrace counts("before: " + Describe(before) + "\nduring: " + Describe(during) +
                           "\nafter:  " + Describe(after));
    EXPECT_EQ(during.Gdi(OBJ_BITMAP), before.Gdi(OBJ_BITMAP) + 1);
    EXPECT_EQ(during.Gdi(OBJ_MEMDC), before.Gdi(OBJ_MEMDC) + 1);
    EXPECT_EQ(during.Gdi(OBJ_BRUSH), before.Gdi(OBJ_BRUSH) + 1);
    EXPECT_EQ(during.windows, before.windows + 1);
    EXPECT_EQ(during.menus, before.menus + 1);
    EXPECT_EQ(during.handles, before.handles + 1);
    EXPECT_GE(during.heapBytes, before.heapBytes + 4096);
    EXPECT_EQ(after.gdi, before.gdi);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.menus, before.menus);
    EXPECT_EQ(after.handles, before.handles);
    EXPECT_EQ(after.heapBytes, before.heapBytes);
  }
  DestroyWindow(anchor);
}

TEST_F(Soak, InitAndQuitCyclesOfBothModulesLeaveNothingBehind) {
  for (int index : {0, 1}) {
    const TestTrace trace(index ? "VU-Meter" : "Analyzer");
    for (int i = 0; i < WarmUpCycles; ++i)
      ASSERT_TRUE(Cycle(index)) << "warm-up cycle " << i;
    const ProcessResources before = MeasureResources();
    for (int i = 0; i < Cycles; ++i)
      ASSERT_TRUE(Cycle(index)) << "cycle " << i;
    ExpectNoGrowth(before, MeasureResources());
  }
  WNDCLASSA unused;
  EXPECT_FALSE(GetClassInfoA(plugin.dll, VIS_WINDOW_CLASS, &unused))
      << "the class is left registered";
  // Docked below the host window at 100, 100 - 375, 216.
  EXPECT_EQ(FileBytes(Ini), "[QZVis 1.1 Analyzer]\r\nMode=1\r\nX=100\r\nY=216\r\n"
                            "[QZVis 1.1 VU-Meter]\r\nMode=1\r\nX=100\r\nY=216\r\n");
}

// The frames of a long session: music, the host window moving and changing
// between normal and double size, the host's playing state changing (so the
// window's timer draws too), paints and the double-clicks that switch the
// displays.
TEST_F(Soak, FramesOfBothModulesLeaveNothingBehind) {
  const RECT places[] = {{100, 100, 375, 216}, {160, 300, 660, 416}, {40, 500, 440, 616}};
  // The music's waveforms are made once: making one costs more than a frame.
  // 960 frames hold whole periods of its beat, notes and swell.
  static unsigned char music[960][2][576];
  for (int n = 0; n < 960; ++n)
    FillWaveform(Signal{}, n + 1, 25, music[n]);
  for (int index : {0, 1}) {
    const TestTrace trace(index ? "VU-Meter" : "Analyzer");
    ASSERT_TRUE(Start(index));
    HWND window = FindPluginWindow(host);
    winampVisModule *module = host.module;
    auto frame = [&](int n) {
      if (n % 1000 == 0)
        MoveHostWindow(host, places[(n / 1000) % 3]);
      if (n % 1500 == 0)
        host.playingAnswer = (n / 1500) % 2 ? 0 : 1;
      if (n % 700 == 0)
        SendMouse(window, WM_LBUTTONDBLCLK, 60, 10, MK_LBUTTON); // on the spectrum
      if (n % 1100 == 0)
        SendMouse(window, WM_LBUTTONDBLCLK, 60, index ? 7 : 36, MK_LBUTTON); // on a level bar
      if (n % 300 == 0)
        InvalidateRect(window, nullptr, FALSE);
      std::memcpy(module->waveformData, music[n % 960], sizeof music[0]);
      module->Render(module);
      DrainMessages(&host);
    };
    for (int n = 0; n < WarmUpFrames; ++n)
      frame(n);
    const ProcessResources before = MeasureResources();
    for (int n = WarmUpFrames; n < WarmUpFrames + FrameCount; ++n)
      frame(n);
    ExpectNoGrowth(before, MeasureResources());
    ASSERT_TRUE(host.running) << "the plug-in ended its run";
    Stop();
  }
  // The last place, docked below it; the double-clicks and frames wrote nothing.
  const RECT &last = places[((WarmUpFrames + FrameCount - 1) / 1000) % 3];
  EXPECT_EQ(FileBytes(Ini), SettingsSection("Analyzer", 1, last.left, last.bottom) +
                                SettingsSection("VU-Meter", 1, last.left, last.bottom));
}

} // namespace

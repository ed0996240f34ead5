// The header, the two module records, the getter and the shared state as the
// library holds them when it is loaded.
#include "checks.h"
#include "entry_internal.h"
#include "frame_internal.h"
#include "module.h"
#include "placement_internal.h"
#include "render.h"
#include "vis_version.h"
#include "window.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copied during static initialisation, before any test can touch the state.
struct LoadTimeState {
  // Each field's initialiser does the copying, so defining AtLoad is all it takes. A plain field
  // added without one would leave the const object uninitialised and stop the build.
  Module activeModule = ModuleLife.ActiveModule;
  uint8_t mode = Placement.Mode, displayFlags = Interaction.DisplayFlags;
  uint8_t hostMarkerSeen = ModuleLife.HostMarkerSeen, hostPlaying = ModuleLife.HostPlaying,
          doubleSize = Placement.DoubleSize;
  uint8_t dragging = Interaction.Dragging;
  HWND hostWindow = ModuleLife.HostWindow, visWindow = ModuleLife.VisWindow;
  int32_t windowX = Placement.WindowX, windowY = Placement.WindowY,
          windowWidth = Placement.WindowWidth, windowHeight = Placement.WindowHeight;
  RECT lastHostRect = Placement.LastHostRect;
  HMENU popupMenu = Interaction.PopupMenu;
  HDC frameDC = FrameCycle.FrameDC, skinDC = FrameCycle.SkinDC;
} const AtLoad;

TEST(Records, HeaderListsBothModules) {
  EXPECT_EQ(PluginHeader.version, 0x101);
  EXPECT_STREQ(PluginHeader.description,
               "QZ Analyzer Library v" VIS_VERSION " - Morrow Tonbox gui");
  EXPECT_EQ(PluginHeader.getModule, &GetModule);
}

// The records are read live here, not from AtLoad, so the checks hold only while nothing earlier
// in the process has written these fields. The waveform buffers, which the render tests fill, are
// left out.
TEST(Records, ModuleRecordsHoldTheirLoadTimeValues) {
  struct Case {
    winampVisModule *record;
    const char *name;
    int32_t(__cdecl *render)(winampVisModule *);
  } cases[] = {{&AnalyzerModule, "Analyzer", RenderAnalyzer},
               {&VUMeterModule, "VU-Meter", RenderVUMeter}};
  static const unsigned char zeros[2][576] = {};
  for (const Case &c : cases) {
    const TestTrace trace(c.name);
    const winampVisModule &m = *c.record;
    EXPECT_STREQ(m.description, c.name);
    EXPECT_EQ(m.sRate, 0);
    EXPECT_EQ(m.nCh, 0);
    EXPECT_EQ(m.latencyMs, 25);
    EXPECT_EQ(m.delayMs, 25);
    // No spectrum is asked of the host, but both waveform channels are: the Analyzer transforms
    // the waveform itself.
    EXPECT_EQ(m.spectrumNch, 0);
    EXPECT_EQ(m.waveformNch, 2);
    EXPECT_EQ(0, std::memcmp(m.spectrumData, zeros, sizeof zeros));
    EXPECT_EQ(m.Config, &ConfigModule);
    EXPECT_EQ(m.Init, &InitModule);
    EXPECT_EQ(m.Render, c.render);
    EXPECT_EQ(m.Quit, &QuitModule);
    EXPECT_EQ(m.userData, 0u);
  }
}

// Looks only at the copies in AtLoad, so tests that ran earlier and changed the live state cannot
// affect the outcome.
TEST(Records, SharedStateAtLoad) {
  EXPECT_EQ(AtLoad.activeModule, Module::None);
  EXPECT_EQ(AtLoad.mode, ModeAttached);
  EXPECT_EQ(AtLoad.displayFlags, ShowLevelBars | ShowSpectrum);
  // The OR is 0 only if every operand is 0; a failure shows the merged bits, not which field held
  // them. The signed places below work alike: a single -1 gives -1.
  EXPECT_EQ(AtLoad.hostMarkerSeen | AtLoad.hostPlaying | AtLoad.doubleSize | AtLoad.dragging, 0);
  EXPECT_EQ(AtLoad.hostWindow, nullptr);
  EXPECT_EQ(AtLoad.visWindow, nullptr);
  EXPECT_EQ(AtLoad.windowX | AtLoad.windowY | AtLoad.windowWidth | AtLoad.windowHeight, 0);
  EXPECT_EQ(AtLoad.lastHostRect.left | AtLoad.lastHostRect.top | AtLoad.lastHostRect.right |
                AtLoad.lastHostRect.bottom,
            0);
  EXPECT_EQ(AtLoad.popupMenu, nullptr);
  EXPECT_EQ(AtLoad.frameDC, nullptr);
  EXPECT_EQ(AtLoad.skinDC, nullptr);
}

// The order of the cases matters: 2 follows a valid index, so None shows that a refused index
// clears the earlier choice, and 0 after -1 shows that a refusal does not stick.
TEST(Records, GetterSetsActiveModuleAtEveryCall) {
  struct Case {
    int32_t index;
    winampVisModule *expected;
    Module active;
  } cases[] = {{0, &AnalyzerModule, Module::Analyzer},
               {1, &VUMeterModule, Module::VUMeter},
               {2, nullptr, Module::None},
               {-1, nullptr, Module::None},
               {0, &AnalyzerModule, Module::Analyzer},
               {INT32_MIN, nullptr, Module::None}};
  for (const Case &c : cases) {
    const TestTrace trace(c.index);
    EXPECT_EQ(GetModule(c.index), c.expected);
    EXPECT_EQ(ModuleLife.ActiveModule, c.active);
  }
}

TEST(Records, ListingLeavesNoActiveModule) {
  // The loop ends at the first null: 0 and 1 return records, 2 does not. That refused last call
  // also puts ActiveModule back to None.
  int32_t n = 0;
  while (PluginHeader.getModule(n))
    ++n;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ModuleLife.ActiveModule, Module::None);
}

} // namespace

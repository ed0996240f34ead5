// The two renderers, the Render entries of the two records, and what Init
// asks of them. Each frame starts from the fully lit skin and paints the
// background over whatever the measured levels leave unlit.
#pragma once

#include "state.h"

#include <array>

// The renderers' state, which both renderers share: frames write it under
// the lock; Init resets it (see ResetRun in module.cpp) before the module
// runs. Its value at load is a run's start, but for WideBarPeak, which a run
// takes over from the one before.
struct RendererRecord {
  int32_t FramePhase = 0; // 1..3, the slot of LevelHistory this frame writes
  // The level bar's length and its peak as the last frame drew them, in
  // columns: the length is the average of the levels of the last three frames.
  uint8_t CurrentLevel = 0, PeakLevel = 1;
  std::array<int32_t, 4> LevelHistory{}; // slots 1..3
  // Each bar's falling peak, as a row offset in the bar area: the narrow
  // bars' start a row above their rest on the bottom row, the wide bar's at
  // the top.
  std::array<int32_t, 86> BarPeaks = [] {
    std::array<int32_t, 86> peaks{};
    peaks.fill(BarRows - 2);
    return peaks;
  }();
  int32_t WideBarPeak = 0;
};
extern RendererRecord Renderers;

int32_t __cdecl RenderAnalyzer(winampVisModule *module);
int32_t __cdecl RenderVUMeter(winampVisModule *module);
// Every display of the running module unlit: a new window's picture until
// the first frame.
void ClearDisplays();

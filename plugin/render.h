// The two renderers, the Render entries of the two records, and what Init
// asks of them. The pixels of a frame are the lit skin's, but where the
// measured levels leave a display unlit: there they are the background.
#pragma once

#include "state.h"

#include <array>

constexpr int32_t BarCount = NarrowBarCount + 1; // narrow bar 0 (outside the skin's bars) to 85

// The spectrum's picture: the rows lit in each column of the bar area, bit r
// for row offset r. Narrow bar k, the wide bar, and the columns between
// narrow bars 1 to 85, which only the spectrum's switch darkens.
struct SpectrumPicture {
  std::array<uint32_t, BarCount> bars;
  uint32_t wide, gaps;
};
// The level bars' picture: the columns left..right - 1 of each part unlit,
// over all of the bars' rows; a part with right <= left is empty.
struct Columns {
  int32_t left, right;
};
using LevelChannel = std::array<Columns, 2>;
struct LevelPicture {
  std::array<LevelChannel, 2> channels; // left, right
};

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
  // What the frame shows of the displays where it keeps its picture: the
  // pictures painted last, so that a frame paints only where its own differ.
  // Set by ClearDisplays for a new frame.
  SpectrumPicture ShownSpectrum{};
  LevelPicture ShownLevels{};
};
extern RendererRecord Renderers;

int32_t __cdecl RenderAnalyzer(winampVisModule *module);
int32_t __cdecl RenderVUMeter(winampVisModule *module);
// Every display of the running module unlit: a new window's picture until
// the first frame.
void ClearDisplays();

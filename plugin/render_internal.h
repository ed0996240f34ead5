// The render state that both renderers share and the steps that paint a
// frame, for the tests that check them one by one.
#pragma once

#include "render.h"

#include <array>

extern int32_t FramePhase;
extern uint8_t CurrentLevel, PeakLevel;
extern std::array<int32_t, 4> LevelHistory; // slots 1..3
extern std::array<int32_t, 86> BarPeaks;
extern int32_t WideBarPeak;
void ClearLevelBars(int32_t top, int32_t bottom); // both level bars, whole
void ClearSpectrum();                             // narrow bars 1..85 and the wide bar
void DrawBars(); // narrow bars and wide bar from the magnitudes in FftRe[0..85]

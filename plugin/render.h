// The two renderers, and the render state that both share. Each frame
// starts from the fully lit skin and paints the background over whatever the
// measured levels leave unlit.
#pragma once

#include "state.h"

#include <array>

extern int32_t FramePhase;
extern uint8_t CurrentLevel, PeakLevel;
extern std::array<int32_t, 4> LevelHistory; // slots 1..3
extern std::array<int32_t, 86> BarPeaks;
extern int32_t WideBarPeak;
void ResetRenderState();
// Paints a rectangle of FrameDC in the background; an empty one paints nothing.
void ClearRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void ClearLevelBars(int32_t top, int32_t bottom); // both level bars, whole
void ClearSpectrum();                             // narrow bars 1..85 and the wide bar
// Every display of the running module unlit: a new window's picture until
// the first frame.
void ClearDisplays();
int32_t __cdecl RenderAnalyzer(winampVisModule *module);
int32_t __cdecl RenderVUMeter(winampVisModule *module);
void DrawLevelBars(winampVisModule *module, int32_t top, int32_t bottom);
void DrawBars(); // narrow bars and wide bar from the magnitudes in FftRe[0..85]

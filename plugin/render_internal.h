// The steps that paint a frame, for the tests that check them one by one.
#pragma once

#include "render.h"

void ClearLevelBars(int32_t top, int32_t bottom); // both level bars, whole
void ClearSpectrum();                             // narrow bars 1..85 and the wide bar
void DrawBars(); // narrow bars and wide bar from the magnitudes in FftRe[0..85]

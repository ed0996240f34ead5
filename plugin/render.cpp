// Renderers.
#include "qzvis.h"

int32_t FramePhase;
uint8_t CurrentLevel, PeakLevel;
std::array<int32_t, 4> LevelHistory;
std::array<int32_t, 86> BarPeaks;
int32_t WideBarPeak;

void ResetRenderState() {}
int32_t __cdecl RenderAnalyzer(winampVisModule *) { return 0; }
int32_t __cdecl RenderVUMeter(winampVisModule *) { return 0; }
void DrawLevelBars(winampVisModule *, int32_t, int32_t) {}

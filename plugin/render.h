// The two renderers, the Render entries of the two records, and what Init
// asks of them. Each frame starts from the fully lit skin and paints the
// background over whatever the measured levels leave unlit.
#pragma once

#include "state.h"

int32_t __cdecl RenderAnalyzer(winampVisModule *module);
int32_t __cdecl RenderVUMeter(winampVisModule *module);
void ResetRenderState();
// Every display of the running module unlit: a new window's picture until
// the first frame.
void ClearDisplays();

// The two renderers, the Render entries of the two records, and what Init
// asks of them. The pixels of a frame are the lit skin's, but where the
// measured levels leave a display unlit: there they are the background.
#pragma once

#include "state.h"

int32_t __cdecl RenderAnalyzer(winampVisModule *module);
int32_t __cdecl RenderVUMeter(winampVisModule *module);
void ResetRenderState();
// Every display of the running module unlit: a new window's picture until
// the first frame.
void ClearDisplays();

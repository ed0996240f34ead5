// The Configure and About dialogs.
#pragma once

#include "state.h"

void ApplyMode(winampVisModule *module);
void ShowConfig(winampVisModule *module, HWND owner);
void ShowAbout(winampVisModule *module, HWND owner);

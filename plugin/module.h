// The module's start and stop, the Init and Quit entries of both records.
#pragma once

#include "state.h"

int32_t __cdecl InitModule(winampVisModule *module);
void __cdecl QuitModule(winampVisModule *module);
// Puts every record of a run back to its value at load, its initializer: a
// Quit does so while the library keeps itself loaded, and each test starts
// from it. Not while a run is under way.
void RestoreLoadTimeState();

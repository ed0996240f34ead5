// The module's start and stop, the Init and Quit entries of both records.
#pragma once

#include "state.h"

int32_t __cdecl InitModule(winampVisModule *module);
void __cdecl QuitModule(winampVisModule *module);

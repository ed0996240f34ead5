// The exported header, the two module records and the module getter, which
// the player reaches through the library's one export; declared for the
// tests, which call them as the player does.
#pragma once

#include "state.h"

extern winampVisHeader PluginHeader;
extern winampVisModule AnalyzerModule, VUMeterModule;
winampVisModule *__cdecl GetModule(int32_t index);
void __cdecl ConfigModule(winampVisModule *module); // the Config entry of both records

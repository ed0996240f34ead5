// The settings file: "plugin.ini" beside the library, one section per module.
#pragma once

#include "state.h"

// Both hold the file's lock while they use the file.
void LoadSettings(const winampVisModule *module);
void SaveSettings(const winampVisModule *module);

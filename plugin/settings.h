// The settings file: "plugin.ini" beside the library, one section per module.
#pragma once

#include "state.h"

constexpr int IniPathSize = MAX_PATH;
bool GetIniPath(const winampVisModule *module, wchar_t (&path)[IniPathSize]);
// Replaces the library's file name in `path` by "plugin.ini"; false when it does not fit.
bool IniPathFromLibraryPath(wchar_t (&path)[IniPathSize]);
void LoadSettings(const winampVisModule *module);
void SaveSettings(const winampVisModule *module);

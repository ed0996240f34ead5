// The settings file: "plugin.ini" beside the library, one section per module.
#pragma once

#include "state.h"

constexpr int IniPathSize = MAX_PATH;
bool GetIniPath(const winampVisModule *module, wchar_t (&path)[IniPathSize]);
// Replaces the library's file name in `path` by "plugin.ini"; false when it does not fit.
bool IniPathFromLibraryPath(wchar_t (&path)[IniPathSize]);
// Both hold the file's lock (SettingsLockName) while they use the file.
void LoadSettings(const winampVisModule *module);
void SaveSettings(const winampVisModule *module);

// The name of the lock that every process holds while it reads or writes the
// settings file at `path`: the same for every form of the path that reaches
// that file. False when the path gives no name.
constexpr int SettingsLockNameSize = 48;
bool SettingsLockName(const wchar_t *path, wchar_t (&name)[SettingsLockNameSize]);

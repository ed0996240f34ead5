// How the settings file is found and the name of its lock, for the tests
// that check them.
#pragma once

#include "settings.h"

constexpr int IniPathSize = MAX_PATH;
// "plugin.ini" in the library's folder; false, and an empty path, when the
// library's path gives none.
bool GetIniPath(const winampVisModule *module, wchar_t (&path)[IniPathSize]);
// Replaces the library's file name in `path` by "plugin.ini"; false when it does not fit.
bool IniPathFromLibraryPath(wchar_t (&path)[IniPathSize]);

// The name of the lock that every process holds while it reads or writes the
// settings file at `path`: the same for every form of the path that reaches
// that file. False when the path gives no name.
constexpr int SettingsLockNameSize = 48;
bool SettingsLockName(const wchar_t *path, wchar_t (&name)[SettingsLockNameSize]);

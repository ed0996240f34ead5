// The settings file: "plugin.ini" beside the library, one section per module.
#pragma once

#include "state.h"

// A module's section: its Mode and the place of its free window.
struct StoredSettings {
  uint8_t Mode;
  int32_t WindowX, WindowY;
};
// Every call holds the file's lock while it uses the file. ReadSettings reads
// the section over `stored`: a key that the file lacks, or a Mode that does
// not fit the byte, leaves what `stored` held.
void ReadSettings(const winampVisModule *module, StoredSettings &stored);
void WriteSettings(const winampVisModule *module, const StoredSettings &stored);
// The run's: Init takes Mode and, for a free window, the place from the
// file; Quit stores Mode and the place.
void LoadSettings(const winampVisModule *module);
void SaveSettings(const winampVisModule *module);

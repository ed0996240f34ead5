// The player's published visualization records and the main-window messages
// the plug-in uses. Written from the player's record tables; the layout is
// checked at compile time because the player reads these bytes directly.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Sent to the player's main window as WM_USER with this lParam: 1 = playing.
constexpr LPARAM IPC_ISPLAYING = 104;

// A host that identifies itself stores "ZOL\0" (little-endian) in userData.
constexpr uint32_t HostMarker = 'Z' | ('O' << 8) | ('L' << 16);

struct winampVisModule {
  const char *description;
  HWND hwndParent;
  HINSTANCE hDllInstance;
  int32_t sRate;
  int32_t nCh;
  int32_t latencyMs;
  int32_t delayMs;
  int32_t spectrumNch;
  int32_t waveformNch;
  unsigned char spectrumData[2][576];
  unsigned char waveformData[2][576];
  void(__cdecl *Config)(winampVisModule *module);
  int32_t(__cdecl *Init)(winampVisModule *module);
  int32_t(__cdecl *Render)(winampVisModule *module);
  void(__cdecl *Quit)(winampVisModule *module);
  uint32_t userData;
};

struct winampVisHeader {
  int32_t version;
  const char *description;
  winampVisModule *(__cdecl *getModule)(int32_t index);
};

static_assert(sizeof(void *) == 4, "the player is a 32-bit process");
static_assert(sizeof(winampVisModule) == 2360);
static_assert(offsetof(winampVisModule, hwndParent) == 4);
static_assert(offsetof(winampVisModule, hDllInstance) == 8);
static_assert(offsetof(winampVisModule, sRate) == 12);
static_assert(offsetof(winampVisModule, nCh) == 16);
static_assert(offsetof(winampVisModule, latencyMs) == 20);
static_assert(offsetof(winampVisModule, delayMs) == 24);
static_assert(offsetof(winampVisModule, spectrumNch) == 28);
static_assert(offsetof(winampVisModule, waveformNch) == 32);
static_assert(offsetof(winampVisModule, spectrumData) == 36);
static_assert(offsetof(winampVisModule, waveformData) == 1188);
static_assert(offsetof(winampVisModule, Config) == 2340);
static_assert(offsetof(winampVisModule, Init) == 2344);
static_assert(offsetof(winampVisModule, Render) == 2348);
static_assert(offsetof(winampVisModule, Quit) == 2352);
static_assert(offsetof(winampVisModule, userData) == 2356);
static_assert(sizeof(winampVisHeader) == 12);
static_assert(offsetof(winampVisHeader, getModule) == 8);

// The player finds the header through this one export.
using winampVisGetHeaderType = winampVisHeader *(__cdecl *)();

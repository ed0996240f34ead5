// The library-wide variables that more than one file reads or writes, with
// their values at load; state.h says who writes each and what guards it.
#include "state.h"

std::atomic<Module> ActiveModule{Module::None};
Module RunningModule = Module::None;
HWND HostWindow = nullptr;
uint8_t HostMarkerSeen = 0;
std::atomic<uint8_t> HostPlaying{0};

std::atomic<uint8_t> ModuleRunning{0};
std::atomic<DWORD> WindowThread{0};
std::atomic<HWND> VisWindow{nullptr};

std::atomic<uint8_t> ModuleHasRun{0};

bool OnWindowThread() { return GetCurrentThreadId() == WindowThread; }

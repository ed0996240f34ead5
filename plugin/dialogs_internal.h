// The open Configure dialog, for the tests that work it from another thread.
#pragma once

#include "dialogs.h"

// The open Configure dialog (one for both modules), or null; see dialogs.cpp.
extern std::atomic<HWND> ConfigDialog;

// The plug-in's popup window: Init and Quit, the frame cycle that docks the
// window and presents each frame, and the window procedure. The window
// belongs to the thread that called Init; hosts may call Render, Config and
// Quit from other threads, so frames, paints and Quit share the surfaces
// under one lock (FrameLock).
#pragma once

#include "frame.h"
#include "placement.h"
#include "state.h"

extern const char WindowClassName[];

// How long a Quit on another thread waits for the thread that runs the window,
// or a dialog, to end it: a thread that does not answer may be waiting for it.
constexpr UINT OtherThreadWaitMs = 1000;
int32_t __cdecl InitModule(winampVisModule *module);
void __cdecl QuitModule(winampVisModule *module);
LRESULT CALLBACK VisWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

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
// Only the window's own thread can destroy it. From another thread, Quit asks
// that thread and waits a bounded time. A thread that does not answer (it may
// be waiting for this one) is left a window whose procedure is the platform's:
// it calls nothing in this library, which the host may unload next, and it
// closes itself once its thread dispatches again, the dialogs it owns and its
// menu with it. False then.
bool DestroyVisWindow(HWND window);
LRESULT CALLBACK VisWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

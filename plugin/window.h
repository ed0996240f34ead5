// The plug-in's popup window: its procedure, and its end. The window belongs
// to the thread that called Init, which runs its timer, its menu and the
// dialogs opened from the menu.
#pragma once

#include "state.h"

// Only the window's own thread can destroy it. From another thread, Quit asks
// that thread and waits a bounded time. A thread that does not answer (it may
// be waiting for this one) is left a window whose procedure is the platform's:
// it calls nothing in this library, which the host may unload next, and it
// closes itself once its thread dispatches again, the dialogs it owns and its
// menu with it. False then.
bool DestroyVisWindow(HWND window);
LRESULT CALLBACK VisWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

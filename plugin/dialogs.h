// The Configure and About dialogs, and what every modal loop of the plug-in's
// needs: the library's hold on itself, and Quit's end of the dialogs.
#pragma once

#include "state.h"

void ApplyMode(winampVisModule *module);
void ShowConfig(winampVisModule *module, HWND owner);
void ShowAbout(winampVisModule *module, HWND owner);
// Called before every modal loop, and by a Quit on another thread than the
// window's: from then on the library keeps itself loaded until the process
// ends (see dialogs.cpp).
void KeepLibraryLoaded();
// Quit's end of the open About and Configure dialogs; neither applies
// anything. Those of the calling thread end at once. With `others`, one of
// another thread is asked by a message, which that thread answers inside the
// dialog's loop: sent, waiting at most OtherThreadWaitMs, and posted when it
// does not answer, or at once to `unanswered`, a thread that did not answer
// this Quit before (it may be waiting for the quitting thread).
void EndDialogs(bool others, DWORD unanswered = 0);

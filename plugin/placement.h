// Where the window goes and how large it is: docked to the host window, or
// floating within reach. What places the window writes its place and size
// (WindowX, WindowY, WindowWidth, WindowHeight) under the frame lock, whose
// token it takes.
#pragma once

#include "state.h"

struct FrameLock; // frame.h, the file above, holds the lock

// The running module's skin height; the window's at normal size.
int32_t SkinHeight();
// Init's place and size for the new window, from where the host window shows
// (once restored, when it is minimised): docked to it, or floating at the
// stored place within reach, as `mode` says. True when docked.
bool PlaceNewWindow(const FrameLock &lock, uint8_t mode);
// Each frame's: the size follows the host window's width, and a docked window
// follows the host window when its left, top or bottom edge moved. A host
// window that cannot be measured (it is gone) or is minimised leaves size and
// place as they were.
void FollowHost(const FrameLock &lock);
// A confirmed Configure dialog's step for its `mode`: a floating window comes
// within reach at once, and the next frame docks a docked window anew.
void PlaceForNewMode(const FrameLock &lock, uint8_t mode);
// Moves and sizes the window to WindowX, WindowY, WindowWidth, WindowHeight.
// From a thread other than the window's the move is queued to the window's
// thread: waiting for it would dead-lock a host that waits for this thread.
void MoveVisWindow(const FrameLock &lock);
// Moves a floating window's place (WindowX, WindowY) into the nearest
// monitor's work area unless a strip of it that the user can grab shows there.
void KeepReachable(const FrameLock &lock);

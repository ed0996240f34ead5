// Where the window goes: docked directly above or below the host window, or
// floating where the user left it but always within reach, and its size.
#pragma once

#include "state.h"

constexpr int32_t DoubleSizeAbove = 400; // host widths above this double the window

int32_t SkinHeight();
// Size rule: the skin's size, doubled when DoubleSize is set.
void ApplySizeRule();
// The host window's rectangle; false while it cannot be measured (it is
// gone) or is minimised, when its rectangle is the icon's: the docked window
// then stays where it was.
bool MeasureHost(RECT &host);
// Where the host window shows: a minimised one's place once restored, in
// workspace coordinates, which are the screen's unless a task bar lies at the
// top or left.
void HostShownRect(RECT &host);
// Directly above or below the host window.
void ApplyDocking(const RECT &host);
// Moves and sizes the window to WindowX, WindowY, WindowWidth, WindowHeight.
// From a thread other than the window's the move is queued to the window's
// thread: waiting for it would dead-lock a host that waits for this thread.
void MoveVisWindow();
// Moves a floating window's place (WindowX, WindowY) into the nearest
// monitor's work area unless a strip of it that the user can grab shows there.
void KeepReachable();
// The rule of KeepReachable for a window rectangle and a work area.
POINT ReachablePlace(const RECT &window, const RECT &work);

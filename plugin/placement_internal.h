// The docking's record of the host window and the rule of the reachable
// place, for the tests that check them.
#pragma once

#include "placement.h"

// The host window's rectangle at the last docking: Init, and the frames
// that dock the window anew (Lock).
extern RECT LastHostRect;
// The rule of KeepReachable for a window rectangle and a work area.
POINT ReachablePlace(const RECT &window, const RECT &work);

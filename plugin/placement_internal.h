// The rule of the reachable place, for the tests that check it.
#pragma once

#include "placement.h"

// The rule of KeepReachable for a window rectangle and a work area.
POINT ReachablePlace(const RECT &window, const RECT &work);

// The frame cycle's whole present, for the tests and the benchmark that time
// a frame's floor.
#pragma once

#include "frame.h"

// The whole frame to the window, as PresentFrame sends it when what the
// window shows is unknown.
void PresentWholeFrame(const FrameLock &lock);

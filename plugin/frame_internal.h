// The frame cycle's whole present, for the tests and the benchmark that time
// a frame's floor.
#pragma once

#include "frame.h"

// The whole frame to the window, as PresentFrame sends it when what the
// window shows is unknown.
void PresentWholeFrame(const FrameLock &lock);
// The whole frame to `target` at the window's size: the copy that a whole
// present makes, which the benchmark times alone.
void CopyFrameTo(HDC target);

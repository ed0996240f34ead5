// The frame cycle's own surfaces and its whole present, for the tests that
// read them and the benchmark that times a frame's floor.
#pragma once

#include "frame.h"

// Created by Init and released by Quit under the lock, with FrameDC. SkinDC
// holds SkinCopyBitmap, the untouched lit skin, which BeginFrame restores and
// lit parts are painted from where the frame has no pixels of its own;
// SkinBitmap is the skin picture of the resources; FrameBitmap is the frame's
// DIB section in FrameDC, null where the platform refused it.
extern HDC SkinDC;
extern HBITMAP SkinBitmap, SkinCopyBitmap, FrameBitmap;
// The whole frame to the window, as PresentFrame sends it when what the
// window shows is unknown.
void PresentWholeFrame();
// The whole frame to `target` at the window's size: the copy that a whole
// present makes, which the benchmark times alone.
void CopyFrameTo(HDC target);

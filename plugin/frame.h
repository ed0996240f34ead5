// The frame cycle: the memory surfaces that Init builds and Quit releases,
// and every frame's begin and present. Hosts may call Render, Config and Quit
// from other threads, so frames, paints and Quit share the surfaces under one
// lock (FrameLock).
#pragma once

#include "state.h"

// Held while a frame is composed or shown, while the window paints, while the
// mode is applied and while Quit releases the surfaces. The holder never
// waits for the window's thread, so nobody waits long for the lock. It is
// recursive: the window's thread re-enters it from messages sent to itself.
struct FrameLock {
  enum Kind { Wait, TryOnce };
  explicit FrameLock(Kind kind);
  ~FrameLock();
  FrameLock(const FrameLock &) = delete;
  FrameLock &operator=(const FrameLock &) = delete;
  explicit operator bool() const { return held; }
  bool held;
};
// The memory surfaces of Init: FrameDC holds the frame's pixels, the skin at
// first, and the background brush; SkinDC keeps an untouched copy of the lit
// skin for every frame.
void BuildSurfaces(winampVisModule *module);
// Puts back what the surfaces held when they were made, then deletes them.
void ReleaseSurfaces();
// Whether a renderer that took `lock` may draw a frame: not while another
// thread's frame holds the lock, nor after Quit or once the window is gone
// (the menu's "Close", or the host window took it along).
bool FrameMayDraw(const FrameLock &lock);
// Follows the host window; restores the lit skin where the frame does not
// keep its picture.
void BeginFrame();
// Whether the frame keeps its picture from one frame to the next: with pixels
// of its own it does, and a renderer paints only where its picture changed;
// without, BeginFrame restores the lit skin and a renderer paints what is
// unlit.
bool FrameKeepsPicture();
// Paints a rectangle of the frame lit (the skin's pixels) or unlit (the
// background), clipped to the frame; an empty one paints nothing. The frame
// notes what changed, for the next present.
void PaintFramePart(int32_t left, int32_t top, int32_t right, int32_t bottom, bool lit);
void PresentFrame();
// The whole frame to a window that paints, whatever part of it is invalid;
// the next present sends the whole frame too.
void PaintWholeFrame(HDC dc);

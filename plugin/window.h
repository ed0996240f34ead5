// The plug-in's popup window: Init and Quit, the frame cycle that docks the
// window and presents each frame, and the window procedure. The window
// belongs to the thread that called Init; hosts may call Render, Config and
// Quit from other threads, so frames, paints and Quit share the surfaces
// under one lock (FrameLock).
#pragma once

#include "placement.h"
#include "state.h"

extern const char WindowClassName[];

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
// How long a Quit on another thread waits for the thread that runs the window,
// or a dialog, to end it: a thread that does not answer may be waiting for it.
constexpr UINT OtherThreadWaitMs = 1000;
int32_t __cdecl InitModule(winampVisModule *module);
void __cdecl QuitModule(winampVisModule *module);
// Whether a renderer that took `lock` may draw a frame: not while another
// thread's frame holds the lock, nor after Quit or once the window is gone
// (the menu's "Close", or the host window took it along).
bool FrameMayDraw(const FrameLock &lock);
void BeginFrame();
void PresentFrame();
// The whole frame to the window, as PresentFrame sends it when what the
// window shows is unknown.
void PresentWholeFrame();
LRESULT CALLBACK VisWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The frame cycle: the memory surfaces that Init builds and Quit releases,
// and every frame's begin and present. Hosts may call Render, Config and Quit
// from other threads, so frames, paints and Quit share the surfaces under one
// lock (FrameLock).
#pragma once

#include "state.h"

#include <array>

// The frame cycle's state: the memory surfaces and what the window shows.
// Init builds the surfaces and Quit releases them, both under the lock;
// frames, paints and the renderers use them under the lock (FrameLock).
struct FrameCycleRecord {
  // The frame surface, which the renderers paint. The frame is composed in
  // memory: FrameDC holds FrameBitmap, a DIB section of SkinWidth by
  // FrameRows pixels, 0x00RRGGBB, top row first, whose pixels (FramePixels)
  // PaintFramePart writes directly. Should the platform refuse it,
  // FramePixels and FrameBitmap are null and FrameDC holds SkinBitmap,
  // painted through the platform from SkinDC and with BackgroundBrush.
  HDC FrameDC = nullptr;
  HBRUSH BackgroundBrush = nullptr;
  uint32_t *FramePixels = nullptr;
  int32_t FrameRows = 0;
  HBITMAP FrameBitmap = nullptr;
  // SkinBitmap is the skin picture of the resources. SkinDC holds
  // SkinCopyBitmap, a copy of the lit skin from which a frame without pixels
  // of its own starts; a frame with pixels lights its parts from SkinPixels.
  HDC SkinDC = nullptr;
  HBITMAP SkinBitmap = nullptr, SkinCopyBitmap = nullptr;
  std::array<uint32_t, SkinWidth * AnalyzerHeight> SkinPixels{};
  // What the two memory surfaces held when they were made; put back before
  // they are deleted.
  HGDIOBJ FrameOldBitmap = nullptr, FrameOldBrush = nullptr, SkinOldBitmap = nullptr;
  // What the renderers changed in each row of the frame since the last
  // present: columns ChangedLeft to ChangedRight - 1, none where ChangedRight
  // is not above ChangedLeft. The renderers say what they paint, so no
  // present searches the frame for it.
  std::array<int32_t, AnalyzerHeight> ChangedLeft{}, ChangedRight{};
  // What the window shows: the frame as PresentFrame last sent it, with the
  // changes since noted above, and the sizes it was sent at; unknown while
  // ShownKnown is clear (after a paint, and in a new window).
  bool ShownKnown = false;
  int32_t ShownWidth = 0, ShownHeight = 0;
  // The window's visible part at the last present, as its device context gave
  // it: the kind of region (none, one rectangle, or more) and its bounding box
  // in client pixels.
  int ShownClipKind = ERROR;
  RECT ShownClipBox = {};
  // Changed rows fewer than this many unchanged rows apart go in one rectangle:
  // a call to the platform costs more than copying that many rows.
  static constexpr int32_t RunGap = 8;
  // The rectangles that changed, of one present.
  std::array<RECT, AnalyzerHeight / (RunGap + 1) + 1> Changes{};
};
extern FrameCycleRecord FrameCycle;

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
// first, and the background brush; SkinDC and SkinPixels keep the lit skin.
void BuildSurfaces(winampVisModule *module);
// Puts back what the surfaces held when they were made, then deletes them.
void ReleaseSurfaces();
// Whether a renderer that took `lock` may draw a frame: not while another
// thread's frame holds the lock, nor after Quit or once the window is gone
// (the menu's "Close", or the host window took it along).
bool FrameMayDraw(const FrameLock &lock);
// A frame under `lock`, which FrameMayDraw allowed: its begin, which follows
// the host window and restores the lit skin where the frame does not keep
// its picture, and its present.
void BeginFrame(const FrameLock &lock);
// Whether the frame keeps its picture from one frame to the next: with pixels
// of its own it does, and a renderer paints only where its picture changed;
// without, BeginFrame restores the lit skin and a renderer paints what is
// unlit.
bool FrameKeepsPicture();
// Paints a rectangle of the frame lit (the skin's pixels) or unlit (the
// background), clipped to the frame; an empty one paints nothing. The frame
// notes what changed, for the next present.
void PaintFramePart(int32_t left, int32_t top, int32_t right, int32_t bottom, bool lit);
void PresentFrame(const FrameLock &lock);
// The whole frame to a window that paints, whatever part of it is invalid;
// the next present sends the whole frame too.
void PaintWholeFrame(HDC dc);

// What the plug-in's files share: the build's values (variant.cpp), the
// library-wide variables (state.cpp), which thread runs the window, and the
// modules. All state is static, one instance per loaded library; each
// variable says here who writes it and what guards it. A variable that one
// file alone uses is that file's own.
#pragma once

#include "skin.h"
#include "vis.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>

// Every part keeps its state in one record, whose value at load is its
// initializer; this puts a record back to that value. Records hold atomics,
// which cannot be assigned, so the record is made anew in place.
template <typename Record> void RestoreAtLoad(Record &record) {
  static_assert(std::is_trivially_destructible_v<Record>);
  new (&record) Record();
}

// ---- Build variant (variant.cpp, one data file per skin build) ------------
extern const char VariantDescription[];
extern const COLORREF BackgroundColour;
// The rows of the skin contract (skin.h) that differ per build.
extern const int32_t BarAreaTop, BarAreaBottom;   // spectrum rows, bottom exclusive
extern const int32_t LevelBarTop, LevelBarBottom; // Analyzer level-bar rows

// The library's modules, and none: what the getter handed out last, and what runs.
enum class Module : uint8_t { None, Analyzer, VUMeter };

// Mode bits: placement options, stored in the settings file.
constexpr uint8_t ModeAttached = 1;    // docked to the player's window
constexpr uint8_t ModeAtTop = 2;       // docked above rather than below
constexpr uint8_t ModeAlwaysOnTop = 4; // kept above other windows

// DisplayFlags bits, toggled by double-click, never stored.
constexpr uint8_t ShowLevelBars = 1;
constexpr uint8_t ShowSpectrum = 2;

// Who writes what. Threads: the window's (the one that called Init; it runs
// the timer, the window procedure and the dialogs opened from the menu), and
// any thread of the host's that calls Render, Config, Quit or getModule.
// "Lock" means FrameLock, held by every reader and writer on another thread;
// "Init" means written before Init sets ModuleRunning under the lock, and so
// seen by every frame that takes the lock afterwards.

// Host and module.
extern std::atomic<Module> ActiveModule; // getModule, any thread
// The module of the record that Init was handed, fixed until Quit (Init).
extern Module RunningModule;
extern HWND HostWindow;                  // Init
extern uint8_t HostMarkerSeen;           // Init
extern std::atomic<uint8_t> HostPlaying; // the timer, on the window's thread; frames read it

// Window.
// From a successful Init until its Quit begins; set and cleared under the lock.
extern std::atomic<uint8_t> ModuleRunning;
extern std::atomic<DWORD> WindowThread; // Init: the thread that owns the window
bool OnWindowThread();
// How long a Quit on another thread waits for the thread that runs the window,
// or a dialog, to end it: a thread that does not answer may be waiting for it.
constexpr UINT OtherThreadWaitMs = 1000;
// Init creates it; cleared under the lock by its destruction or by Quit.
extern std::atomic<HWND> VisWindow;

// Where the window is and how large, and how it is placed: placement.cpp's
// record, which nearly every part reads. The place and size are written by
// Init, frames, drag steps and display or work-area changes, and read by
// other threads, under the lock; LoadSettings writes the stored place before
// Init creates the window.
struct PlacementRecord {
  int32_t WindowX = 0, WindowY = 0, WindowWidth = 0, WindowHeight = 0;
  // The window at twice the skin's size: Init sets it for a wide host window
  // and never clears it; every frame sets or clears it by the host's width.
  uint8_t DoubleSize = 0;
  // LoadSettings and a confirmed Configure dialog write it, on any thread.
  std::atomic<uint8_t> Mode{ModeAttached};
  // The host window's rectangle at the last docking: Init, and the frames
  // that dock the window anew.
  RECT LastHostRect = {0, 0, 0, 0};
  // A confirmed Configure dialog asked that the next frame dock the window
  // anew, on the side that Mode now names: the first frame that finds the
  // window docked beside a host window that it can measure does.
  bool RedockAsked = false;
};
extern PlacementRecord Placement;

// The window's interaction, window.cpp's record: the window's thread writes
// it; frames read DisplayFlags, and a Quit elsewhere takes PopupMenu under
// the lock and CursorConfined once its wait for that thread ran out.
struct InteractionRecord {
  // A press of the left button is under way; the timer's frames wait.
  uint8_t Dragging = 0;
  // Where in the window the last left press began (window pixels).
  POINT DragAnchor = {0, 0};
  // A drag step confined the cursor and nothing has released it yet.
  std::atomic<uint8_t> CursorConfined{0};
  // The display switches, toggled by double-clicks, never stored.
  std::atomic<uint8_t> DisplayFlags{ShowLevelBars | ShowSpectrum};
  // The context menu: Init makes it, Quit destroys it under the lock.
  HMENU PopupMenu = nullptr;
  uint8_t MenuTracked = 0; // the window's thread tracks PopupMenu
};
extern InteractionRecord Interaction;

extern std::atomic<uint8_t> ModuleHasRun; // set by the first Init since the library was loaded

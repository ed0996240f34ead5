// What the plug-in's files share: the build's values (variant.cpp), the
// modules, which thread runs the window, and the records that nearly every
// part reads: the module's life, the placement and the interaction, each
// written by one part and defined in state.cpp. All state is static, one
// instance per loaded library, in one record per part; each record says who
// writes it and what guards it.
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
// "The lock" means FrameLock, held by every reader and writer on another
// thread; what Init writes before it sets RunUnderWay under the lock is seen
// by every frame that takes the lock afterwards.

// The module's life, module.cpp's record: the host, the window and the run.
// Init writes it before the run begins, but for what the fields say.
struct ModuleLifeRecord {
  // The module that the last getter call handed out: getModule, any thread.
  std::atomic<Module> ActiveModule{Module::None};
  // The module of the record that Init was handed, which the window shows.
  Module StartedModule = Module::None;
  HWND HostWindow = nullptr;
  uint8_t HostMarkerSeen = 0; // the host's record carried HostMarker
  // The host reports playback: the timer writes it, on the window's thread;
  // frames read it.
  std::atomic<uint8_t> HostPlaying{0};
  // From a successful Init until its Quit begins: set and cleared under the
  // lock. Frames draw only while it is set.
  std::atomic<uint8_t> RunUnderWay{0};
  std::atomic<DWORD> WindowThread{0}; // the thread that owns the window
  // Init creates it; cleared under the lock by its destruction or by Quit.
  std::atomic<HWND> VisWindow{nullptr};
};
extern ModuleLifeRecord ModuleLife;

// What the loaded library keeps for as long as it is mapped, through every
// run and reload alike: nothing restores it. Any thread.
struct LibraryRecord {
  // The library took a reference to itself (KeepLibraryLoaded, first taker).
  std::atomic<uint8_t> Held{0};
  // Quit could not remove the window class, as the window that it left to
  // close itself (its thread did not answer) still had it; Init removes it
  // first, once that window is gone.
  std::atomic<uint8_t> ClassLeft{0};
  // The critical section that FrameLock (frame.h) holds: frames may come
  // from any thread. Made when the library is loaded, before any entry runs.
  struct CriticalSection {
    CRITICAL_SECTION section;
    CriticalSection() { InitializeCriticalSection(&section); }
    ~CriticalSection() { DeleteCriticalSection(&section); }
    CriticalSection(const CriticalSection &) = delete;
    CriticalSection &operator=(const CriticalSection &) = delete;
  } FrameLockSection;
};
extern LibraryRecord Library;

bool OnWindowThread();
// How long a Quit on another thread waits for the thread that runs the window,
// or a dialog, to end it: a thread that does not answer may be waiting for it.
constexpr UINT OtherThreadWaitMs = 1000;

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

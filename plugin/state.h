// State shared across the plug-in, and the host entry: the exported records,
// the module getter, the build's values and the library-wide variables. All
// state is static, one instance per loaded library; each variable is defined
// in state.cpp, or in the file that owns it, and says here who writes it and
// what guards it.
#pragma once

#include "skin.h"
#include "vis.h"

#include <atomic>
#include <cstdint>

// ---- Build variant (variant.cpp, one data file per skin build) ------------
extern const char VariantDescription[];
extern const COLORREF BackgroundColour;
// The rows of the skin contract (skin.h) that differ per build.
extern const int32_t BarAreaTop, BarAreaBottom;   // spectrum rows, bottom exclusive
extern const int32_t LevelBarTop, LevelBarBottom; // Analyzer level-bar rows

// The library's modules, and none: what the getter handed out last, and what runs.
enum class Module : uint8_t { None, Analyzer, VUMeter };

// ---- Host entry (entry.cpp) ------------------------------------------------
extern winampVisHeader PluginHeader;
extern winampVisModule AnalyzerModule, VUMeterModule;
winampVisModule *__cdecl GetModule(int32_t index);
// The Analyzer for its record or a copy of it, the VU-Meter for its own,
// recognised by their entry points; the last getter call's for any other.
Module ModuleOfRecord(const winampVisModule *module);
void __cdecl ConfigModule(winampVisModule *module); // the Config entry of both records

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

// Window and placement.
// From a successful Init until its Quit begins; set and cleared under the lock.
extern std::atomic<uint8_t> ModuleRunning;
extern std::atomic<DWORD> WindowThread; // Init: the thread that owns the window
bool OnWindowThread();
// How long a Quit on another thread waits for the thread that runs the window,
// or a dialog, to end it: a thread that does not answer may be waiting for it.
constexpr UINT OtherThreadWaitMs = 1000;
// Init creates it; cleared under the lock by its destruction or by Quit.
extern std::atomic<HWND> VisWindow;
// Frames, drag steps, display and work-area changes, and Init (Lock).
extern int32_t WindowX, WindowY, WindowWidth, WindowHeight;
extern uint8_t DoubleSize;
extern RECT LastHostRect;
extern std::atomic<uint8_t> Mode; // LoadSettings and a confirmed Configure dialog, any thread

// Interaction, on the window's thread, but DisplayFlags, which frames read.
extern uint8_t Dragging;
extern std::atomic<uint8_t> DisplayFlags;
extern HMENU PopupMenu;                   // Init; Quit under the lock
extern std::atomic<uint8_t> ModuleHasRun; // set by the first Init since the library was loaded

// Modal loops. The About and Configure dialogs and the context menu run the
// platform's loops on their caller's thread, which dispatch the host's
// messages too: the host may call Quit from inside one, or from another
// thread meanwhile, and unload the library next. Quit ends every one of them.
// The open Configure dialog (one for both modules) and About box, or null: set
// by the dialog's procedure at WM_INITDIALOG and cleared at its WM_DESTROY, on
// the dialog's own thread; any thread reads them. That thread is the one that
// created the dialog, as the platform keeps it (GetWindowThreadProcessId).
extern std::atomic<HWND> ConfigDialog, AboutDialog;
// The window's thread tracks PopupMenu: that thread alone.
extern uint8_t MenuTracked;

// Drawing surfaces, created by Init and released by Quit under the lock;
// frames and paints use them under the lock.
extern HDC FrameDC, SkinDC;
extern HBITMAP SkinBitmap, SkinCopyBitmap;
extern HBRUSH BackgroundBrush;
// The frame is composed in memory: FrameDC holds FrameBitmap, a DIB section of
// SkinWidth by FrameRows pixels, 0x00RRGGBB, top row first, whose pixels the
// renderers write directly. Should the platform refuse it, FrameBitmap and
// FramePixels are null and FrameDC holds SkinBitmap, filled through the platform.
extern HBITMAP FrameBitmap;
extern uint32_t *FramePixels;
extern int32_t FrameRows;

// The plug-in unit: state shared by the window, the renderers, the settings
// and the dialogs, and the procedures each file offers the others. All state
// is static, one instance per loaded library. The window belongs to the thread
// that called Init; hosts may call Render, Config and Quit from other threads,
// so frames, paints and Quit share the surfaces under one lock (FrameLock).
#pragma once

#include "skin.h"
#include "vis.h"

#include <array>
#include <atomic>
#include <cstdint>

// ---- Build variant (one data file per skin build) -------------------------
extern const char VariantDescription[];
extern const COLORREF BackgroundColour;
// The rows of the skin contract (skin.h) that differ per build.
extern const int32_t BarAreaTop, BarAreaBottom;   // spectrum rows, bottom exclusive
extern const int32_t LevelBarTop, LevelBarBottom; // Analyzer level-bar rows

// ---- Host entry (entry.cpp) ------------------------------------------------
extern winampVisHeader PluginHeader;
extern winampVisModule AnalyzerModule, VUMeterModule;
winampVisModule *__cdecl GetModule(int32_t index);
// 1 for the Analyzer's record or a copy of it, 2 for the VU-Meter's,
// recognised by their entry points; the last getter call for any other.
uint8_t ModuleOfRecord(const winampVisModule *module);
void __cdecl ConfigModule(winampVisModule *module);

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
extern std::atomic<uint8_t> ActiveModule; // getModule, any thread: 0 none, 1 Analyzer, 2 VU-Meter
// The module of the record that Init was handed, fixed until Quit (Init).
extern uint8_t RunningModule;
extern HWND HostWindow;                  // Init
extern uint8_t HostMarkerSeen;           // Init
extern std::atomic<uint8_t> HostPlaying; // the timer, on the window's thread; frames read it

// Window and placement.
// From a successful Init until its Quit begins; set and cleared under the lock.
extern std::atomic<uint8_t> ModuleRunning;
extern std::atomic<DWORD> WindowThread; // Init: the thread that owns the window
// Init creates it; cleared under the lock by its destruction or by Quit.
extern std::atomic<HWND> VisWindow;
// Frames, drag steps and Init (Lock).
extern int32_t WindowX, WindowY, WindowWidth, WindowHeight;
extern uint8_t DoubleSize;
extern RECT LastHostRect;
extern std::atomic<uint8_t> Mode; // LoadSettings and a confirmed Configure dialog, any thread

// Interaction, on the window's thread, but DisplayFlags, which frames read.
extern uint8_t Dragging;
extern std::atomic<uint8_t> DisplayFlags;
extern HMENU PopupMenu;                   // Init; Quit under the lock
extern std::atomic<uint8_t> ModuleHasRun; // set by the first Init since the library was loaded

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

extern const char WindowClassName[];

// ---- Window and frame cycle (window.cpp) ----------------------------------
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
bool OnWindowThread();
int32_t __cdecl InitModule(winampVisModule *module);
void __cdecl QuitModule(winampVisModule *module);
void BeginFrame();
void PresentFrame();
// Moves a floating window's place (WindowX, WindowY) into the nearest
// monitor's work area unless a strip of it that the user can grab shows there.
void KeepReachable();
// The rule of KeepReachable for a window rectangle and a work area.
POINT ReachablePlace(const RECT &window, const RECT &work);
LRESULT CALLBACK VisWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Scale tables (scales.cpp) --------------------------------------------
// Init writes the tables, and the transform's, before the module runs; frames
// read them.
extern std::array<int32_t, 131> DbTable;
extern std::array<int32_t, 101> BandEdges;
extern std::array<int32_t, 101> LevelSteps;
void BuildScaleTables();

// ---- Transform (fft.cpp) ----------------------------------------------------
// Elements are numbered from 1; index 0 and 513..520 lie outside the transform.
extern std::array<double, 521> FftRe, FftIm;
extern int32_t FftSize, FftOrder;
extern std::array<double, 10> SinTable, CosTable; // stages 1..9
void InitTransform();
void Fft();

// ---- Renderers (render.cpp) ------------------------------------------------
extern int32_t FramePhase;
extern uint8_t CurrentLevel, PeakLevel;
extern std::array<int32_t, 4> LevelHistory; // slots 1..3
extern std::array<int32_t, 86> BarPeaks;
extern int32_t WideBarPeak;
void ResetRenderState();
// Paints a rectangle of FrameDC in the background; an empty one paints nothing.
void ClearRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void ClearLevelBars(int32_t top, int32_t bottom); // both level bars, whole
void ClearSpectrum();                             // narrow bars 1..85 and the wide bar
int32_t __cdecl RenderAnalyzer(winampVisModule *module);
int32_t __cdecl RenderVUMeter(winampVisModule *module);
void DrawLevelBars(winampVisModule *module, int32_t top, int32_t bottom);
void DrawBars(); // narrow bars and wide bar from the magnitudes in FftRe[0..85]

// ---- Settings (settings.cpp) -----------------------------------------------
constexpr int IniPathSize = MAX_PATH;
bool GetIniPath(const winampVisModule *module, wchar_t (&path)[IniPathSize]);
// Replaces the library's file name in `path` by "plugin.ini"; false when it does not fit.
bool IniPathFromLibraryPath(wchar_t (&path)[IniPathSize]);
void LoadSettings(const winampVisModule *module);
void SaveSettings(const winampVisModule *module);

// ---- Dialogs (dialogs.cpp) -------------------------------------------------
// Posted to VisWindow so that a confirmed dialog's mode is applied on the
// window's own thread; lParam is the module record.
constexpr UINT WM_APPLY_MODE = WM_APP + 1;
void ApplyMode(winampVisModule *module);
void ShowConfig(winampVisModule *module, HWND owner);
void ShowAbout(winampVisModule *module, HWND owner);
INT_PTR CALLBACK ConfigDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

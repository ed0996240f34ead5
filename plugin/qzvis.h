// The plug-in unit: state shared by the window, the renderers, the settings
// and the dialogs, and the procedures each file offers the others. All state
// is static, one instance per loaded library. The window belongs to the thread
// that called Init; hosts may call Render, Config and Quit from other threads,
// so frames, paints and Quit share the surfaces under one lock (FrameLock).
#pragma once

#include "skin.h"
#include "vis.h"

#include <array>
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
void __cdecl ConfigModule(winampVisModule *module);

// Mode bits: placement options, stored in the settings file.
constexpr uint8_t ModeAttached = 1;    // docked to the player's window
constexpr uint8_t ModeAtTop = 2;       // docked above rather than below
constexpr uint8_t ModeAlwaysOnTop = 4; // kept above other windows

// DisplayFlags bits, toggled by double-click, never stored.
constexpr uint8_t ShowLevelBars = 1;
constexpr uint8_t ShowSpectrum = 2;

// Host and module.
extern uint8_t ActiveModule; // 0 none, 1 Analyzer, 2 VU-Meter
extern HWND HostWindow;
extern uint8_t HostMarkerSeen;
extern uint8_t HostPlaying;

// Window and placement.
extern uint8_t ModuleRunning; // from a successful Init until its Quit begins
extern DWORD WindowThread;    // the thread that called Init and owns the window
extern HWND VisWindow;
extern int32_t WindowX, WindowY, WindowWidth, WindowHeight;
extern uint8_t DoubleSize;
extern RECT LastHostRect;
extern uint8_t Mode;

// Interaction.
extern uint8_t Dragging;
extern uint8_t DisplayFlags;
extern HMENU PopupMenu;
extern uint8_t ModuleHasRun; // set by the first Init since the library was loaded

// Drawing surfaces, created by Init and released by Quit.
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
// The whole frame to the window, as PresentFrame sends it when what the
// window shows is unknown.
void PresentWholeFrame();
LRESULT CALLBACK VisWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Scale tables (scales.cpp) --------------------------------------------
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
// Fft in two steps, for input whose imaginary parts are all zero: the caller
// writes element n (1..512) at ReversedIndex[n], where the bit reversal would
// put it, and runs the butterflies alone.
extern const std::array<int16_t, 513> ReversedIndex;
void FftButterflies();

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
constexpr int IniPathSize = 260;
bool GetIniPath(const winampVisModule *module, char (&path)[IniPathSize]);
// Replaces the library's file name in `path` by "plugin.ini"; false when it does not fit.
bool IniPathFromLibraryPath(char (&path)[IniPathSize]);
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

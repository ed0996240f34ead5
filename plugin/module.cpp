// The module's start and stop: Init builds the window, its surfaces and
// tables and starts the timer; Quit releases all of it in reverse order.
#include "module.h"
#include "dialogs.h"
#include "fft.h"
#include "frame.h"
#include "placement.h"
#include "render.h"
#include "resource.h"
#include "scales.h"
#include "settings.h"
#include "vis_version.h"
#include "window.h"

namespace {

// Quit could not remove the window class, as the window that it left to
// close itself (its thread did not answer) still had it; Init removes it
// first, once that window is gone. Quit and Init.
std::atomic<uint8_t> ClassLeft{0};

int32_t Fail(winampVisModule *module, const char *text) {
  MessageBoxA(module->hwndParent, text, "Shit !", MB_OK);
  return 1;
}

// The Analyzer for its record or a copy of it, the VU-Meter for its own,
// recognised by their entry points; the last getter call's for any other. A
// player may list the modules first and start one of them later, from the
// record it kept, and may list them again while one runs: the record decides.
Module ModuleOfRecord(const winampVisModule *module) {
  if (module->Render == RenderAnalyzer)
    return Module::Analyzer;
  if (module->Render == RenderVUMeter)
    return Module::VUMeter;
  return ActiveModule;
}

} // namespace

int32_t __cdecl InitModule(winampVisModule *module) {
  // A second Init while a module runs fails, as the class is taken; it must
  // leave the running module as it is.
  if (ModuleRunning)
    return Fail(module, "Error registering window class");
  RunningModule = ModuleOfRecord(module);
  LoadSettings(module);
  ModuleHasRun = 1;
  WindowThread = GetCurrentThreadId();

  HostWindow = module->hwndParent;
  if (module->userData == HostMarker)
    HostMarkerSeen = 1;
  // A docked window is owned by the host window, and goes with it.
  HWND owner = PlaceNewWindow() ? HostWindow : nullptr;

  if (ClassLeft && UnregisterClassA(VIS_WINDOW_CLASS, module->hDllInstance))
    ClassLeft = 0;
  WNDCLASSA windowClass = {};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = VisWndProc;
  windowClass.hInstance = module->hDllInstance;
  windowClass.lpszClassName = VIS_WINDOW_CLASS;
  if (!RegisterClassA(&windowClass))
    return Fail(module, "Error registering window class");

  VisWindow = CreateWindowExA(
      0, VIS_WINDOW_CLASS, "QZVis " VIS_VERSION, WS_POPUP, Placement.WindowX, Placement.WindowY,
      Placement.WindowWidth, Placement.WindowHeight, owner, nullptr, module->hDllInstance, nullptr);
  if (!VisWindow) {
    // Left registered, the class would make every later Init fail.
    UnregisterClassA(VIS_WINDOW_CLASS, module->hDllInstance);
    return Fail(module, "Error creating window");
  }
  SetWindowLongA(VisWindow, GWL_USERDATA, reinterpret_cast<LONG>(module));

  BuildSurfaces(module);
  ClearDisplays();

  BuildScaleTables();
  InitTransform();
  const int32_t wideBarPeak = Renderers.WideBarPeak; // carries over between runs
  RestoreAtLoad(Renderers);
  Renderers.WideBarPeak = wideBarPeak;
  HostPlaying = 0;
  Interaction.Dragging = 0;

  SetTimer(VisWindow, IDT_FRAMES, module->delayMs, nullptr);
  if (Placement.Mode & ModeAlwaysOnTop)
    SetWindowPos(VisWindow, HWND_TOPMOST, Placement.WindowX, Placement.WindowY,
                 Placement.WindowWidth, Placement.WindowHeight, SWP_SHOWWINDOW);
  ShowWindow(VisWindow, SW_SHOWNORMAL);

  Interaction.PopupMenu = CreatePopupMenu();
  AppendMenuA(Interaction.PopupMenu, MF_STRING, IDM_ABOUT, "About ...");
  AppendMenuA(Interaction.PopupMenu, MF_STRING, IDM_CONFIG, "Config ...");
  AppendMenuA(Interaction.PopupMenu, MF_STRING, IDM_CLOSE, "Close");

  const FrameLock lock(FrameLock::Wait); // frames on other threads may start now
  ModuleRunning = 1;
  return 0;
}

// Releases in reverse order of Init, clearing every handle as it goes, and
// ends every modal loop of the plug-in's. The window may already be gone,
// destroyed with the host window that owns it.
void __cdecl QuitModule(winampVisModule *module) {
  HWND window = nullptr;
  bool running;
  {
    // Once the lock is held no frame or paint is under way, and none starts
    // afterwards: they draw only while ModuleRunning is set.
    const FrameLock lock(FrameLock::Wait);
    running = ModuleRunning;
    if (running) {
      ModuleRunning = 0;
      window = VisWindow;
      // Init leaves the menu to Quit; destroying it keeps repeated runs
      // leak-free. Destroyed on the window's thread while it is tracked, it
      // takes its popup window away at once.
      DestroyMenu(Interaction.PopupMenu);
      Interaction.PopupMenu = nullptr;
      ReleaseSurfaces();
    }
  }
  // A Quit on another thread can find the window's thread inside the
  // library, below a message that this Quit sends it and that it takes while
  // it waits itself: its timer's question to a host window of the quitting
  // thread, say. It returns there only after this Quit, maybe after the host
  // unloaded the library, which so stays.
  if (window && !OnWindowThread())
    KeepLibraryLoaded();
  // The window's thread ends its own loops as it ends the window.
  const bool answered = !window || DestroyVisWindow(window);
  // Also when no module runs: the host's Config may have opened a dialog
  // before Init or after a Quit, and the host may unload the library next.
  EndDialogs(true, answered ? 0 : WindowThread.load());
  if (!running)
    return; // a second Quit, after the menu's "Close"

  SaveSettings(module);
  ClassLeft = !UnregisterClassA(VIS_WINDOW_CLASS, module->hDllInstance);
}

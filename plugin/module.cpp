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

// The records of a run: all but the library's own and the dialogs', which
// outlast runs (see their records). The frame lock, made at load, guards them.
void RestoreLoadTimeState() {
  const FrameLock lock(FrameLock::Wait); // a frame elsewhere that takes it finds no run
  RestoreAtLoad(ModuleLife);
  RestoreAtLoad(Placement);
  RestoreAtLoad(Interaction);
  RestoreAtLoad(FrameCycle);
  RestoreAtLoad(Renderers);
  RestoreAtLoad(TransformBuffers);
  RestoreAtLoad(Scales);
}

namespace {

// Everything a run owns starts from its value at load, here. What an earlier
// run of this loaded library leaves carries over: the module that the getter
// handed out last; Mode and the last place, which LoadSettings reads the
// file over, so that they count only where it has none; DoubleSize, which
// Init only ever sets; HostMarkerSeen; the wide bar's peak; and the display
// switches. All but the getter's module carry over only while the library
// does not hold itself: held, it cannot tell this Init from the first of a
// reload (the player's next load gets this same instance), which must start
// as a fresh load does. That covers a hold taken after the last Quit, which
// did not put back the values at load (see QuitModule), and the Mode of a
// Configure dialog confirmed with no module running, which reaches the run
// through the file. Decided here, not when the hold is taken: a Config on
// another thread could land inside a Quit or an Init, which nothing guards.
void ResetRun() {
  const Module activeModule = ModuleLife.ActiveModule;
  const uint8_t mode = Placement.Mode, doubleSize = Placement.DoubleSize;
  const int32_t windowX = Placement.WindowX, windowY = Placement.WindowY;
  const uint8_t hostMarkerSeen = ModuleLife.HostMarkerSeen;
  const int32_t wideBarPeak = Renderers.WideBarPeak;
  const uint8_t displayFlags = Interaction.DisplayFlags;
  RestoreLoadTimeState();
  ModuleLife.ActiveModule = activeModule; // the player's getter calls are no run's
  if (Library.Held)
    return;
  Placement.Mode = mode;
  Placement.DoubleSize = doubleSize;
  Placement.WindowX = windowX;
  Placement.WindowY = windowY;
  ModuleLife.HostMarkerSeen = hostMarkerSeen;
  Renderers.WideBarPeak = wideBarPeak;
  Interaction.DisplayFlags = displayFlags;
}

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
  return ModuleLife.ActiveModule;
}

} // namespace

int32_t __cdecl InitModule(winampVisModule *module) {
  // A second Init while a module runs fails, as the class is taken; it must
  // leave the running module as it is.
  if (ModuleLife.RunUnderWay)
    return Fail(module, "Error registering window class");
  ResetRun();
  ModuleLife.StartedModule = ModuleOfRecord(module);
  LoadSettings(module);
  ModuleLife.WindowThread = GetCurrentThreadId();

  ModuleLife.HostWindow = module->hwndParent;
  if (module->userData == HostMarker)
    ModuleLife.HostMarkerSeen = 1;
  const uint8_t mode = Placement.Mode;
  // A docked window is owned by the host window, and goes with it.
  bool docked;
  {
    const FrameLock lock(FrameLock::Wait);
    docked = PlaceNewWindow(lock, mode);
  }
  HWND owner = docked ? ModuleLife.HostWindow : nullptr;

  if (Library.ClassLeft && UnregisterClassA(VIS_WINDOW_CLASS, module->hDllInstance))
    Library.ClassLeft = 0;
  WNDCLASSA windowClass = {};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = VisWndProc;
  windowClass.hInstance = module->hDllInstance;
  windowClass.lpszClassName = VIS_WINDOW_CLASS;
  if (!RegisterClassA(&windowClass))
    return Fail(module, "Error registering window class");

  ModuleLife.VisWindow = CreateWindowExA(
      0, VIS_WINDOW_CLASS, "QZVis " VIS_VERSION, WS_POPUP, Placement.WindowX, Placement.WindowY,
      Placement.WindowWidth, Placement.WindowHeight, owner, nullptr, module->hDllInstance, nullptr);
  if (!ModuleLife.VisWindow) {
    // Left registered, the class would make every later Init fail.
    UnregisterClassA(VIS_WINDOW_CLASS, module->hDllInstance);
    return Fail(module, "Error creating window");
  }
  SetWindowLongA(ModuleLife.VisWindow, GWL_USERDATA, reinterpret_cast<LONG>(module));

  BuildSurfaces(module);
  ClearDisplays();

  BuildScaleTables();
  InitTransform();

  SetTimer(ModuleLife.VisWindow, IDT_FRAMES, module->delayMs, nullptr);
  if (mode & ModeAlwaysOnTop)
    SetWindowPos(ModuleLife.VisWindow, HWND_TOPMOST, Placement.WindowX, Placement.WindowY,
                 Placement.WindowWidth, Placement.WindowHeight, SWP_SHOWWINDOW);
  ShowWindow(ModuleLife.VisWindow, SW_SHOWNORMAL);

  Interaction.PopupMenu = CreatePopupMenu();
  AppendMenuA(Interaction.PopupMenu, MF_STRING, IDM_ABOUT, "About ...");
  AppendMenuA(Interaction.PopupMenu, MF_STRING, IDM_CONFIG, "Config ...");
  AppendMenuA(Interaction.PopupMenu, MF_STRING, IDM_CLOSE, "Close");

  const FrameLock lock(FrameLock::Wait); // frames on other threads may start now
  ModuleLife.RunUnderWay = 1;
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
    // afterwards: they draw only while RunUnderWay is set.
    const FrameLock lock(FrameLock::Wait);
    running = ModuleLife.RunUnderWay;
    if (running) {
      ModuleLife.RunUnderWay = 0;
      window = ModuleLife.VisWindow;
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
  EndDialogs(true, answered ? 0 : ModuleLife.WindowThread.load());
  if (!running)
    return; // a second Quit, after the menu's "Close"

  SaveSettings(module);
  Library.ClassLeft = !UnregisterClassA(VIS_WINDOW_CLASS, module->hDllInstance);
  // Keeping itself loaded is the library's own safety, which the player must
  // not see: its next load gets this instance, whose memory so holds a fresh
  // load's values again. Init and the Configure dialog take those values
  // also where the hold came only after a Quit (see ResetRun).
  if (Library.Held)
    RestoreLoadTimeState();
}

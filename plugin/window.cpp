// The plug-in's popup window: Init and Quit, the frame cycle that docks the
// window and presents each frame, and the window procedure.
#include "window.h"
#include "dialogs.h"
#include "fft.h"
#include "frame.h"
#include "placement.h"
#include "render.h"
#include "resource.h"
#include "scales.h"
#include "settings.h"
#include "vis_version.h"

#include <algorithm>
#include <utility>

uint8_t MenuTracked = 0;

const char WindowClassName[] = "QZAmpVis";

namespace {

// Where in the window the last left press began (window pixels); the
// window's thread alone.
POINT DragAnchor = {0, 0};
// A drag step confined the cursor and nothing has released it yet. The
// window's thread, and a Quit elsewhere whose wait for it ran out.
std::atomic<uint8_t> CursorConfined{0};
// Quit could not remove the window class, as the window that it left to
// close itself (its thread did not answer) still had it; Init removes it
// first, once that window is gone. Quit and Init.
std::atomic<uint8_t> ClassLeft{0};

winampVisModule *ModuleOf(HWND window) {
  return reinterpret_cast<winampVisModule *>(GetWindowLongA(window, GWL_USERDATA));
}

int32_t Fail(winampVisModule *module, const char *text) {
  MessageBoxA(module->hwndParent, text, "Shit !", MB_OK);
  return 1;
}

bool Within(int v, Span span) { return v >= span.first && v <= span.last; }

// Which display bit a double-click at skin position x, y toggles, if any.
uint8_t DisplayBitAt(int x, int y) {
  const bool onLevelColumns = Within(x, LeftLevelClickColumns) || Within(x, RightLevelClickColumns);
  if (RunningModule == 1) {
    if (Within(x, SpectrumClickColumns) && Within(y, SpectrumClickRows))
      return ShowSpectrum;
    if (onLevelColumns && Within(y, AnalyzerLevelClickRows))
      return ShowLevelBars;
  }
  if (RunningModule == 2 && onLevelColumns && Within(y, VUMeterLevelClickRows))
    return ShowLevelBars;
  return 0;
}

// Idle step: while the host does not report playback, the timer draws the
// frames so that the display falls back to rest.
LRESULT OnTimer(HWND window) {
  if (Dragging)
    return 0;
  if (HostMarkerSeen || SendMessageA(HostWindow, WM_USER, 0, IPC_ISPLAYING) == 1) {
    HostPlaying = 1;
    return 0;
  }
  HostPlaying = 0;
  if (winampVisModule *module = ModuleOf(window))
    module->Render(module);
  return 0;
}

LRESULT OnCommand(HWND window, WPARAM command) {
  winampVisModule *module = ModuleOf(window);
  if (!module)
    return 0;
  switch (command) {
  case IDM_ABOUT:
    ShowAbout(module, VisWindow);
    break;
  case IDM_CONFIG:
    ShowConfig(module, VisWindow);
    break;
  case IDM_CLOSE:
    module->Quit(module); // the window is gone afterwards
    break;
  }
  return 0;
}

// The whole window is copied from the frame, whatever part is invalid; the
// next frame is presented whole.
LRESULT OnPaint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (const FrameLock lock(FrameLock::Wait); ModuleRunning) {
    CopyFrameTo(dc);
    ShownKnown = false;
  }
  EndPaint(window, &ps);
  return 0;
}

// The host gets every key press and release made in the window.
LRESULT OnKey(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (winampVisModule *module = ModuleOf(window))
    PostMessageA(module->hwndParent, message, wParam, lParam);
  return 0;
}

// The cursor is free again and the timer's frames resume. A confinement is
// not tied to the window, so it would outlive a drag that ends any other way
// than by the button's release.
void EndDrag() {
  Dragging = 0;
  if (CursorConfined.exchange(0))
    ClipCursor(nullptr);
}

// Whoever destroys the window (Quit, or the host window taking its owned
// window along), no frame may use the handle afterwards.
LRESULT OnDestroy(HWND window) {
  EndDrag();
  const FrameLock lock(FrameLock::Wait);
  if (window == VisWindow)
    VisWindow = nullptr;
  PostQuitMessage(0);
  return 0;
}

// Ends the window on its own thread, and first the modal loops that this
// thread runs: a Configure dialog of the host's window would outlive it. The
// menu's popup window goes with the window that owns it, also when Quit
// destroyed the menu on another thread, which cannot take that window away.
// The window's destruction clears VisWindow.
LRESULT EndWindow(HWND window) {
  EndDialogs(false);
  if (MenuTracked)
    EndMenu();
  KillTimer(window, IDT_FRAMES);
  DestroyWindow(window);
  return 0;
}

// Every press starts a drag, also of a docked window, which then cannot move
// but keeps the timer's frames away until the release.
LRESULT OnLeftDown(POINT at) {
  Dragging = 1;
  DragAnchor = at;
  return 0;
}

// Only the left button alone drags, and only a free window; false takes the
// default path.
bool OnMouseMove(HWND window, WPARAM keys, POINT at) {
  if (!Dragging || (Mode & ModeAttached) || keys != MK_LBUTTON)
    return false;
  const FrameLock lock(FrameLock::Wait); // frames read the place and size too
  POINT p = {at.x - DragAnchor.x, at.y - DragAnchor.y};
  ClientToScreen(window, &p);
  WindowX = p.x;
  WindowY = p.y;
  MoveWindow(window, WindowX, WindowY, WindowWidth, WindowHeight, TRUE);
  // Keeping the cursor inside the window lets a fast drag follow step by step.
  const RECT clip = {WindowX, WindowY, WindowX + WindowWidth, WindowY + WindowHeight};
  CursorConfined = 1;
  ClipCursor(&clip);
  return true;
}

// False (no drag under way) takes the default path.
bool OnLeftUp() {
  if (!Dragging)
    return false;
  EndDrag();
  return true;
}

LRESULT OnDoubleClick(POINT at) {
  // In double size everything drawn is twice as large: halve the position
  // so that a double-click hits the display the user sees.
  int scale;
  {
    const FrameLock lock(FrameLock::Wait); // a frame elsewhere may switch the size
    scale = DoubleSize ? 2 : 1;
  }
  DisplayFlags ^= DisplayBitAt(at.x / scale, at.y / scale);
  return 0;
}

// The menu opens at the cursor, on the press.
LRESULT OnRightDown(HWND window, POINT at) {
  HMENU menu;
  {
    const FrameLock lock(FrameLock::Wait); // a Quit elsewhere destroys it
    menu = ModuleRunning ? PopupMenu : nullptr;
  }
  if (!menu)
    return 0;
  RECT r;
  GetWindowRect(window, &r);
  KeepLibraryLoaded();
  MenuTracked = 1;
  TrackPopupMenu(menu, 0, r.left + at.x, r.top + at.y, 0, window, nullptr);
  MenuTracked = 0;
  return 0;
}

// Only the window's own thread can destroy it. From another thread, Quit asks
// that thread and waits a bounded time. A thread that does not answer (it may
// be waiting for this one) is left a window whose procedure is the platform's:
// it calls nothing in this library, which the host may unload next, and it
// closes itself once its thread dispatches again, the dialogs it owns and its
// menu with it. False then.
bool DestroyVisWindow(HWND window) {
  if (OnWindowThread()) {
    EndWindow(window);
    return true;
  }
  DWORD_PTR result;
  if (SendMessageTimeoutA(window, WM_DESTROY_VIS, 0, 0, SMTO_NORMAL, OtherThreadWaitMs, &result))
    return true;
  const LONG platform = reinterpret_cast<LONG>(DefWindowProcA);
  SetClassLongA(window, GCL_WNDPROC, platform);
  SetWindowLongA(window, GWL_WNDPROC, platform);
  PostMessageA(window, WM_CLOSE, 0, 0);
  if (CursorConfined.exchange(0)) // its drag can no longer end here
    ClipCursor(nullptr);
  const FrameLock lock(FrameLock::Wait);
  VisWindow = nullptr;
  return false;
}

// A smaller screen, a monitor taken away or a grown task bar can leave a
// floating window with nothing to grab until the next Init; it moves by
// Init's rule at once, and Quit stores the new place. A window that still
// shows its strip stays put, and a docked one follows its host as ever.
LRESULT OnScreenChange(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DISPLAYCHANGE || wParam == SPI_SETWORKAREA) {
    const FrameLock lock(FrameLock::Wait); // frames read the place too
    if (ModuleRunning && !(Mode & ModeAttached)) {
      const POINT before = {WindowX, WindowY};
      KeepReachable();
      if (WindowX != before.x || WindowY != before.y)
        MoveVisWindow();
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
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
  HostShownRect(LastHostRect);
  if (LastHostRect.right - LastHostRect.left > DoubleSizeAbove)
    DoubleSize = 1; // only ever set here; the frame cycle clears it
  ApplySizeRule();

  if (module->userData == HostMarker)
    HostMarkerSeen = 1;

  HWND owner = nullptr;
  if (Mode & ModeAttached) {
    owner = HostWindow;
    ApplyDocking(LastHostRect);
  } else {
    KeepReachable();
  }

  if (ClassLeft && UnregisterClassA(WindowClassName, module->hDllInstance))
    ClassLeft = 0;
  WNDCLASSA windowClass = {};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = VisWndProc;
  windowClass.hInstance = module->hDllInstance;
  windowClass.lpszClassName = WindowClassName;
  if (!RegisterClassA(&windowClass))
    return Fail(module, "Error registering window class");

  VisWindow =
      CreateWindowExA(0, WindowClassName, "QZVis " VIS_VERSION, WS_POPUP, WindowX, WindowY,
                      WindowWidth, WindowHeight, owner, nullptr, module->hDllInstance, nullptr);
  if (!VisWindow) {
    // Left registered, the class would make every later Init fail.
    UnregisterClassA(WindowClassName, module->hDllInstance);
    return Fail(module, "Error creating window");
  }
  SetWindowLongA(VisWindow, GWL_USERDATA, reinterpret_cast<LONG>(module));

  BuildSurfaces(module);

  BuildScaleTables();
  InitTransform();
  ResetRenderState();
  HostPlaying = 0;
  Dragging = 0;

  SetTimer(VisWindow, IDT_FRAMES, module->delayMs, nullptr);
  if (Mode & ModeAlwaysOnTop)
    SetWindowPos(VisWindow, HWND_TOPMOST, WindowX, WindowY, WindowWidth, WindowHeight,
                 SWP_SHOWWINDOW);
  ShowWindow(VisWindow, SW_SHOWNORMAL);

  PopupMenu = CreatePopupMenu();
  AppendMenuA(PopupMenu, MF_STRING, IDM_ABOUT, "About ...");
  AppendMenuA(PopupMenu, MF_STRING, IDM_CONFIG, "Config ...");
  AppendMenuA(PopupMenu, MF_STRING, IDM_CLOSE, "Close");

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
      DestroyMenu(PopupMenu);
      PopupMenu = nullptr;
      ReleaseSurfaces();
    }
  }
  // The window's thread ends its own loops as it ends the window.
  const bool answered = !window || DestroyVisWindow(window);
  // Also when no module runs: the host's Config may have opened a dialog
  // before Init or after a Quit, and the host may unload the library next.
  EndDialogs(true, answered ? 0 : WindowThread.load());
  if (!running)
    return; // a second Quit, after the menu's "Close"

  SaveSettings(module);
  ClassLeft = !UnregisterClassA(WindowClassName, module->hDllInstance);
}

LRESULT CALLBACK VisWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Mouse messages carry the cursor position in window pixels, unsigned.
  const POINT at = {LOWORD(lParam), HIWORD(lParam)};
  switch (message) {
  case WM_CREATE:
  case WM_ERASEBKGND: // every pixel is painted from the frame
    return 0;
  case WM_DESTROY:
    return OnDestroy(hWnd);
  case WM_DESTROY_VIS:
    return EndWindow(hWnd);
  case WM_PAINT:
    return OnPaint(hWnd);
  case WM_KEYDOWN:
  case WM_KEYUP:
    return OnKey(hWnd, message, wParam, lParam);
  case WM_COMMAND:
    return OnCommand(hWnd, wParam);
  case WM_APPLY_MODE: // a Config on another thread was confirmed
    ApplyMode(reinterpret_cast<winampVisModule *>(lParam));
    return 0;
  case WM_TIMER:
    return OnTimer(hWnd);
  case WM_LBUTTONDOWN:
    return OnLeftDown(at);
  case WM_MOUSEMOVE:
    return OnMouseMove(hWnd, wParam, at) ? 0 : DefWindowProcA(hWnd, message, wParam, lParam);
  case WM_LBUTTONUP:
    return OnLeftUp() ? 0 : DefWindowProcA(hWnd, message, wParam, lParam);
  case WM_CANCELMODE: // the platform ends every mouse mode: a drag too
    EndDrag();
    return DefWindowProcA(hWnd, message, wParam, lParam);
  case WM_CAPTURECHANGED:
    EndDrag();
    return 0;
  case WM_LBUTTONDBLCLK:
    return OnDoubleClick(at);
  case WM_RBUTTONDOWN:
    return OnRightDown(hWnd, at);
  case WM_DISPLAYCHANGE:
  case WM_SETTINGCHANGE: // with SPI_SETWORKAREA: the work area changed
    return OnScreenChange(hWnd, message, wParam, lParam);
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

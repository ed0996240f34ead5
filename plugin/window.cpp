// The plug-in's popup window: its procedure (the idle frames of its timer,
// the paint, keys for the host, the drag, double-clicks, the context menu
// and screen changes) and its end.
#include "window.h"
#include "dialogs.h"
#include "frame.h"
#include "placement.h"
#include "resource.h"

namespace {

winampVisModule *ModuleOf(HWND window) {
  return reinterpret_cast<winampVisModule *>(GetWindowLongA(window, GWL_USERDATA));
}

bool Within(int v, Span span) { return v >= span.first && v <= span.last; }

// Which display bit a double-click at skin position x, y toggles, if any.
uint8_t DisplayBitAt(int x, int y) {
  const bool onLevelColumns = Within(x, LeftLevelClickColumns) || Within(x, RightLevelClickColumns);
  if (ModuleLife.StartedModule == Module::Analyzer) {
    if (Within(x, SpectrumClickColumns) && Within(y, SpectrumClickRows))
      return ShowSpectrum;
    if (onLevelColumns && Within(y, AnalyzerLevelClickRows))
      return ShowLevelBars;
  }
  if (ModuleLife.StartedModule == Module::VUMeter && onLevelColumns &&
      Within(y, VUMeterLevelClickRows))
    return ShowLevelBars;
  return 0;
}

// Idle step: while the host does not report playback, the timer draws the
// frames so that the display falls back to rest.
LRESULT OnTimer(HWND window) {
  if (Interaction.Dragging)
    return 0;
  if (ModuleLife.HostMarkerSeen ||
      SendMessageA(ModuleLife.HostWindow, WM_USER, 0, IPC_ISPLAYING) == 1) {
    ModuleLife.HostPlaying = 1;
    return 0;
  }
  ModuleLife.HostPlaying = 0;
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
    ShowAbout(module, ModuleLife.VisWindow);
    break;
  case IDM_CONFIG:
    ShowConfig(module, ModuleLife.VisWindow);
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
  PaintWholeFrame(dc);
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
  Interaction.Dragging = 0;
  if (Interaction.CursorConfined.exchange(0))
    ClipCursor(nullptr);
}

// Whoever destroys the window (Quit, or the host window taking its owned
// window along), no frame may use the handle afterwards.
LRESULT OnDestroy(HWND window) {
  EndDrag();
  const FrameLock lock(FrameLock::Wait);
  if (window == ModuleLife.VisWindow)
    ModuleLife.VisWindow = nullptr;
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
  if (Interaction.MenuTracked)
    EndMenu();
  KillTimer(window, IDT_FRAMES);
  DestroyWindow(window);
  return 0;
}

// Every press starts a drag, also of a docked window, which then cannot move
// but keeps the timer's frames away until the release.
LRESULT OnLeftDown(POINT at) {
  Interaction.Dragging = 1;
  Interaction.DragAnchor = at;
  return 0;
}

// Only the left button alone drags, and only a free window; false takes the
// default path.
bool OnMouseMove(HWND window, WPARAM keys, POINT at) {
  if (!Interaction.Dragging || (Placement.Mode & ModeAttached) || keys != MK_LBUTTON)
    return false;
  const FrameLock lock(FrameLock::Wait); // frames read the place and size too
  POINT p = {at.x - Interaction.DragAnchor.x, at.y - Interaction.DragAnchor.y};
  ClientToScreen(window, &p);
  Placement.WindowX = p.x;
  Placement.WindowY = p.y;
  MoveWindow(window, Placement.WindowX, Placement.WindowY, Placement.WindowWidth,
             Placement.WindowHeight, TRUE);
  // Keeping the cursor inside the window lets a fast drag follow step by step.
  const RECT clip = {Placement.WindowX, Placement.WindowY,
                     Placement.WindowX + Placement.WindowWidth,
                     Placement.WindowY + Placement.WindowHeight};
  Interaction.CursorConfined = 1;
  ClipCursor(&clip);
  return true;
}

// False (no drag under way) takes the default path.
bool OnLeftUp() {
  if (!Interaction.Dragging)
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
    scale = Placement.DoubleSize ? 2 : 1;
  }
  Interaction.DisplayFlags ^= DisplayBitAt(at.x / scale, at.y / scale);
  return 0;
}

// The menu opens at the cursor, on the press.
LRESULT OnRightDown(HWND window, POINT at) {
  HMENU menu;
  {
    const FrameLock lock(FrameLock::Wait); // a Quit elsewhere destroys it
    menu = ModuleLife.RunUnderWay ? Interaction.PopupMenu : nullptr;
  }
  if (!menu)
    return 0;
  RECT r;
  GetWindowRect(window, &r);
  KeepLibraryLoaded();
  Interaction.MenuTracked = 1;
  TrackPopupMenu(menu, 0, r.left + at.x, r.top + at.y, 0, window, nullptr);
  Interaction.MenuTracked = 0;
  return 0;
}

// A smaller screen, a monitor taken away or a grown task bar can leave a
// floating window with nothing to grab until the next Init; it moves by
// Init's rule at once, and Quit stores the new place. A window that still
// shows its strip stays put, and a docked one follows its host as ever.
LRESULT OnScreenChange(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DISPLAYCHANGE || wParam == SPI_SETWORKAREA) {
    const FrameLock lock(FrameLock::Wait); // frames read the place too
    if (ModuleLife.RunUnderWay && !(Placement.Mode & ModeAttached)) {
      const POINT before = {Placement.WindowX, Placement.WindowY};
      KeepReachable(lock);
      if (Placement.WindowX != before.x || Placement.WindowY != before.y)
        MoveVisWindow(lock);
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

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
  if (Interaction.CursorConfined.exchange(0)) // its drag can no longer end here
    ClipCursor(nullptr);
  const FrameLock lock(FrameLock::Wait);
  ModuleLife.VisWindow = nullptr;
  return false;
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

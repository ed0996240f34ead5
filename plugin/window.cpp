// The plug-in's popup window: Init and Quit, the frame cycle that docks the
// window and presents each frame, and the window procedure.
#include "window.h"
#include "dialogs.h"
#include "fft.h"
#include "placement.h"
#include "render.h"
#include "resource.h"
#include "scales.h"
#include "settings.h"
#include "vis_version.h"

#include <emmintrin.h>

#include <algorithm>
#include <utility>

namespace {

// Frames may come from any thread; see FrameLock. Made when the library is
// loaded, before any entry can run.
struct FrameSection {
  CRITICAL_SECTION section;
  FrameSection() { InitializeCriticalSection(&section); }
  ~FrameSection() { DeleteCriticalSection(&section); }
} Frames;

} // namespace

uint8_t MenuTracked = 0;

HDC SkinDC = nullptr;
HBITMAP SkinBitmap = nullptr, SkinCopyBitmap = nullptr;
HBITMAP FrameBitmap = nullptr;

FrameLock::FrameLock(Kind kind)
    : held(kind == Wait ? (EnterCriticalSection(&Frames.section), true)
                        : TryEnterCriticalSection(&Frames.section) != 0) {}

FrameLock::~FrameLock() {
  if (held)
    LeaveCriticalSection(&Frames.section);
}

const char WindowClassName[] = "QZAmpVis";

namespace {

// Where in the window the last left press began (window pixels); the
// window's thread alone.
POINT DragAnchor = {0, 0};
// A drag step confined the cursor and nothing has released it yet. The
// window's thread, and a Quit elsewhere whose wait for it ran out.
std::atomic<uint8_t> CursorConfined{0};
// What the two memory surfaces held when they were made; put back before
// they are deleted. Init, and Quit under the lock.
HGDIOBJ FrameOldBitmap = nullptr, FrameOldBrush = nullptr, SkinOldBitmap = nullptr;
// Quit could not remove the window class, as the window that it left to
// close itself (its thread did not answer) still had it; Init removes it
// first, once that window is gone. Quit and Init.
std::atomic<uint8_t> ClassLeft{0};

// What the window shows: the frame as PresentFrame last sent it, at skin
// size, and the sizes it was sent at; unknown while ShownKnown is clear.
// Written by PresentFrame and cleared by the paint handler and Init, all
// under FrameLock.
std::array<uint32_t, SkinWidth * AnalyzerHeight> ShownPixels;
bool ShownKnown = false;
int32_t ShownWidth = 0, ShownHeight = 0;
RECT ShownClient = {}; // the window's client area then
// Changed rows fewer than this many unchanged rows apart go in one rectangle:
// a call to the platform costs more than copying that many rows.
constexpr int32_t RunGap = 8;
// The rectangles that changed, of one present.
std::array<RECT, AnalyzerHeight / (RunGap + 1) + 1> Changes;
// The window's visible part at the last present, and room for the next one's;
// made by Init and deleted by Quit, used under FrameLock.
HRGN VisibleShown = nullptr, VisibleNow = nullptr;

// The first column where a row of the frame differs from the row shown;
// SkinWidth when none does. Sixteen pixels at a time, as most rows do not.
int32_t FirstChange(const uint32_t *frame, const uint32_t *shown) {
  auto differs = [&](int32_t x) {
    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(frame + x)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(shown + x)));
  };
  int32_t x = 0;
  for (; x + 16 <= SkinWidth; x += 16) {
    const __m128i any = _mm_or_si128(_mm_or_si128(differs(x), differs(x + 4)),
                                     _mm_or_si128(differs(x + 8), differs(x + 12)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xFFFF)
      break;
  }
  while (x < SkinWidth && frame[x] == shown[x])
    ++x;
  return x;
}

// One past the last column where the row differs, given that one does.
int32_t EndOfChange(const uint32_t *frame, const uint32_t *shown) {
  int32_t x = SkinWidth;
  while (frame[x - 1] == shown[x - 1])
    --x;
  return x;
}

// The part of the frame in skin rectangle `r` to the window: 1:1, or every
// skin pixel as a 2x2 block in double size.
void CopyPartTo(HDC target, const RECT &r) {
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  if (DoubleSize)
    StretchBlt(target, 2 * r.left, 2 * r.top, 2 * width, 2 * height, FrameDC, r.left, r.top, width,
               height, SRCCOPY);
  else
    BitBlt(target, r.left, r.top, width, height, FrameDC, r.left, r.top, SRCCOPY);
}

// The whole frame surface to the window, at the window's size.
void CopyFrameTo(HDC target) {
  const int32_t scale = DoubleSize ? 2 : 1;
  CopyPartTo(target, {0, 0, WindowWidth / scale, WindowHeight / scale});
}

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

// The frame's own pixels, with the skin copied in: 32 bits each, top row
// first, so that a rectangle is a run of whole words in each of its rows.
void BuildFrameBitmap() {
  FrameRows = SkinHeight();
  BITMAPINFO format = {};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = SkinWidth;
  format.bmiHeader.biHeight = -FrameRows; // negative: top-down
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void *pixels = nullptr;
  FrameBitmap = CreateDIBSection(FrameDC, &format, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!FrameBitmap)
    return;
  FramePixels = static_cast<uint32_t *>(pixels);
  GetDIBits(FrameDC, SkinBitmap, 0, FrameRows, FramePixels, &format, DIB_RGB_COLORS);
}

// The memory surfaces of Init: FrameDC holds the frame's pixels, the skin at
// first, and the background brush; SkinDC keeps an untouched copy of the lit
// skin for every frame.
void BuildSurfaces(winampVisModule *module) {
  SkinBitmap =
      LoadBitmapA(module->hDllInstance, RunningModule == 2 ? VIS_VUMETER_SKIN : VIS_ANALYZER_SKIN);

  FrameDC = CreateCompatibleDC(nullptr);
  BuildFrameBitmap();
  ShownKnown = false; // a new window shows nothing presented yet
  VisibleShown = CreateRectRgn(0, 0, 0, 0);
  VisibleNow = CreateRectRgn(0, 0, 0, 0);
  FrameOldBitmap = SelectObject(FrameDC, FrameBitmap ? FrameBitmap : SkinBitmap);
  SkinDC = CreateCompatibleDC(FrameDC);
  // Made only now that FrameDC holds its bitmap: a bitmap compatible with a
  // fresh memory context would be monochrome.
  SkinCopyBitmap = CreateCompatibleBitmap(FrameDC, WindowWidth, WindowHeight);
  SkinOldBitmap = SelectObject(SkinDC, SkinCopyBitmap);
  BitBlt(SkinDC, 0, 0, WindowWidth, WindowHeight, FrameDC, 0, 0, SRCCOPY);
  BackgroundBrush = CreateSolidBrush(BackgroundColour);
  FrameOldBrush = SelectObject(FrameDC, BackgroundBrush);
  BitBlt(FrameDC, 0, 0, WindowWidth, WindowHeight, SkinDC, 0, 0, SRCCOPY);
  GdiFlush(); // the clears write the pixels directly
  if (RunningModule == 2) {
    ClearLevelBars(VUMeterLevelTop, VUMeterLevelBottom);
  } else {
    ClearSpectrum();
    ClearLevelBars(LevelBarTop, LevelBarBottom);
  }
}

// Puts back what the surfaces held when they were made, then deletes them.
void ReleaseSurfaces() {
  SelectObject(SkinDC, SkinOldBitmap);
  DeleteObject(SkinCopyBitmap);
  DeleteDC(SkinDC);
  SelectObject(FrameDC, FrameOldBitmap);
  DeleteObject(FrameBitmap);
  DeleteObject(SkinBitmap);
  SelectObject(FrameDC, FrameOldBrush);
  DeleteDC(FrameDC);
  DeleteObject(BackgroundBrush);
  SkinDC = FrameDC = nullptr;
  FrameBitmap = SkinCopyBitmap = SkinBitmap = nullptr;
  FramePixels = nullptr;
  BackgroundBrush = nullptr;
  SkinOldBitmap = FrameOldBitmap = FrameOldBrush = nullptr;
  DeleteObject(VisibleShown);
  DeleteObject(VisibleNow);
  VisibleShown = VisibleNow = nullptr;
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

bool FrameMayDraw(const FrameLock &lock) { return lock && ModuleRunning && VisWindow; }

void BeginFrame() {
  // A host window that cannot be measured (it is gone) or is minimised leaves
  // size and position as they were; the frame is still composed and presented.
  RECT host;
  if (MeasureHost(host)) {
    DoubleSize = host.right - host.left > DoubleSizeAbove;
    ApplySizeRule();
    if ((Mode & ModeAttached) && (host.left != LastHostRect.left || host.top != LastHostRect.top ||
                                  host.bottom != LastHostRect.bottom)) {
      ApplyDocking(host);
      MoveVisWindow();
      LastHostRect = host;
    }
  }
  BitBlt(FrameDC, 0, 0, WindowWidth, WindowHeight, SkinDC, 0, 0, SRCCOPY);
  GdiFlush(); // the renderers write the pixels directly next
}

namespace {

// Whether the window can show what it showed at the last present: its visible
// part (where no other window covers it, in screen pixels) is the same. A
// part that came into view shows what was there before until its paint.
// Records the visible part for the next present.
bool VisibleAsBefore(HDC dc) {
  const bool read = GetRandomRgn(dc, VisibleNow, SYSRGN) == 1;
  const bool same = read && EqualRgn(VisibleNow, VisibleShown);
  std::swap(VisibleNow, VisibleShown);
  return same;
}

// The whole frame to the window, whose client area is `client`; what it
// shows is known afterwards when the frame has pixels of its own.
void SendWholeFrame(HDC dc, const RECT &client) {
  CopyFrameTo(dc);
  ShownKnown = FramePixels != nullptr;
  if (ShownKnown)
    std::copy(FramePixels, FramePixels + FrameRows * SkinWidth, ShownPixels.begin());
  ShownWidth = WindowWidth;
  ShownHeight = WindowHeight;
  ShownClient = client;
}

// Finds the rows that differ from what the window shows and takes them into
// ShownPixels: each run of changed rows (less than RunGap rows apart) as one
// rectangle of Changes over the columns that changed in it. Returns the
// number of rectangles.
int32_t TakeChanges() {
  int32_t count = 0;
  int32_t top = -1, bottom = 0, left = SkinWidth, right = 0; // the run so far
  for (int32_t y = 0; y < FrameRows; ++y) {
    uint32_t *const frame = FramePixels + y * SkinWidth;
    uint32_t *const shown = ShownPixels.data() + y * SkinWidth;
    const int32_t first = FirstChange(frame, shown);
    if (first == SkinWidth)
      continue;
    const int32_t end = EndOfChange(frame, shown);
    std::copy(frame + first, frame + end, shown + first);
    if (top >= 0 && y - bottom >= RunGap) {
      Changes[count++] = {left, top, right, bottom};
      top = -1;
      left = SkinWidth;
      right = 0;
    }
    top = top < 0 ? y : top;
    bottom = y + 1;
    left = std::min(left, first);
    right = std::max(right, end);
  }
  if (top >= 0)
    Changes[count++] = {left, top, right, bottom};
  return count;
}

} // namespace

void PresentWholeFrame() {
  RECT client = {};
  GetClientRect(VisWindow, &client);
  HDC dc = GetDC(VisWindow);
  VisibleAsBefore(dc);
  SendWholeFrame(dc, client);
  ReleaseDC(VisWindow, dc);
}

// Sends the window only what changed since the last present, and makes no
// call to the platform when no pixel did: a call costs more than finding the
// changes. The whole frame goes when what the window shows is unknown, after
// a paint, at another size (double size switched, the window resized) and
// when its visible part changed (it was uncovered or moved).
void PresentFrame() {
  RECT client = {};
  GetClientRect(VisWindow, &client);
  const bool asShown = ShownKnown && FramePixels && WindowWidth == ShownWidth &&
                       WindowHeight == ShownHeight && client.right == ShownClient.right &&
                       client.bottom == ShownClient.bottom;
  const int32_t changes = asShown ? TakeChanges() : 0;
  if (asShown && changes == 0)
    return;
  HDC dc = GetDC(VisWindow);
  if (VisibleAsBefore(dc) && asShown)
    for (int32_t i = 0; i < changes; ++i)
      CopyPartTo(dc, Changes[i]);
  else
    SendWholeFrame(dc, client);
  ReleaseDC(VisWindow, dc);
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

// The player's main window: what it answers the plug-in, and what the user
// does to it.
#include "host_internal.h"

namespace {

// Plays the player's side towards the plug-in: a main window that answers playing queries, records
// keys and can close the player. CreateHost registers the class, opens the window and only then
// stores the Host's address in it, so MainWndProc gives default handling to messages sent during
// creation. The Host must stay at that address for as long as the window lives.
constexpr const char MainClassName[] = "RefHostMain";

// The player's close that the host armed, once.
void RunClosing(Host &host) {
  if (!host.closing)
    return;
  // Disarmed before the call: a second close message or query that arrives while close() runs then
  // finds nothing to run. The local keeps the callable alive meanwhile.
  const std::function<void()> close = std::move(host.closing);
  host.closing = nullptr;
  close();
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *host = reinterpret_cast<Host *>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (host && message == WM_USER && lParam == IPC_ISPLAYING) {
    ++host->playingQueries;
    // Runs before the answer goes back, so the plug-in is still inside its query when the player
    // closes.
    if (host->closeAtQuery)
      RunClosing(*host);
    return host->playingAnswer;
  }
  if (host && (message == WM_KEYDOWN || message == WM_KEYUP)) {
    host->keys.push_back({message, wParam, lParam});
    return 0;
  }
  if (host && message == PlayerCloseMessage) {
    RunClosing(*host);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterMainClass() {
  WNDCLASSA existing;
  // Registering a class name twice fails, so a later host in the same process reuses the first
  // registration.
  if (GetClassInfoA(GetModuleHandleA(nullptr), MainClassName, &existing))
    return true;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
  wc.lpszClassName = MainClassName;
  return RegisterClassA(&wc) != 0;
}

} // namespace

bool CreateHost(Host &host, const HostOptions &options) {
  host.options = options;
  host.playingAnswer = options.playingAnswer;
  if (!RegisterMainClass())
    return false;
  const RECT &r = options.mainRect;
  host.mainWindow = CreateWindowExA(0, MainClassName, "refhost", WS_POPUP | WS_VISIBLE, r.left,
                                    r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
  if (!host.mainWindow)
    return false;
  SetWindowLongPtrA(host.mainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&host));
  return true;
}

void CloseHostWindow(Host &host) {
  if (host.mainWindow)
    DestroyWindow(host.mainWindow);
  host.mainWindow = nullptr;
}

void MinimiseHostWindow(Host &host) { ShowWindow(host.mainWindow, SW_MINIMIZE); }

void RestoreHostWindow(Host &host) { ShowWindow(host.mainWindow, SW_RESTORE); }

void MoveHostWindow(Host &host, const RECT &rect) {
  MoveWindow(host.mainWindow, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
             TRUE);
}

// The plug-in's modal loops, seen from the player: calls guarded against
// dialogs and menus that do not end, and the player closed inside one.
#include "host_internal.h"

#include <algorithm>

namespace {

struct Guard {
  const std::function<void()> *poll;
  Clock::time_point deadline;
  std::vector<std::string> *closed;
  std::vector<HWND> ended;
  bool steppedIn = false;
  bool polling = false;
  Guard *outer;
};

Guard *ActiveGuard = nullptr;

// Its caption and text in UTF-8: a message box may name a path of any name.
std::string DescribeDialog(HWND dialog) {
  wchar_t caption[256] = L"", text[1024] = L"";
  GetWindowTextW(dialog, caption, 256);
  // A message box keeps its text in the static control 0xFFFF.
  GetDlgItemTextW(dialog, 0xFFFF, text, 1024);
  const std::string described = Utf8FromWide(caption);
  return *text ? described + ": " + Utf8FromWide(text) : described;
}

void CALLBACK GuardTick(HWND, UINT, UINT_PTR, DWORD) {
  Guard *guard = ActiveGuard;
  if (!guard || guard->polling)
    return;
  if (Clock::now() < guard->deadline) {
    if (*guard->poll) {
      guard->polling = true;
      (*guard->poll)();
      guard->polling = false;
    }
    return;
  }
  guard->steppedIn = true;
  EndMenu();
  for (HWND dialog : FindThreadDialogs()) {
    if (std::find(guard->ended.begin(), guard->ended.end(), dialog) != guard->ended.end())
      continue;
    guard->ended.push_back(dialog);
    if (guard->closed)
      guard->closed->push_back(DescribeDialog(dialog));
    EndDialog(dialog, IDCANCEL);
  }
}

} // namespace

bool CallGuarded(const std::function<void()> &call, const std::function<void()> &poll,
                 int timeoutMs, std::vector<std::string> *closed) {
  Guard guard = {
      &poll,      Clock::now() + std::chrono::milliseconds(timeoutMs), closed, {}, false, false,
      ActiveGuard};
  ActiveGuard = &guard;
  UINT_PTR timer = SetTimer(nullptr, 0, 10, GuardTick);
  call();
  KillTimer(nullptr, timer);
  ActiveGuard = guard.outer;
  return !guard.steppedIn;
}

bool CallConfig(Host &host, const Plugin &plugin, winampVisModule *module,
                const std::function<void()> &poll, int timeoutMs) {
  module->hwndParent = host.mainWindow;
  module->hDllInstance = plugin.dll;
  return CallGuarded([module] { module->Config(module); }, poll, timeoutMs);
}

namespace {

// The player's close inside a loop, and what it found; shared with a stop
// thread, which may outlive the wait for it.
struct Closing {
  winampVisModule *module;
  HMODULE dll;
  HWND mainWindow;
  bool done = false;
  LoopClosed seen;
};

void ClosePlayer(Closing &closing) {
  const auto start = Clock::now();
  closing.module->Quit(closing.module);
  closing.seen.quitMs = MillisecondsSince(start);
  closing.seen.leftAtQuit = LeftWindows(closing.mainWindow);
  FreeLibrary(closing.dll);
  HMODULE still = nullptr;
  closing.seen.mappedAfterFree =
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(closing.dll), &still) &&
      still == closing.dll;
  closing.done = true;
}

// The player's close, armed: host.closing runs it on this thread, or starts
// the stop thread (`stop`) and, with StopWait::Block, waits for it there.
std::shared_ptr<Closing> ArmClose(Host &host, winampVisModule *module, const Plugin &plugin,
                                  HANDLE &stop) {
  auto closing = std::make_shared<Closing>(Closing{module, plugin.dll, host.mainWindow, false, {}});
  const int bound = host.options.stopBoundMs;
  host.closing = [&host, &stop, closing, bound] {
    if (!host.options.quitThread) {
      ClosePlayer(*closing);
      return;
    }
    stop = StartThread([closing] { ClosePlayer(*closing); });
    if (!stop)
      host.stalls.push_back("cannot start a stop thread");
    else if (host.options.stopWait == StopWait::Block &&
             WaitForSingleObject(stop, DWORD(bound)) != WAIT_OBJECT_0)
      host.stalls.push_back("the stop thread closing the player did not end within " +
                            std::to_string(bound) + " ms while the main thread waited");
  };
  return closing;
}

// What the close found, once its stop thread has ended; the module has
// stopped, and `plugin` is empty: the close has called Quit and FreeLibrary,
// or a stop thread stuck for good still will, so nobody calls them again.
// False when the close never came.
bool Closed(Host &host, Plugin &plugin, const Closing &closing, HANDLE stop, LoopClosed &closed) {
  host.closing = nullptr;
  host.closeAtQuery = false;
  if (!stop && !closing.done)
    return false; // the module runs on
  plugin = Plugin{};
  host.running = host.quitDue = false;
  host.module = nullptr;
  if (!stop || WaitForHostThread(host, stop, "the stop thread closing the player") != Ending::Never)
    closed = closing.seen;
  return true;
}

} // namespace

bool CloseInsideLoop(Host &host, Plugin &plugin, LoopOpen open, LoopClosed &closed, int command) {
  closed = LoopClosed{};
  winampVisModule *module = host.running ? host.module : plugin.header->getModule(0);
  if (!module || !module->Quit || (open == LoopOpen::Config && !module->Config) ||
      (open == LoopOpen::PlayingQuery && !host.pluginThread))
    return false;
  HANDLE stop = nullptr;
  const auto closing = ArmClose(host, module, plugin, stop);
  if (open == LoopOpen::PlayingQuery) {
    host.closeAtQuery = true;
    const bool inTime = PumpUntil(
        host, [&] { return !host.closing; }, host.options.stopBoundMs);
    if (!Closed(host, plugin, *closing, stop, closed))
      return false;
    closed.inTime = inTime;
    // Quit took the plug-in thread's window along: the thread ends by itself.
    EndHostThread(host, host.pluginThread, "the plug-in thread");
    return true;
  }
  bool posted = false;
  const auto poll = [&] {
    if (posted || !ShownLoopWindow())
      return;
    posted = true;
    PostMessageA(host.mainWindow, PlayerCloseMessage, 0, 0);
  };
  HWND window = host.pluginWindow;
  const int bound = host.options.stopBoundMs;
  const bool inTime = open == LoopOpen::Config
                          ? CallConfig(host, plugin, module, poll, bound)
                          : CallGuarded(
                                [&] {
                                  if (open == LoopOpen::Menu)
                                    SendMouse(window, WM_RBUTTONDOWN, 20, 10, MK_RBUTTON);
                                  else
                                    SendMessageA(window, WM_COMMAND, WPARAM(command), 0);
                                },
                                poll, bound);
  if (!Closed(host, plugin, *closing, stop, closed))
    return false;
  closed.inTime = inTime;
  return true;
}

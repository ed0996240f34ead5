// What the reference host's own files share; the tests, the benchmark and
// the command line read refhost.h alone.
#pragma once

#include "refhost.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

using Clock = std::chrono::steady_clock;

inline int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

inline int MillisecondsSince(Clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The host's own message to its main window: the user closes the player.
constexpr UINT PlayerCloseMessage = WM_APP + 64;

inline bool Fail(std::string *error, const std::string &message) {
  if (error)
    *error = message;
  return false;
}

// ---- The message pump (pump.cpp) ---------------------------------------------

// Dispatches this thread's messages until `object` is signalled or `ms` have
// passed, as PumpUntil does. True when it was signalled.
bool PumpUntilSignalled(Host &host, HANDLE object, int ms);

// ---- Thread windows (thread_windows.cpp) ------------------------------------

// A dialog or a menu window of this thread that shows: a modal loop's.
HWND ShownLoopWindow();

HWND PluginWindowOn(DWORD thread, HWND mainWindow, const char *className);

// ---- Host threads (host_threads.cpp) ----------------------------------------

HANDLE StartThread(std::function<void()> body);

enum class Ending { InTime, Late, Never };

// Waits for a thread of the host's as options.stopWait says and closes it. A
// wait past the bound is noted; the host then dispatches until the thread
// ends, as whatever it waits for on this thread comes once this one does.
Ending WaitForHostThread(Host &host, HANDLE thread, const char *what);

// Tells a thread of the host's to end, waits for it as options.stopWait says
// and counts its Render calls. One stuck for good keeps what it was given.
template <typename Thread>
Ending EndHostThread(Host &host, std::unique_ptr<Thread> &owned, const char *what) {
  Thread &thread = *owned;
  SetEvent(thread.stop);
  const Ending ending = WaitForHostThread(host, thread.thread, what);
  host.hostRenders += thread.renders;
  if (ending == Ending::Never) {
    owned.release(); // the thread may still touch it
    return ending;
  }
  CloseHandle(thread.stop);
  owned.reset();
  return ending;
}

// Init on a plug-in thread of the host's own; the main thread dispatches
// meanwhile, as Init may wait for it.
bool StartOnPluginThread(Host &host, winampVisModule *module);

int FramePeriodMs(const Host &host);

// The message pump: one loop that dispatches the calling thread's messages,
// for the host, its tests and the benchmark.
#include "host_internal.h"

namespace {

// How long a wait for a condition sleeps at most while no message comes: the
// condition may be another thread's.
constexpr int PollMs = 5;

// Dispatches what is queued until the queue is empty or `deadline` has
// passed; notes each quit request as refhost.h says and returns their number.
int Dispatch(Host *host, Clock::time_point deadline) {
  int quits = 0;
  MSG msg;
  // A timed pump stops at its deadline too: a window that keeps posting must
  // not hold the host. A drain runs until the queue is empty.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      ++quits;
      if (host)
        ++host->quitRequests;
      if (host && host->mainWindow) {
        host->pluginClosed = host->pluginClosed || host->running;
        host->running = false;
      }
    }
    if (Clock::now() >= deadline)
      break;
  }
  return quits;
}

// Dispatches until `done` holds (null: never) or `ms` have passed, waking for
// every message and for `object` (null: none), which `done` then watches.
// What a wake brought is dispatched before `done` is asked again, so that a
// quit request posted by the last message counts.
bool Pump(Host &host, const std::function<bool()> &done, HANDLE object, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  if (done && done())
    return true;
  for (;;) {
    Dispatch(&host, deadline);
    if (done && done())
      return true;
    const int left = MillisecondsLeft(deadline);
    if (left == 0)
      return false;
    const int wait = done && !object ? std::min(left, PollMs) : left;
    MsgWaitForMultipleObjects(object ? 1 : 0, &object, FALSE, DWORD(wait), QS_ALLINPUT);
  }
}

} // namespace

int DrainMessages(Host *host) { return Dispatch(host, Clock::time_point::max()); }

void PumpMessages(Host &host, int ms) { Pump(host, nullptr, nullptr, ms); }

bool PumpUntil(Host &host, const std::function<bool()> &done, int ms) {
  return Pump(host, done, nullptr, ms);
}

bool PumpUntilSignalled(Host &host, HANDLE object, int ms) {
  return Pump(
      host, [object] { return WaitForSingleObject(object, 0) == WAIT_OBJECT_0; }, object, ms);
}

void DiscardQuitRequests() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
    ;
}

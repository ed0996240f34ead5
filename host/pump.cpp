// The host's message pump.
#include "host_internal.h"

bool PumpUntil(Host &host, HANDLE object, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  const DWORD count = object ? 1 : 0;
  for (;;) {
    if (object && WaitForSingleObject(object, 0) == WAIT_OBJECT_0)
      return true;
    MSG msg;
    // Bounded by time too: a window that keeps posting must not hold the host.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // After the host destroyed its own window the quit request is its own.
      if (msg.message == WM_QUIT && host.mainWindow) {
        host.pluginClosed = host.pluginClosed || host.running;
        host.running = false;
      } else if (msg.message != WM_QUIT) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      if (Clock::now() >= deadline)
        break;
    }
    const int left = MillisecondsLeft(deadline);
    if (left == 0)
      return object && WaitForSingleObject(object, 0) == WAIT_OBJECT_0;
    MsgWaitForMultipleObjects(count, &object, FALSE, DWORD(left), QS_ALLINPUT);
  }
}

bool DispatchQueued() {
  MSG msg;
  bool quit = false;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
    } else {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return !quit;
}

void PumpMessages(Host &host, int ms) { PumpUntil(host, nullptr, ms); }

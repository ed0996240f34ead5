// The host's own threads: decoder tracks, the plug-in thread, and the waits
// for them.
#include "host_internal.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

DWORD WINAPI RunThreadBody(void *body) {
  std::unique_ptr<std::function<void()>> call(static_cast<std::function<void()> *>(body));
  (*call)();
  return 0;
}

// Gaps before a decoder's Render calls, as a share of half a frame period
// plus milliseconds: bursts 1 ms apart and longer pauses, twice a frame on
// average (the shares add up to 8 over the 8 steps, the milliseconds to 0).
constexpr struct {
  int halves, ms;
} DecoderGaps[] = {{0, 1}, {0, 1}, {0, 1}, {4, -3}, {0, 1}, {2, -1}, {1, 0}, {1, 0}};

constexpr bool GapsAverageHalfAFrame() {
  int halves = 0, ms = 0;
  for (const auto &gap : DecoderGaps) {
    halves += gap.halves;
    ms += gap.ms;
  }
  return halves == int(std::size(DecoderGaps)) && ms == 0;
}
static_assert(GapsAverageHalfAFrame());

// The plug-in thread: Init, then its messages and, while the host plays, a
// frame at every period, until the run ends; then Quit, unless the plug-in
// closed itself.
void RunPluginThread(Host *host, PluginThread *thread, winampVisModule *module, int periodMs) {
  thread->initResult = module->Init(module);
  thread->window = PluginWindowOn(GetCurrentThreadId(), host->mainWindow, nullptr);
  SetEvent(thread->started);
  if (thread->initResult != 0)
    return;
  const auto period = std::chrono::milliseconds(periodMs);
  auto next = Clock::now() + period;
  for (int frame = 0;;) {
    const DWORD left = DWORD(MillisecondsLeft(next));
    if (MsgWaitForMultipleObjects(1, &thread->stop, FALSE, left, QS_ALLINPUT) == WAIT_OBJECT_0)
      break;
    if (DrainMessages(nullptr) > 0) {
      thread->closed = true;
      return;
    }
    if (Clock::now() < next)
      continue;
    next += period;
    if (thread->playing) {
      FillWaveform(host->options.signal, ++frame, periodMs, module->waveformData);
      module->Render(module);
      ++thread->renders;
    }
  }
  module->Quit(module);
  DrainMessages(nullptr); // the destroyed window's quit request
}

} // namespace

int FramePeriodMs(const Host &host) {
  const winampVisModule *module = host.module;
  const int periodMs = host.options.frameMs > 0        ? host.options.frameMs
                       : module && module->delayMs > 0 ? module->delayMs
                                                       : 25;
  return std::min(periodMs, 1000);
}

HANDLE StartThread(std::function<void()> body) {
  auto *call = new std::function<void()>(std::move(body));
  HANDLE thread = CreateThread(nullptr, 0, RunThreadBody, call, 0, nullptr);
  if (!thread)
    delete call;
  return thread;
}

Ending WaitForHostThread(Host &host, HANDLE thread, const char *what) {
  const int bound = host.options.stopBoundMs;
  const bool blocks = host.options.stopWait == StopWait::Block;
  const bool inTime = blocks ? WaitForSingleObject(thread, DWORD(bound)) == WAIT_OBJECT_0
                             : PumpUntilSignalled(host, thread, bound);
  if (!inTime) {
    host.stalls.push_back(std::string(what) + " did not end within " + std::to_string(bound) +
                          " ms while the main thread " +
                          (blocks ? "waited without dispatching" : "dispatched"));
    if (!PumpUntilSignalled(host, thread, bound)) {
      host.stalls.push_back(std::string(what) + " is stuck for good");
      return Ending::Never; // left running: it may still use what it was given
    }
  }
  CloseHandle(thread);
  return inTime ? Ending::InTime : Ending::Late;
}

bool StartOnPluginThread(Host &host, winampVisModule *module) {
  auto thread = std::make_unique<PluginThread>();
  thread->started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  PluginThread *own = thread.get();
  own->playing = host.playingAnswer == 1;
  Host *owner = &host;
  const int periodMs = FramePeriodMs(host);
  own->thread = StartThread(
      [owner, own, module, periodMs] { RunPluginThread(owner, own, module, periodMs); });
  if (!own->thread) {
    CloseHandle(own->started);
    CloseHandle(own->stop);
    host.stalls.push_back("cannot start a plug-in thread");
    return false;
  }
  own->id = GetThreadId(own->thread);
  host.pluginThread = std::move(thread);
  if (!PumpUntilSignalled(host, own->started, host.options.stopBoundMs)) {
    host.stalls.push_back("Init on the plug-in thread did not return in time");
    return false; // the event stays: the thread may still set it
  }
  CloseHandle(own->started);
  own->started = nullptr;
  host.initResult = own->initResult;
  host.running = host.quitDue = host.initResult == 0;
  host.pluginWindow = own->window;
  return host.running;
}

void StartTrack(Host &host) {
  winampVisModule *module = host.module;
  if (host.track || !module)
    return;
  auto track = std::make_unique<DecoderTrack>();
  track->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DecoderTrack *playing = track.get();
  const Signal *signal = &host.options.signal; // left alone while a track plays
  const int half = std::max(1, std::min(module->delayMs > 0 ? module->delayMs : 25, 1000) / 2);
  playing->thread = StartThread([playing, module, signal, half] {
    for (size_t step = 0;; ++step) {
      const auto &gap = DecoderGaps[step % std::size(DecoderGaps)];
      const DWORD wait = DWORD(std::max(1, gap.halves * half + gap.ms));
      const bool last = WaitForSingleObject(playing->stop, wait) == WAIT_OBJECT_0;
      FillWaveform(*signal, playing->renders + 1, half, module->waveformData);
      module->Render(module);
      ++playing->renders;
      if (last)
        return;
    }
  });
  if (!playing->thread) {
    CloseHandle(playing->stop);
    host.stalls.push_back("cannot start a decoder thread");
    return;
  }
  ++host.tracks;
  host.track = std::move(track);
}

bool EndTrack(Host &host) {
  return !host.track || EndHostThread(host, host.track, "the decoder thread") == Ending::InTime;
}

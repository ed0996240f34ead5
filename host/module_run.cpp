// A module run in the player's order: the record, Init, the frames and Quit.
#include "host_internal.h"

namespace {

// The user's answer to a Configure dialog opened before Init: the host
// clicks options.configFirst in it as soon as it shows.
void ConfigBeforeInit(Host &host, const Plugin &plugin, winampVisModule *module) {
  host.config = ConfigSeen{};
  CallConfig(
      host, plugin, module,
      [&] {
        const std::vector<HWND> dialogs = FindThreadDialogs();
        if (dialogs.empty() || host.config.shown)
          return;
        HWND dialog = dialogs.front();
        host.config = {true, GetWindow(dialog, GW_OWNER), IsWindowEnabled(host.mainWindow) != 0,
                       FindPluginWindow(host) != nullptr};
        for (int id : host.options.configFirst)
          SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
      },
      host.options.initTimeoutMs);
}

// The record of module `index`: getModule(index), or what that index gave
// among the options' getter calls.
winampVisModule *TakeRecord(const Plugin &plugin, int index, const std::vector<int> &calls) {
  if (calls.empty())
    return plugin.header->getModule(index);
  winampVisModule *record = nullptr;
  for (int call : calls) {
    winampVisModule *given = plugin.header->getModule(call);
    if (call == index)
      record = given;
  }
  return record;
}

} // namespace

bool StartModule(Host &host, const Plugin &plugin, int index) {
  host.module = TakeRecord(plugin, index, host.options.getterCalls);
  host.pluginPath = plugin.path;
  host.initResult = -1;
  host.running = host.pluginClosed = host.quitDue = false;
  host.frame = host.hostRenders = host.playingQueries = 0;
  host.playingAnswer = host.options.playingAnswer;
  host.keys.clear();
  host.initDialogs.clear();
  host.pluginWindow = nullptr;
  host.config = ConfigSeen{};
  winampVisModule *module = host.module;
  if (!module || !module->Init || !module->Render || !module->Quit)
    return false;
  // A host that stopped without dispatching may have left the last run's
  // quit request; it must not end this one.
  DiscardQuitRequests();
  module->hwndParent = host.mainWindow;
  module->hDllInstance = plugin.dll;
  if (!host.options.keepUserData)
    module->userData = host.options.markHost ? HostMarker : 0;
  if (!host.options.configFirst.empty() && module->Config)
    ConfigBeforeInit(host, plugin, module);
  if (host.options.pluginThread)
    return StartOnPluginThread(host, module);
  CallGuarded([&] { host.initResult = module->Init(module); }, nullptr, host.options.initTimeoutMs,
              &host.initDialogs);
  host.running = host.quitDue = host.initResult == 0;
  if (host.running)
    host.pluginWindow = FindPluginWindow(host);
  return host.running;
}

// The desktop's and the player's steps at the start of a frame.
void FrameSteps(Host &host, int frame) {
  for (const PlayingStep &step : host.options.playingSchedule)
    if (step.fromFrame == frame)
      host.playingAnswer = step.answer;
  if (frame == host.options.minimiseAtFrame)
    MinimiseHostWindow(host);
  if (frame == host.options.restoreAtFrame)
    RestoreHostWindow(host);
  if (frame == host.options.relistAtFrame)
    ListAgain(host);
}

int RunFrames(Host &host, int count, const FrameHook &hook) {
  winampVisModule *module = host.module;
  const int periodMs = FramePeriodMs(host);
  // Only the main thread's frames are the host's to render.
  const bool decoder = host.options.decoderThread, own = host.options.pluginThread;
  if (decoder && host.running)
    StartTrack(host);
  int done = 0;
  for (; done < count && host.running; ++done) {
    const int frame = ++host.frame;
    FrameSteps(host, frame);
    if (host.pluginThread)
      host.pluginThread->playing = host.playingAnswer == 1;
    PumpMessages(host, periodMs);
    if (host.pluginThread && host.pluginThread->closed) {
      host.pluginClosed = true;
      host.running = false;
    }
    if (!host.running)
      break;
    if (!decoder && !own && host.playingAnswer == 1) {
      FillWaveform(host.options.signal, frame, periodMs, module->waveformData);
      module->Render(module);
      ++host.hostRenders;
    }
    if (hook)
      hook(host, frame);
  }
  return done;
}

namespace {

// Quit on this thread or on a stop thread; notes how long it took and
// whether the plug-in's window outlived it.
void CallQuit(Host &host) {
  winampVisModule *module = host.module;
  HWND window = host.pluginWindow;
  struct Outcome {
    int ms = -1;
    bool window = false;
  };
  auto outcome = std::make_shared<Outcome>(); // a stuck stop thread may write it late
  auto quit = [module, window, outcome] {
    const auto start = Clock::now();
    module->Quit(module);
    outcome->ms = MillisecondsSince(start);
    outcome->window = window && IsWindow(window);
  };
  if (!host.options.quitThread) {
    quit();
  } else if (HANDLE thread = StartThread(quit)) {
    if (WaitForHostThread(host, thread, "the stop thread calling Quit") == Ending::Never)
      return;
  } else {
    host.stalls.push_back("cannot start a stop thread");
    return;
  }
  host.quitMs = outcome->ms;
  host.windowAfterQuit = outcome->window;
}

} // namespace

void StopModule(Host &host) {
  EndTrack(host);
  if (host.pluginThread) {
    host.running = host.quitDue = false;
    EndHostThread(host, host.pluginThread, "the plug-in thread"); // it calls Quit itself
    return;
  }
  const bool quit = host.quitDue && (host.running || host.options.quitAfterClose);
  host.running = host.quitDue = false;
  if (quit)
    CallQuit(host);
  // The plug-in's window posts WM_QUIT as it goes; take it off the queue.
  if (host.options.stopWait == StopWait::Dispatch)
    PumpMessages(host, 20);
}

void DestroyHost(Host &host) {
  StopModule(host);
  CloseHostWindow(host);
  PumpMessages(host, 20);
}

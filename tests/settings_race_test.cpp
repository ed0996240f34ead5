// Two players that share one Plugins folder and stop at the same moment. Each
// of two worker processes, this program started again in a helper mode,
// loads one copy of a build's DLL and runs one module (the first the
// Analyzer, the second the VU-Meter), round after round in step with the
// test through named events of the wineserver they share: the player's
// window moves, the module starts, Configure docks it above or below and
// switches "always on top", and at one signal both stop together. The test
// then reads the settings file's bytes: both sections must hold exactly the
// round's values, and another plug-in's section between them stays byte for
// byte as placed.
//
// The two players reach the folder by different forms of its path, as
// players started from different shortcuts do: the first by its long name
// in small letters, the second by its short (8.3) name in capitals.
#include "builds.h"
#include "checks.h"
#include "dialog_driver.h"
#include "resource.h"
#include "skin.h"
#include "state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Unguarded, the two players here broke the file in 71 to 79 rounds of 80
// (a user's, stopping by hand, in 7 to 11). The rounds are many so that a
// lock that holds only most of the time shows as well.
constexpr int Rounds = 80;
// How long either side waits for a step of the other, far beyond what one
// takes; a wait that runs out fails the run.
constexpr int StepMs = 10000;

constexpr wchar_t WorkerVariable[] = L"VIS_SETTINGS_WORKER";

// A worker's line, UTF-8, from the environment; "" in the test's own process.
std::string WorkerLine() {
  wchar_t line[2 * MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(WorkerVariable, line, std::size(line));
  return length && length < std::size(line) ? Utf8FromWide(line) : "";
}
constexpr char WorkerFilter[] = "--gtest_filter=SettingsWorker.Rounds";

// ---- The plan both sides follow ---------------------------------------------

struct Plan {
  RECT host;    // the player's main window
  uint8_t mode; // what Configure leaves
  POINT place;  // where the docked window then sits, and what Quit stores
};

// Every round moves the player's window and changes both options, so that a
// value that kept the last round's text shows.
Plan PlanOf(int module, int round) {
  const int left = 40 + 3 * round + 500 * module, top = 200 + 2 * round;
  Plan plan;
  plan.host = {left, top, left + SkinWidth, top + 116};
  plan.mode = ModeAttached | (round % 2 ? ModeAtTop : 0) | (round / 2 % 2 ? ModeAlwaysOnTop : 0);
  const int height = module ? VUMeterHeight : AnalyzerHeight;
  plan.place = {left, plan.mode & ModeAtTop ? top - height : plan.host.bottom};
  return plan;
}

// Another plug-in's section, with a byte above 127, between the two.
const std::string Other = "[Other plug-in]\r\nName=caf\xe9\r\nFolder=C:\\Music\r\n";

// What the test places before a round: the next round's modes (so that this
// round's differ) and places that no round stores.
std::string Placed(int round) {
  return SettingsSection(ModuleNames[0], PlanOf(0, round + 1).mode, -1, -2) + Other +
         SettingsSection(ModuleNames[1], PlanOf(1, round + 1).mode, -3, -4);
}

std::string Expected(int round) {
  const Plan a = PlanOf(0, round), v = PlanOf(1, round);
  return SettingsSection(ModuleNames[0], a.mode, a.place.x, a.place.y) + Other +
         SettingsSection(ModuleNames[1], v.mode, v.place.x, v.place.y);
}

// A file's bytes in a failure message: a line each, CR as \r, bytes above
// 127 in hexadecimal.
std::string Shown(const std::string &bytes) {
  std::string shown;
  for (const char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(static_cast<unsigned char>(c)));
    shown += c == '\r' ? "\\r" : c == '\n' || (c >= ' ' && c < 127) ? std::string(1, c) : hex;
  }
  return shown;
}

// The events of one run, named after the test's process and the build.
struct Events {
  HANDLE go[2] = {}, ready[2] = {}, done[2] = {};
  HANDLE stop = nullptr; // manual reset: both stop at once
  HANDLE end = nullptr;  // manual reset: the run is over

  // Creates them (the test) or opens them (a worker).
  bool Make(const std::string &prefix, bool create) {
    auto make = [&](HANDLE &event, const std::string &name, bool manual) {
      const std::string full = prefix + "." + name;
      event = create ? CreateEventA(nullptr, manual, FALSE, full.c_str())
                     : OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, full.c_str());
      return event != nullptr;
    };
    bool ok = make(stop, "stop", true) && make(end, "end", true);
    for (int w = 0; w < 2; ++w) {
      const std::string n = std::to_string(w);
      ok = ok && make(go[w], "go" + n, false) && make(ready[w], "ready" + n, false) &&
           make(done[w], "done" + n, false);
    }
    return ok;
  }
  ~Events() {
    for (HANDLE h : {go[0], go[1], ready[0], ready[1], done[0], done[1], stop, end})
      if (h)
        CloseHandle(h);
  }
};

// ---- A worker: one player ----------------------------------------------------

struct WorkerArgs {
  int module = -1;
  std::string prefix;
  DWORD parent = 0;
  std::string dll; // UTF-8, the rest of the line
};

bool ParseWorkerArgs(const char *text, WorkerArgs &args) {
  char prefix[128];
  unsigned long parent = 0;
  int used = 0;
  if (std::sscanf(text, "%d %127s %lu %n", &args.module, prefix, &parent, &used) != 3 || !used ||
      args.module < 0 || args.module > 1)
    return false;
  args.prefix = prefix;
  args.parent = DWORD(parent);
  args.dll = text + used;
  return !args.dll.empty();
}

// Sets the options of `plan` in the open Configure dialog, as the user
// clicks them, and confirms.
void ClickPlan(HWND dialog, const Plan &plan) {
  auto set = [&](int id, bool on) {
    if ((IsDlgButtonChecked(dialog, id) == BST_CHECKED) != on)
      Click(dialog, id);
  };
  set(IDC_ATTACH, true);
  Click(dialog, plan.mode & ModeAtTop ? IDC_AT_TOP : IDC_AT_BOTTOM);
  set(IDC_ALWAYS_ON_TOP, plan.mode & ModeAlwaysOnTop);
  Click(dialog, IDC_OK);
}

class SettingsWorker : public ::testing::Test {
protected:
  Host host;
  Plugin plugin;
  Events events;
  HANDLE parent = nullptr;
  WorkerArgs args;

  void TestBody() override {
    const std::string line = WorkerLine();
    ASSERT_TRUE(ParseWorkerArgs(line.c_str(), args)) << line;
    ASSERT_TRUE(events.Make(args.prefix, false));
    parent = OpenProcess(SYNCHRONIZE, FALSE, args.parent);
    ASSERT_NE(parent, nullptr);
    std::string error;
    ASSERT_TRUE(LoadPlugin(args.dll.c_str(), plugin, &error)) << error;
    ASSERT_TRUE(CreateHost(host, HostOptions{}));
    for (int round = 0; Await(events.go[args.module], round, "signal to start"); ++round)
      RETURN_IF_FATAL(Round(round));
  }

  void TearDown() override {
    DestroyHost(host);
    UnloadPlugin(plugin);
    if (parent)
      CloseHandle(parent);
  }

  // Waits for `event`; false when the run ended, the test went away or the
  // wait ran out (which fails).
  bool Await(HANDLE event, int round, const char *what) {
    HANDLE handles[] = {event, events.end, parent};
    const DWORD woke = WaitForMultipleObjects(3, handles, FALSE, StepMs);
    if (woke == WAIT_OBJECT_0)
      return true;
    EXPECT_NE(woke, DWORD(WAIT_TIMEOUT)) << "round " << round << ": no " << what;
    return false;
  }

  // One round: start, configure, and stop at the test's signal.
  void Round(int round) {
    const Plan plan = PlanOf(args.module, round);
    const TestTrace trace("round " + std::to_string(round));
    MoveHostWindow(host, plan.host);
    ASSERT_TRUE(StartModule(host, plugin, args.module)) << "Init returned " << host.initResult;
    bool clicked = false;
    const bool inTime = CallConfig(
        host, plugin, host.module,
        [&] {
          const std::vector<HWND> dialogs = FindThreadDialogs();
          if (!clicked && !dialogs.empty()) {
            clicked = true;
            ClickPlan(dialogs.front(), plan);
          }
        },
        WaitMs);
    ASSERT_TRUE(inTime && clicked) << "the Configure dialog did not open and close in time";
    // The options are in effect: the window sits where Quit will store it.
    HWND window = FindPluginWindow(host);
    const int height = args.module ? VUMeterHeight : AnalyzerHeight;
    ExpectRect(WindowRect(window),
               {plan.place.x, plan.place.y, plan.place.x + SkinWidth, plan.place.y + height});
    // (Cleared, the option leaves the owned window topmost under Wine.)
    if (plan.mode & ModeAlwaysOnTop) {
      EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    }
    SetEvent(events.ready[args.module]);
    if (!Await(events.stop, round, "signal to stop"))
      return;
    StopModule(host);
    SetEvent(events.done[args.module]);
  }
};

// Registered only in a worker process, which runs it alone; the test's own
// cases never see it.
[[maybe_unused]] const bool WorkerRegistered =
    !WorkerLine().empty() &&
    testing::RegisterTest("SettingsWorker", "Rounds", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> SettingsWorker * { return new SettingsWorker; });

// ---- The test: two players, one folder --------------------------------------

// The path in small letters, or its short (8.3) form in capitals; "" when
// there is none.
std::string FormOf(const std::string &path, bool shortForm) {
  wchar_t form[MAX_PATH] = {};
  if (!shortForm)
    lstrcpynW(form, WideFromUtf8(path).c_str(), MAX_PATH);
  else if (!GetShortPathNameW(WideFromUtf8(path).c_str(), form, MAX_PATH))
    return "";
  shortForm ? CharUpperW(form) : CharLowerW(form);
  return Utf8FromWide(form);
}

struct Worker {
  PROCESS_INFORMATION process = {};
  std::wstring log;
};

class SharedFolder : public ::testing::TestWithParam<Build> {
protected:
  Events events;
  Worker workers[2];

  // Starts this program as the worker of `module`, its output into a log.
  bool Start(int module, const std::string &prefix, const std::string &dll) {
    Worker &w = workers[module];
    w.log = WideFromUtf8(TestDir()) + L"\\worker" + std::to_wstring(module) + L".log";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE log = CreateFileW(w.log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             0, nullptr);
    if (log == INVALID_HANDLE_VALUE)
      return false;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = log;
    std::wstring line = L"\"" + WideFromUtf8(ProgramPath()) + L"\" " + WideFromUtf8(WorkerFilter);
    const std::string value = std::to_string(module) + " " + prefix + " " +
                              std::to_string(GetCurrentProcessId()) + " " + dll;
    SetEnvironmentVariableW(WorkerVariable, WideFromUtf8(value).c_str());
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &w.process);
    SetEnvironmentVariableW(WorkerVariable, nullptr);
    CloseHandle(log);
    return started;
  }

  // Waits for a worker's event; false, with the reason, when the worker
  // ended or the wait ran out.
  bool Await(HANDLE event, int module, int round, const char *what) {
    HANDLE handles[] = {event, workers[module].process.hProcess};
    const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, StepMs);
    if (woke == WAIT_OBJECT_0)
      return true;
    ADD_FAILURE() << "round " << round << ": the " << ModuleNames[module] << " worker "
                  << (woke == WAIT_OBJECT_0 + 1 ? "ended" : "sent nothing") << " before " << what;
    return false;
  }

  // Ends the workers, also after a failure: told first, then killed.
  void TearDown() override {
    if (events.end)
      SetEvent(events.end);
    for (int module = 0; module < 2; ++module) {
      Worker &w = workers[module];
      if (!w.process.hProcess)
        continue;
      if (WaitForSingleObject(w.process.hProcess, StepMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the " << ModuleNames[module] << " worker did not end";
        TerminateProcess(w.process.hProcess, 1);
        WaitForSingleObject(w.process.hProcess, StepMs);
      }
      DWORD code = 1;
      GetExitCodeProcess(w.process.hProcess, &code);
      EXPECT_EQ(code, 0u) << "the " << ModuleNames[module] << " worker failed; its output:\n"
                          << ReadFileBytes(w.log);
      CloseHandle(w.process.hProcess);
      CloseHandle(w.process.hThread);
    }
  }
};

INSTANTIATE_TEST_SUITE_P(ABC, SharedFolder, ::testing::ValuesIn(Builds), BuildLetter);

TEST_P(SharedFolder, PlayersStoppingTogetherKeepTheFileWhole) {
  const Build &b = GetParam();
  const std::string root = TestDir() + "\\race_" + b.letter;
  const std::string dir = root + "\\Shared Plugins", ini = dir + "\\plugin.ini";
  const std::string dll = dir + "\\vis_qz.dll";
  CreateDirectoryW(WideFromUtf8(root).c_str(), nullptr);
  RETURN_IF_FATAL(StageDllIn(dir, b.letter));
  const std::string first = FormOf(dll, false), second = FormOf(dll, true);
  ASSERT_FALSE(second.empty()) << "no short form of " << dll;
  ASSERT_NE(second.find('~'), std::string::npos) << "the short form is the long one: " << second;

  const std::string prefix = "Local\\vis_qz_race_" + std::to_string(GetCurrentProcessId()) + "_" +
                             std::string(1, b.letter);
  ASSERT_TRUE(events.Make(prefix, true));
  ASSERT_TRUE(Start(0, prefix, first));
  ASSERT_TRUE(Start(1, prefix, second));

  std::string failed;
  int shown = 0;
  for (int round = 0; round < Rounds; ++round) {
    ASSERT_TRUE(WriteFileBytes(WideFromUtf8(ini), Placed(round)));
    // One Configure dialog at a time: the plug-in finds an open one in any process.
    for (int module = 0; module < 2; ++module) {
      SetEvent(events.go[module]);
      ASSERT_TRUE(Await(events.ready[module], module, round, "it was configured"));
    }
    SetEvent(events.stop);
    for (int module = 0; module < 2; ++module)
      ASSERT_TRUE(Await(events.done[module], module, round, "it stopped"));
    ResetEvent(events.stop);

    const std::string file = ReadFileBytes(WideFromUtf8(ini));
    if (file == Expected(round))
      continue;
    failed += " " + std::to_string(round);
    if (shown++ < 3)
      ADD_FAILURE() << "round " << round << " left the file as\n"
                    << Shown(file) << "instead of\n"
                    << Shown(Expected(round));
  }
  EXPECT_EQ(failed, "") << "rounds that broke the file, of " << Rounds;
}

} // namespace

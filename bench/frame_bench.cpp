// What the plug-in costs under the platform, each figure beside the floor it
// cannot go below, measured in the same run:
//   - frames of both modules at normal and double size, beside their floor:
//     what every frame did before frames were presented in part (BeginFrame,
//     the skin copy, the whole present), and the floor's parts: ReleaseDC,
//     the copy to the window and the rest;
//   - the same frames followed by a message pump, beside the pump alone;
//   - the compute of one Analyzer frame, beside a direct DFT of the same bins;
//   - Init and Quit, warm and as the first in a process;
//   - the platform calls (gdi32, user32) that one frame makes;
//   - what the user pays: the share of a core that the process (and, where
//     they can be read, the X server and the wineserver) spends while the
//     built DLL's frames come at the player's pace, each followed by the
//     host's message pump, beside a do-nothing plug-in in the same host loop.
// Times are medians and ranges over rounds; each round runs every batch of a
// scene once, so a figure and its floor see the same state of the machine.
// The line before the last gives the plug-in's own share of a core, paced;
// the last line gives each frame's median over its floor's median, and the
// frame's own median in microseconds.
//   scripts/bench.sh
#include "entry_internal.h"
#include "fft_internal.h"
#include "frame_internal.h"
#include "refhost.h"
#include "state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int Rounds = 31;
constexpr int FramesPerBatch = 200;
constexpr int InitRounds = 15;
constexpr int FirstInitProcesses = 5;
constexpr int WaveformFrames = 64; // music frames fed in turn
constexpr RECT NormalHost = {100, 100, 375, 216};
constexpr RECT DoubleHost = {100, 100, 650, 216}; // wider than 400: double size

double Seconds() {
  static const double period = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1.0 / double(frequency.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) * period;
}

struct Stats {
  double median = 0, min = 0, max = 0;
};

Stats Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

std::string Format(const Stats &s, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%8.*f [%7.*f ..%7.*f]", decimals, s.median, decimals, s.min,
                decimals, s.max);
  return text;
}

// Microseconds per call of `body`, averaged over one batch.
double TimeBatch(int calls, const std::function<void(int)> &body) {
  const double start = Seconds();
  for (int i = 0; i < calls; ++i)
    body(i);
  return (Seconds() - start) / calls * 1e6;
}

// Microseconds per call of `a` and of `b`, taken in turns of a few calls each,
// so that a figure and its floor see the same load on the machine.
std::pair<double, double> TimeInTurns(int calls, const std::function<void(int)> &a,
                                      const std::function<void(int)> &b) {
  constexpr int Turn = 10;
  double spentA = 0, spentB = 0;
  for (int i = 0; i < calls; i += Turn) {
    const double start = Seconds();
    for (int j = i; j < i + Turn; ++j)
      a(j);
    const double middle = Seconds();
    for (int j = i; j < i + Turn; ++j)
      b(j);
    spentA += middle - start;
    spentB += Seconds() - middle;
  }
  return {spentA / calls * 1e6, spentB / calls * 1e6};
}

// ---- The stand-in player and the module ------------------------------------

Host Player;
unsigned char Music[WaveformFrames][2][576];
// Where the floor's two copies go (see MeasureFrames).
std::array<uint32_t, SkinWidth * AnalyzerHeight> FloorRestored, FloorShown;

// A file in this program's folder, in UTF-8 as every path of the host.
std::string BesideThisProgram(const char *name) {
  const std::string program = ProgramPath();
  return program.substr(0, program.rfind('\\') + 1) + name;
}

// The settings file that Quit writes next to this program: removed before and
// after a run, so every run starts docked, as a first start does.
void RemoveSettings() { DeleteFileW(WideFromUtf8(BesideThisProgram("plugin.ini")).c_str()); }

// Lets the platform map and settle the windows before anything is timed.
void Settle() { PumpMessages(Player, 100); }

// The plug-in's code linked into this program, as the host takes a library.
const Plugin Linked = {GetModuleHandleA(nullptr), &PluginHeader, ""};

// Starts module `index` of `plugin` with the player's window at `hostRect`,
// both settled; when Init fails, the module is stopped again.
bool StartModuleAt(const Plugin &plugin, int index, const RECT &hostRect) {
  MoveHostWindow(Player, hostRect);
  Settle();
  if (!StartModule(Player, plugin, index)) {
    StopModule(Player);
    return false;
  }
  Settle();
  return true;
}

void Feed(winampVisModule *module, int frame) {
  std::memcpy(module->waveformData, Music[frame % WaveformFrames], sizeof Music[0]);
}

// ---- Platform calls ----------------------------------------------------------

// Routes every import of the program from gdi32 and user32 through a stub
// that counts the call and jumps on; the plug-in's code is linked into this
// program, so its calls pass through these imports too.
class CallCounter {
public:
  void Install() {
    BYTE *base = reinterpret_cast<BYTE *>(GetModuleHandleA(nullptr));
    const auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::pair<const char *, void **>> found;
    for (auto *d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         d->Name; ++d) {
      const char *dll = reinterpret_cast<const char *>(base + d->Name);
      if (_stricmp(dll, "gdi32.dll") != 0 && _stricmp(dll, "user32.dll") != 0)
        continue;
      auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
      auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
      for (; names->u1.AddressOfData; ++names, ++slots)
        if (!IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
          found.push_back(
              {reinterpret_cast<const char *>(
                   reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData)->Name),
               reinterpret_cast<void **>(&slots->u1.Function)});
    }
    const size_t n = found.size();
    names_.resize(n);
    slots_.resize(n);
    originals_.assign(n, nullptr);
    counts_.assign(n, 0);
    stubs_ = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, n * StubSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    for (size_t i = 0; i < n; ++i) {
      names_[i] = found[i].first;
      slots_[i] = found[i].second;
      originals_[i] = *slots_[i];
      uint8_t *stub = stubs_ + i * StubSize;
      const uint32_t count = reinterpret_cast<uint32_t>(&counts_[i]);
      const uint32_t original = reinterpret_cast<uint32_t>(&originals_[i]);
      stub[0] = 0xFF, stub[1] = 0x05; // inc dword [count]
      std::memcpy(stub + 2, &count, 4);
      stub[6] = 0xFF, stub[7] = 0x25; // jmp dword [original]
      std::memcpy(stub + 8, &original, 4);
      Write(slots_[i], stub);
    }
  }

  void Remove() {
    for (size_t i = 0; i < slots_.size(); ++i)
      Write(slots_[i], originals_[i]);
    VirtualFree(stubs_, 0, MEM_RELEASE);
    stubs_ = nullptr;
  }

  void Reset() { std::fill(counts_.begin(), counts_.end(), 0); }

  // "Name count, ..." per call of whatever ran since Reset, and the total.
  std::string PerCall(int calls, double *total) const {
    std::string out;
    *total = 0;
    for (size_t i = 0; i < names_.size(); ++i) {
      if (!counts_[i])
        continue;
      char item[96];
      std::snprintf(item, sizeof item, "%s%s %g", out.empty() ? "" : ", ", names_[i],
                    double(counts_[i]) / calls);
      out += item;
      *total += double(counts_[i]) / calls;
    }
    return out;
  }

private:
  static constexpr size_t StubSize = 12;
  static void Write(void **slot, void *value) {
    DWORD old;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
  }
  std::vector<const char *> names_;
  std::vector<void **> slots_;
  std::vector<void *> originals_;
  std::vector<uint32_t> counts_;
  uint8_t *stubs_ = nullptr;
};

// ---- Frames ------------------------------------------------------------------

struct FrameCase {
  const char *name;  // e.g. "Analyzer playing"
  const char *ratio; // key on the ratio line, or null
  int module;        // getter index
  bool doubleSize;
  bool playing;
};

constexpr FrameCase FrameCases[] = {
    {"Analyzer playing, normal", "analyzer-normal", 0, false, true},
    {"Analyzer playing, double", "analyzer-double", 0, true, true},
    {"Analyzer at rest, normal", nullptr, 0, false, false},
    {"Analyzer at rest, double", nullptr, 0, true, false},
    {"VU-Meter, normal", "vu-normal", 1, false, true},
    {"VU-Meter, double", "vu-double", 1, true, true},
};

struct FrameResult {
  Stats frame, floor, pumped, pump;
  Stats releaseDC, copy; // the floor's parts, timed on their own
  std::string calls;
  double callTotal = 0;
};

FrameResult MeasureFrames(const FrameCase &c, CallCounter &counter) {
  FrameResult result;
  if (!StartModuleAt(Linked, c.module, c.doubleSize ? DoubleHost : NormalHost))
    return result;
  winampVisModule *module = Player.module;
  const uint8_t playing = c.playing ? 1 : 0;
  auto frame = [&](int i) {
    Feed(module, i);
    ModuleLife.HostPlaying = playing; // the window's timer may have set it while pumping
    module->Render(module);
  };
  // What no frame could skip before frames were presented in part: the skin
  // copy of the rows that the renderer draws on, and the whole frame to the
  // window with the copy of every pixel that said what the window shows.
  // Frames keep their picture now, so both copies go to buffers of their own,
  // of the same sizes: the floor stays what it was.
  const int32_t drawnTop = c.module == 1 ? VUMeterLevelTop : std::min(BarAreaTop, LevelBarTop);
  const int32_t drawnBottom =
      c.module == 1 ? VUMeterLevelBottom : std::max(BarAreaBottom, LevelBarBottom);
  auto floor = [&](int i) {
    Feed(module, i);
    const FrameLock lock(FrameLock::Wait);
    BeginFrame(lock);
    const uint32_t *const pixels = FrameCycle.FramePixels;
    std::copy(pixels + drawnTop * SkinWidth, pixels + drawnBottom * SkinWidth,
              FloorRestored.begin());
    PresentWholeFrame(lock);
    std::copy(pixels, pixels + FrameCycle.FrameRows * SkinWidth, FloorShown.begin());
  };
  // The floor's two dearest parts, each timed alone between GetDC and
  // ReleaseDC: ReleaseDC, and the whole copy to the window.
  const auto floorParts = [] {
    double release = 0, copy = 0;
    for (int i = 0; i < FramesPerBatch; ++i) {
      HDC dc = GetDC(ModuleLife.VisWindow);
      const double start = Seconds();
      CopyFrameTo(dc);
      const double copied = Seconds();
      ReleaseDC(ModuleLife.VisWindow, dc);
      release += Seconds() - copied;
      copy += copied - start;
    }
    return std::pair(release / FramesPerBatch * 1e6, copy / FramesPerBatch * 1e6);
  };
  // Markers and levels come to their steady state (at rest: the bars fall).
  TimeBatch(FramesPerBatch, frame);

  std::vector<double> frames, floors, pumped, pumps, releases, copies;
  for (int round = 0; round < Rounds; ++round) {
    const auto [floorTime, frameTime] = TimeInTurns(FramesPerBatch, floor, frame);
    floors.push_back(floorTime);
    frames.push_back(frameTime);
    const auto [releaseTime, copyTime] = floorParts();
    releases.push_back(releaseTime);
    copies.push_back(copyTime);
    const auto [pumpTime, pumpedTime] = TimeInTurns(
        FramesPerBatch, [](int) { DrainMessages(&Player); },
        [&](int i) {
          frame(i);
          DrainMessages(&Player);
        });
    pumps.push_back(pumpTime);
    pumped.push_back(pumpedTime);
  }
  result.frame = Summarise(frames);
  result.floor = Summarise(floors);
  result.pumped = Summarise(pumped);
  result.pump = Summarise(pumps);
  result.releaseDC = Summarise(releases);
  result.copy = Summarise(copies);

  counter.Install();
  counter.Reset();
  for (int i = 0; i < FramesPerBatch; ++i)
    frame(i);
  result.calls = counter.PerCall(FramesPerBatch, &result.callTotal);
  counter.Remove();

  StopModule(Player);
  Settle();
  return result;
}

void PrintFrames(const std::vector<FrameResult> &results) {
  std::printf("\n%-28s %-27s %-27s %s\n", "Frame", "frame", "floor (Begin+Present)", "ratio");
  for (size_t i = 0; i < results.size(); ++i)
    std::printf("%-28s %s %s %6.2f\n", FrameCases[i].name, Format(results[i].frame).c_str(),
                Format(results[i].floor).c_str(),
                results[i].frame.median / results[i].floor.median);
  std::printf("\n%-28s %-27s %-27s %s\n", "The floor's parts", "ReleaseDC", "copy to the window",
              "the rest (floor - both)");
  for (size_t i = 0; i < results.size(); ++i)
    std::printf("%-28s %s %s %6.1f\n", FrameCases[i].name, Format(results[i].releaseDC).c_str(),
                Format(results[i].copy).c_str(),
                results[i].floor.median - results[i].releaseDC.median - results[i].copy.median);
  std::printf("\n%-28s %-27s %-27s %s\n", "Frame, then a message pump", "frame + pump",
              "pump alone", "difference");
  for (size_t i = 0; i < results.size(); ++i)
    std::printf("%-28s %s %s %6.1f\n", FrameCases[i].name, Format(results[i].pumped).c_str(),
                Format(results[i].pump).c_str(), results[i].pumped.median - results[i].pump.median);
  std::printf("\nPlatform calls per frame (gdi32 and user32)\n");
  for (size_t i = 0; i < results.size(); ++i)
    std::printf("  %-26s %5g: %s\n", FrameCases[i].name, results[i].callTotal,
                results[i].calls.c_str());
}

// ---- Compute -----------------------------------------------------------------

double Sample(const unsigned char wave[2][576], int channel, int n) {
  return 128 - (wave[channel][n] ^ 128);
}

// One Analyzer frame's arithmetic: the windowed mono sum, the transform and
// the magnitudes of indices 0..85.
void Transform(const unsigned char wave[2][576]) {
  for (int n = 0; n <= 512; ++n)
    TransformBuffers.FftRe[n] =
        std::min(n, 512 - n) / 512.0 * (Sample(wave, 0, n) + Sample(wave, 1, n));
  TransformBuffers.FftIm.fill(0.0);
  Fft();
  for (int p = 0; p < 86; ++p)
    TransformBuffers.FftRe[p] = std::sqrt(TransformBuffers.FftRe[p] * TransformBuffers.FftRe[p] +
                                          TransformBuffers.FftIm[p] * TransformBuffers.FftIm[p]);
}

// The same magnitudes of bins 0..84 (indices 1..85), summed term by term.
std::array<double, 86> DirectDft(const unsigned char wave[2][576]) {
  static std::array<double, 512> cosine, sine;
  static const bool ready = [] {
    for (int m = 0; m < 512; ++m) {
      cosine[m] = std::cos(2 * 3.14159265358979323846 * m / 512);
      sine[m] = std::sin(2 * 3.14159265358979323846 * m / 512);
    }
    return true;
  }();
  (void)ready;
  std::array<double, 512> x;
  for (int m = 0; m < 512; ++m) {
    const int n = m + 1;
    x[m] = std::min(n, 512 - n) / 512.0 * (Sample(wave, 0, n) + Sample(wave, 1, n));
  }
  std::array<double, 86> magnitude{};
  for (int k = 0; k < 85; ++k) {
    double re = 0, im = 0;
    for (int m = 0; m < 512; ++m) {
      re += x[m] * cosine[(m * k) & 511];
      im -= x[m] * sine[(m * k) & 511];
    }
    magnitude[k + 1] = std::sqrt(re * re + im * im);
  }
  return magnitude;
}

void MeasureCompute() {
  InitTransform();
  std::vector<double> fft, dft;
  for (int round = 0; round < Rounds; ++round) {
    fft.push_back(TimeBatch(FramesPerBatch, [](int i) { Transform(Music[i % WaveformFrames]); }));
    dft.push_back(TimeBatch(FramesPerBatch / 10, [](int i) {
      volatile double sink = DirectDft(Music[i % WaveformFrames])[1];
      (void)sink;
    }));
  }
  double worst = 0;
  for (int f = 0; f < WaveformFrames; ++f) {
    Transform(Music[f]);
    const auto direct = DirectDft(Music[f]);
    for (int p = 1; p < 86; ++p)
      worst = std::max(worst, std::fabs(TransformBuffers.FftRe[p] - direct[p]));
  }
  std::printf("\nCompute of one Analyzer frame (microseconds)\n");
  std::printf("  %-40s %s\n", "input, 512-point transform, 86 magnitudes",
              Format(Summarise(fft)).c_str());
  std::printf("  %-40s %s\n", "direct DFT of the same 85 bins", Format(Summarise(dft)).c_str());
  std::printf("  largest difference between the two magnitudes: %.2g\n", worst);
}

// ---- Init and Quit -----------------------------------------------------------

struct InitQuit {
  double init, quit; // milliseconds
};

InitQuit TimeInitQuit(int index) {
  winampVisModule *module = GetModule(index);
  module->hwndParent = Player.mainWindow;
  module->hDllInstance = GetModuleHandleA(nullptr);
  module->userData = 0;
  double start = Seconds();
  module->Init(module);
  const double init = (Seconds() - start) * 1e3;
  Settle();
  start = Seconds();
  module->Quit(module);
  const double quit = (Seconds() - start) * 1e3;
  Settle();
  return {init, quit};
}

// Runs this program again as a fresh process that times its first Init and
// Quit; false when it did not answer within its time.
bool FirstInitInNewProcess(InitQuit &figures) {
  std::wstring command = L"\"" + WideFromUtf8(ProgramPath()) + L"\" --first-init";
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read, write;
  if (!CreatePipe(&read, &write, &inherit, 0))
    return false;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  CloseHandle(write);
  bool answered = false;
  if (started) {
    answered = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!answered)
      TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  char text[128] = {};
  DWORD got = 0;
  if (answered)
    ReadFile(read, text, sizeof text - 1, &got, nullptr);
  CloseHandle(read);
  return answered && std::sscanf(text, "%lf %lf", &figures.init, &figures.quit) == 2;
}

void MeasureInitQuit() {
  std::printf("\nInit and Quit of the Analyzer, the player's window shown first (milliseconds)\n");
  std::vector<double> inits, quits;
  for (int round = 0; round < InitRounds; ++round) {
    const InitQuit figures = TimeInitQuit(0);
    inits.push_back(figures.init);
    quits.push_back(figures.quit);
  }
  std::printf("  %-40s %s\n", "Init, warm", Format(Summarise(inits)).c_str());
  std::printf("  %-40s %s\n", "Quit, warm", Format(Summarise(quits)).c_str());

  inits.clear();
  quits.clear();
  for (int run = 0; run < FirstInitProcesses; ++run) {
    InitQuit figures;
    if (FirstInitInNewProcess(figures)) {
      inits.push_back(figures.init);
      quits.push_back(figures.quit);
    }
  }
  if (inits.empty()) {
    std::printf("  first in a process: no figures (the new processes did not answer)\n");
    return;
  }
  std::printf("  %-40s %s\n",
              ("Init, first in a process (" + std::to_string(inits.size()) + ")").c_str(),
              Format(Summarise(inits)).c_str());
  std::printf("  %-40s %s\n", "Quit, first in a process", Format(Summarise(quits)).c_str());
}

// ---- What the user pays --------------------------------------------------------

// Frames come at the module's delayMs, as the player calls them, each followed
// by the host's message pump, which carries the picture to the X server. The
// plug-in is the built DLL, loaded as the player loads it; a do-nothing
// plug-in in the same host loop gives the baseline. Scenes take turns in each
// round, so that a scene and the baseline see the same state of the machine.
constexpr int PacedRounds = 5;
constexpr int PacedFrames = 120;    // 3 s a scene and round at 25 ms
constexpr int PacedWarmFrames = 25; // markers, levels and caches settle first

int32_t __cdecl NothingInit(winampVisModule *) { return 0; }
int32_t __cdecl NothingRender(winampVisModule *) { return 0; }
void __cdecl NothingQuit(winampVisModule *) {}
winampVisModule NothingModule = {
    "Nothing", nullptr, nullptr,     44100,         2,           0, 25, 0, 2, {},
    {},        nullptr, NothingInit, NothingRender, NothingQuit, 0};
winampVisModule *__cdecl NothingGetModule(int32_t index) {
  return index == 0 ? &NothingModule : nullptr;
}
winampVisHeader NothingHeader = {0x101, "Nothing", NothingGetModule};

struct PacedCase {
  const char *name;
  const char *key; // key on the cpu line, or null
  bool nothing;    // the do-nothing plug-in
  int module;      // getter index
  bool doubleSize;
  bool playing; // else the player is stopped and the plug-in's timer draws the frames
};

// Each scene's baseline is the do-nothing plug-in with the player in the same
// state: a playing player also makes a waveform and calls Render every frame.
constexpr PacedCase PacedCases[] = {
    {"do-nothing plug-in, playing", nullptr, true, 0, false, true},
    {"do-nothing plug-in, stopped", nullptr, true, 0, false, false},
    {"Analyzer playing, normal", "analyzer-normal", false, 0, false, true},
    {"Analyzer playing, double", "analyzer-double", false, 0, true, true},
    {"Analyzer, player stopped", nullptr, false, 0, false, false},
    {"VU-Meter, normal", "vu-normal", false, 1, false, true},
    {"VU-Meter, double", "vu-double", false, 1, true, true},
};
constexpr size_t PacedCount = std::size(PacedCases);

size_t BaselineOf(const PacedCase &c) {
  size_t i = 0;
  while (!PacedCases[i].nothing || PacedCases[i].playing != c.playing)
    ++i;
  return i;
}

// CPU seconds of a process of the machine, all its threads, read from the
// scheduler's nanosecond counts in /proc (drive Z: is the machine's root
// folder): the platform's process times count whole clock ticks of 10 ms,
// too coarse for a run of seconds. Negative when they cannot be read.
// bench.sh names the X server, the wineserver and itself in the environment.
struct CpuClock {
  std::string pid; // empty when unknown

  double Seconds() const {
    if (pid.empty())
      return -1;
    const std::string tasks = "Z:\\proc\\" + pid + "\\task\\";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((tasks + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
      return -1;
    double total = 0;
    int read = 0;
    do {
      if (found.cFileName[0] == '.')
        continue;
      if (FILE *file = std::fopen((tasks + found.cFileName + "\\schedstat").c_str(), "rb")) {
        unsigned long long ns;
        if (std::fscanf(file, "%llu", &ns) == 1) {
          total += double(ns) * 1e-9;
          ++read;
        }
        std::fclose(file);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return read ? total : -1;
  }
};

CpuClock FromEnvironment(const char *name) {
  const char *pid = std::getenv(name);
  return {pid && std::atoi(pid) > 0 ? pid : ""};
}

// This process under /proc. "self" there would name the wineserver, which
// opens files for the process; so it is the child of bench.sh that runs
// this program.
CpuClock ThisProcess() {
  const char *parent = std::getenv("VIS_BENCH_SHELL");
  if (!parent)
    return {};
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
  if (search == INVALID_HANDLE_VALUE)
    return {};
  CpuClock self;
  do {
    if (found.cFileName[0] < '1' || found.cFileName[0] > '9')
      continue;
    const std::string stat = std::string("Z:\\proc\\") + found.cFileName + "\\stat";
    FILE *file = std::fopen(stat.c_str(), "rb");
    if (!file)
      continue;
    char text[512] = {};
    text[std::fread(text, 1, sizeof text - 1, file)] = 0;
    std::fclose(file);
    // "pid (name) state ppid ..."
    const char *name = std::strchr(text, '(');
    const char *rest = std::strrchr(text, ')');
    int ppid = 0;
    if (name && rest && std::strncmp(name + 1, "frame_bench", 11) == 0 &&
        std::sscanf(rest + 1, " %*c %d", &ppid) == 1 && ppid == std::atoi(parent))
      self.pid = found.cFileName;
  } while (self.pid.empty() && FindNextFileA(search, &found));
  FindClose(search);
  return self;
}

// Shares of one core, in percent, over one scene's run.
struct PacedShares {
  double process = 0, xserver = -1, wineserver = -1;
};

PacedShares RunPaced(const PacedCase &c, const Plugin &dll, const CpuClock &process,
                     const CpuClock &xserver, const CpuClock &wineserver) {
  static const Plugin nothing = {nullptr, &NothingHeader, ""};
  PacedShares shares;
  Player.options.playingAnswer = c.playing ? 1 : 0;
  if (!StartModuleAt(c.nothing ? nothing : dll, c.module, c.doubleSize ? DoubleHost : NormalHost))
    return shares;
  RunFrames(Player, PacedWarmFrames);
  const double wall = Seconds(), own = process.Seconds();
  const double x = xserver.Seconds(), server = wineserver.Seconds();
  RunFrames(Player, PacedFrames);
  const double spent = Seconds() - wall;
  shares.process = (process.Seconds() - own) / spent * 100;
  if (x >= 0)
    shares.xserver = (xserver.Seconds() - x) / spent * 100;
  if (server >= 0)
    shares.wineserver = (wineserver.Seconds() - server) / spent * 100;
  StopModule(Player);
  return shares;
}

// The plug-in's own share of a core per scene, in percent; 0 for the baselines.
std::vector<double> MeasurePaced() {
  std::vector<double> ownShares(PacedCount, 0);
  Plugin dll;
  std::string error;
  if (!LoadPlugin(BesideThisProgram("vis_qz.dll").c_str(), dll, &error)) {
    std::printf("\nPaced frames: no figures (%s)\n", error.c_str());
    return ownShares;
  }
  const CpuClock self = ThisProcess();
  if (self.Seconds() < 0) {
    std::printf("\nPaced frames: no figures (this process not found in /proc)\n");
    UnloadPlugin(dll);
    return ownShares;
  }
  const CpuClock xserver = FromEnvironment("VIS_XSERVER_PID");
  const CpuClock wineserver = FromEnvironment("VIS_WINESERVER_PID");
  std::vector<std::vector<double>> process(PacedCount), own(PacedCount), x(PacedCount),
      server(PacedCount);
  for (int round = 0; round < PacedRounds; ++round) {
    std::vector<PacedShares> shares;
    for (const PacedCase &c : PacedCases)
      shares.push_back(RunPaced(c, dll, self, xserver, wineserver));
    for (size_t i = 0; i < PacedCount; ++i) {
      process[i].push_back(shares[i].process);
      own[i].push_back(shares[i].process - shares[BaselineOf(PacedCases[i])].process);
      x[i].push_back(shares[i].xserver);
      server[i].push_back(shares[i].wineserver);
    }
  }
  UnloadPlugin(dll);

  std::printf("\nWhat the user pays: build A's DLL, frames paced at %d ms, each followed by the\n"
              "host's message pump; share of one core in percent, median [min .. max] over %d\n"
              "rounds of %d frames\n",
              NothingModule.delayMs, PacedRounds, PacedFrames);
  std::printf("%-28s %-27s %-27s %-10s %s\n", "Scene", "process", "plug-in's own", "X server",
              "wineserver");
  auto median = [](const std::vector<double> &v) {
    if (v.empty() || *std::min_element(v.begin(), v.end()) < 0)
      return std::string("    -");
    char text[16];
    std::snprintf(text, sizeof text, "%5.2f", Summarise(v).median);
    return std::string(text);
  };
  for (size_t i = 0; i < PacedCount; ++i) {
    ownShares[i] = Summarise(own[i]).median;
    std::printf("%-28s %s %s %-10s %s\n", PacedCases[i].name,
                Format(Summarise(process[i]), 2).c_str(),
                PacedCases[i].nothing ? "    (baseline)              "
                                      : Format(Summarise(own[i]), 2).c_str(),
                median(x[i]).c_str(), median(server[i]).c_str());
  }
  std::printf("  CPU time per frame of the plug-in's own (microseconds):");
  for (size_t i = 0; i < PacedCount; ++i)
    if (!PacedCases[i].nothing)
      std::printf(" %s %.0f;", PacedCases[i].key ? PacedCases[i].key : "stopped",
                  ownShares[i] / 100 * NothingModule.delayMs * 1e3);
  std::printf("\n");
  return ownShares;
}

} // namespace

int main(int argc, char **argv) {
  HostOptions options;
  options.mainRect = NormalHost;
  if (!CreateHost(Player, options)) {
    std::printf("bench: cannot create the player's window\n");
    return 1;
  }
  Settle();
  if (argc > 1 && std::strcmp(argv[1], "--first-init") == 0) {
    const InitQuit figures = TimeInitQuit(0);
    std::printf("%f %f\n", figures.init, figures.quit);
    DestroyHost(Player);
    return 0;
  }

  RemoveSettings();
  for (int f = 0; f < WaveformFrames; ++f)
    FillWaveform(Signal{}, f + 1, 25, Music[f]);

  // --paced: the paced frames and the cpu line alone.
  const bool pacedOnly = argc > 1 && std::strcmp(argv[1], "--paced") == 0;
  std::vector<FrameResult> results;
  if (!pacedOnly) {
    std::printf("vis_qz bench, build A: figures are median [min .. max] over %d rounds;\n"
                "frames in microseconds per frame, each round's mean over %d frames\n",
                Rounds, FramesPerBatch);
    CallCounter counter;
    for (const FrameCase &c : FrameCases)
      results.push_back(MeasureFrames(c, counter));
    PrintFrames(results);
    MeasureCompute();
    MeasureInitQuit();
  }
  const std::vector<double> paced = MeasurePaced();

  std::printf("\ncpu");
  for (size_t i = 0; i < PacedCount; ++i)
    if (PacedCases[i].key)
      std::printf(" %s=%.2f", PacedCases[i].key, paced[i]);
  std::printf("\n");
  if (!pacedOnly) {
    std::printf("ratio");
    for (size_t i = 0; i < results.size(); ++i)
      if (FrameCases[i].ratio)
        std::printf(" %s=%.2f (%.1f us)", FrameCases[i].ratio,
                    results[i].frame.median / results[i].floor.median, results[i].frame.median);
    std::printf("\n");
  }
  DestroyHost(Player);
  RemoveSettings();
  return 0;
}

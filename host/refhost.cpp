// The reference host: main window, module runner, waveforms, pixel read-back.
#include "refhost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8 // file names in UTF-8, as every path here
#include <stb_image_write.h>

namespace {

// Loads a visualisation plug-in, runs one of its modules under a window that plays the player's
// part, and feeds it generated or recorded waveforms. CreateHost and LoadPlugin come before
// StartModule, then RunFrames and StopModule; Host carries the state between them. Render is
// called from RunFrames, from a decoder thread or from the plug-in's own thread, as the options
// say. When the main thread waits for another, it dispatches messages unless options.stopWait asks
// it to block. Helpers read pixels back, set up the screen and send input.
constexpr double Pi = 3.14159265358979323846;
// Samples in one channel's row. FillWaveform's parameter spells out the same 576, so the two must
// change together.
constexpr int SamplesPerRow = 576;
// 256 * 2^20 = 268435456 bytes, which still fits the 32-bit long that ftell returns on Windows.
constexpr long MaxWavBytes = 256L << 20;
constexpr const char MainClassName[] = "RefHostMain";

using Clock = std::chrono::steady_clock;

// Whole milliseconds, cut towards zero: 0.9 ms left counts as 0, which callers take as expired.
// Never negative, since a negative number cast to DWORD would become a very long wait.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

int MillisecondsSince(Clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The host's own message to its main window: the user closes the player.
constexpr UINT PlayerCloseMessage = WM_APP + 64;

// ---- Waveforms --------------------------------------------------------------

uint32_t ReadU32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
// Little-endian whatever the alignment: the bytes 02 00 give 2.
uint16_t ReadU16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// Stores a signed sample in an unsigned byte: 1.6 becomes 2, -1 becomes 255, and anything below
// -127 becomes 129, the byte of -127. The clamp keeps loud mixes from wrapping round to the other
// sign.
unsigned char ToSample(double value) {
  long rounded = std::lround(std::clamp(value, -127.0, 127.0));
  return static_cast<unsigned char>(static_cast<int8_t>(rounded));
}

// A sine of `bins` cycles per 512 samples: the transform's bin of that number.
double Tone(double bins, int n, double phase) {
  // With bins = 4 one cycle takes 128 samples. A fractional number such as 5.5 does not close its
  // last cycle within 512 samples and so spreads over neighbouring bins.
  return std::sin(2 * Pi * bins * n / 512.0 + phase);
}

// Uniform in [-1, 1), the same sequence for the same seed.
double Noise(uint32_t &state) {
  // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The top 24 bits divided
  // by 2^23 lie in [0, 2), so a shifted value of 0 gives -1 and the largest stays just below 1.
  state = state * 1664525u + 1013904223u;
  return (state >> 8) / double(1 << 23) - 1.0;
}

// Frames of 25 ms: a kick every 16 frames, a bass note every 32, a melody
// note every 8 with four overtones, hi-hat noise on the off-beat that is loud
// enough to lift the whole spectrum, and a slow swell; the channels mix them
// differently.
void FillMusic(int frame, unsigned char out[2][SamplesPerRow]) {
  static const double Melody[8] = {20, 24, 30, 27, 36, 32, 45, 18};
  static const double Bass[4] = {4, 4, 5.5, 3.5};
  // Frames are numbered from 1; a frame of 0 or less is treated like the first.
  const int f = std::max(frame - 1, 0);
  const int beat = f % 16;
  // Falls from 1 on the beat to about 0.14 five frames later.
  const double kick = std::exp(-beat / 2.5);
  // Over beats 8 to 11 this gives about 60, 31, 16 and 8; elsewhere a faint hiss of 3 remains.
  const double hat = beat >= 8 && beat < 12 ? 60 * std::exp(-(beat - 8) / 1.5) : 3;
  // Frames f = 8 to 15 play 24; the tune repeats after 64 frames, the bass line below after 128.
  const double note = Melody[(f / 8) % 8];
  const double noteEnv = std::exp(-(f % 8) / 5.0);
  const double bass = Bass[(f / 32) % 4];
  // Moves between 0.2 and 1.0 once every 120 frames.
  const double swell = 0.6 + 0.4 * std::sin(2 * Pi * f / 120.0);
  for (int ch = 0; ch < 2; ++ch) {
    // The seed depends on frame and channel alone, so a frame can be made again exactly while the
    // channels still differ: f = 3 seeds from 7 on the left and 8 on the right.
    uint32_t seed = (uint32_t(f) * 2 + ch + 1) * 2654435761u;
    const double phase = ch * 0.7;
    const double kickGain = ch ? 45 : 55, melodyGain = ch ? 1.0 : 0.6;
    for (int n = 0; n < SamplesPerRow; ++n) {
      double melody = 0;
      // Amplitudes 20, 10, 6.7, 5 and 4. The highest partial is 5 * 45 = 225 bins, below the 256
      // at which 512 samples can no longer tell tones apart.
      for (int overtone = 1; overtone <= 5; ++overtone)
        melody += 20.0 / overtone * Tone(overtone * note, n, phase);
      double v = kickGain * kick * Tone(2.5, n, phase) + 28 * Tone(bass, n, 0) +
                 melodyGain * noteEnv * melody + hat * Noise(seed);
      out[ch][n] = ToSample(swell * v);
    }
  }
}

// The tone doubles every 20 frames: 1 bin at frame 1, 2 bins at frame 21, about 247 at frame 160,
// then frame 161 starts again at 1. Both channels get the same samples.
void FillSweep(int frame, unsigned char out[2][SamplesPerRow]) {
  const double bins = std::pow(2.0, (std::max(frame - 1, 0) % 160) / 20.0);
  for (int n = 0; n < SamplesPerRow; ++n)
    out[0][n] = out[1][n] = ToSample(100 * Tone(bins, n, 0));
}

// Copies the 576 samples that begin at the frame's place in the file. The place is computed from
// the frame number, not remembered, so frames may be asked for in any order.
void FillFile(const Signal &signal, int frame, int periodMs, unsigned char out[2][SamplesPerRow]) {
  const Wav &wav = signal.wav;
  const int64_t length = int64_t(wav.left.size());
  // At 44100 Hz and 25 ms the step is 1102 samples, the half sample dropped, so frame 3 starts at
  // sample 2204. 64-bit arithmetic keeps the product from overflowing; the minimum of 1 keeps the
  // file moving at very low rates.
  const int64_t step = std::max<int64_t>(1, int64_t(wav.sampleRate) * periodMs / 1000);
  const int64_t start = int64_t(std::max(frame - 1, 0)) * step;
  for (int n = 0; n < SamplesPerRow; ++n) {
    int64_t i = start + n;
    // A looping file wraps sample by sample, so one row can hold both its end and its beginning.
    // The length test avoids a division by zero.
    if (signal.loop && length > 0)
      i %= length;
    // Past the end of a file that does not loop, both channels fall silent.
    bool inside = i < length;
    out[0][n] = inside ? static_cast<unsigned char>(wav.left[i]) : 0;
    out[1][n] = inside ? static_cast<unsigned char>(wav.right[i]) : 0;
  }
}

// Always returns false, so that a failing function can report and return in one statement. A null
// `error` drops the text.
bool Fail(std::string *error, const std::string &message) {
  if (error)
    *error = message;
  return false;
}

bool ReadFile(const char *path, std::vector<uint8_t> &bytes, std::string *error) {
  FILE *file = _wfopen(WideFromUtf8(path).c_str(), L"rb");
  if (!file)
    return Fail(error, std::string("cannot open ") + path);
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  // A failed seek or ftell leaves -1 here, which the range check on the next line refuses.
  long size = ok ? std::ftell(file) : -1;
  // The limit is checked before the buffer is sized, so an oversized file costs no memory.
  ok = size >= 0 && size <= MaxWavBytes && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(size_t(size));
    // An empty file passes, as 0 bytes were wanted and 0 read; LoadWav then refuses it for its
    // missing header.
    ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  std::fclose(file);
  return ok || Fail(error, std::string("cannot read ") + path + " (or larger than 256 MB)");
}

// ---- Host threads -----------------------------------------------------------

DWORD WINAPI RunThreadBody(void *body) {
  // Takes over the callable that StartThread allocated and frees it when the body returns.
  std::unique_ptr<std::function<void()>> call(static_cast<std::function<void()> *>(body));
  (*call)();
  return 0;
}

HANDLE StartThread(std::function<void()> body) {
  // On the heap because the new thread may begin only after StartThread has returned. The caller
  // owns the returned handle, which is null on failure.
  auto *call = new std::function<void()>(std::move(body));
  HANDLE thread = CreateThread(nullptr, 0, RunThreadBody, call, 0, nullptr);
  // No thread will run the body, so nobody else would free it.
  if (!thread)
    delete call;
  return thread;
}

// InTime is within the bound and Late within a second wait of the same length. Never means the
// thread still runs: its handle stays open, and nothing it uses may be freed.
enum class Ending { InTime, Late, Never };

// Dispatches this thread's messages until `object` (null: none) is signalled
// or `ms` have passed; notes the plug-in's WM_QUIT. True when it was signalled.
bool PumpUntil(Host &host, HANDLE object, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  const DWORD count = object ? 1 : 0;
  for (;;) {
    // Asked before any dispatching, so an object that is already signalled wins even when `ms` is
    // 0.
    if (object && WaitForSingleObject(object, 0) == WAIT_OBJECT_0)
      return true;
    MSG msg;
    // Bounded by time too: a window that keeps posting must not hold the host.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // After the host destroyed its own window the quit request is its own.
      if (msg.message == WM_QUIT && host.mainWindow) {
        // Counts as the plug-in closing itself only while a module runs. A quit request that comes
        // later leaves pluginClosed as it was.
        host.pluginClosed = host.pluginClosed || host.running;
        host.running = false;
      } else if (msg.message != WM_QUIT) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      // Checked after each message, so one queued message is handled in every round even when the
      // deadline has already passed.
      if (Clock::now() >= deadline)
        break;
    }
    const int left = MillisecondsLeft(deadline);
    // A last look at the object: the messages just dispatched may have let its thread finish.
    if (left == 0)
      return object && WaitForSingleObject(object, 0) == WAIT_OBJECT_0;
    // Reached only with the queue emptied. That matters because this wait wakes for new input, not
    // for messages that an earlier peek has already seen. With no object the count is 0 and only
    // messages or the timeout end it.
    MsgWaitForMultipleObjects(count, &object, FALSE, DWORD(left), QS_ALLINPUT);
  }
}

// Waits for a thread of the host's as options.stopWait says and closes it. A
// wait past the bound is noted; the host then dispatches until the thread
// ends, as whatever it waits for on this thread comes once this one does.
Ending WaitForHostThread(Host &host, HANDLE thread, const char *what) {
  const int bound = host.options.stopBoundMs;
  const bool blocks = host.options.stopWait == StopWait::Block;
  // Both ways use the same bound; they differ in whether a thread that sends messages to this
  // thread's windows gets an answer while it is awaited.
  const bool inTime = blocks ? WaitForSingleObject(thread, DWORD(bound)) == WAIT_OBJECT_0
                             : PumpUntil(host, thread, bound);
  if (!inTime) {
    host.stalls.push_back(std::string(what) + " did not end within " + std::to_string(bound) +
                          " ms while the main thread " +
                          (blocks ? "waited without dispatching" : "dispatched"));
    // The second wait dispatches in both modes, so a blocked host can still release a thread stuck
    // in SendMessage. With a bound of 2000 ms the whole call may take about 4000 ms.
    if (!PumpUntil(host, thread, bound)) {
      host.stalls.push_back(std::string(what) + " is stuck for good");
      return Ending::Never; // left running: it may still use what it was given
    }
  }
  CloseHandle(thread);
  return inTime ? Ending::InTime : Ending::Late;
}

// Gaps before a decoder's Render calls, as a share of half a frame period
// plus milliseconds: bursts 1 ms apart and longer pauses, twice a frame on
// average (the shares add up to 8 over the 8 steps, the milliseconds to 0).
constexpr struct {
  // A wait is halves * half + ms. With half = 12 ms the eight waits are 1, 1, 1, 45, 1, 23, 12 and
  // 12 ms, together 96 = 8 * 12.
  int halves, ms;
} DecoderGaps[] = {{0, 1}, {0, 1}, {0, 1}, {4, -3}, {0, 1}, {2, -1}, {1, 0}, {1, 0}};

// Evaluated while compiling: an edit to the table that shifts the average rate fails the
// static_assert below.
constexpr bool GapsAverageHalfAFrame() {
  int halves = 0, ms = 0;
  for (const auto &gap : DecoderGaps) {
    halves += gap.halves;
    ms += gap.ms;
  }
  return halves == int(std::size(DecoderGaps)) && ms == 0;
}
static_assert(GapsAverageHalfAFrame());

// ---- Main window ------------------------------------------------------------

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages that arrive before CreateHost has stored the Host; those get the default
  // handling.
  auto *host = reinterpret_cast<Host *>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (host && message == WM_USER && lParam == IPC_ISPLAYING) {
    ++host->playingQueries;
    // The plug-in's SendMessage returns this number. RunFrames and the threads render only while
    // it is 1.
    return host->playingAnswer;
  }
  if (host && (message == WM_KEYDOWN || message == WM_KEYUP)) {
    // Kept exactly as received, for comparison with what was sent. Returning 0 keeps the key from
    // DefWindowProc.
    host->keys.push_back({message, wParam, lParam});
    return 0;
  }
  // Without an armed close the message falls through to the default handling, so one that arrives
  // after CloseInsideLoop has disarmed it does nothing here.
  if (host && message == PlayerCloseMessage && host->closing) {
    // Moved out and cleared before the call, so a second message during close() cannot run it
    // again. The explicit nullptr is needed because a moved-from std::function has no defined
    // content.
    const std::function<void()> close = std::move(host->closing);
    host->closing = nullptr;
    close();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterMainClass() {
  WNDCLASSA existing;
  // Registering the same name twice fails, so a later host in this process reuses the class.
  if (GetClassInfoA(GetModuleHandleA(nullptr), MainClassName, &existing))
    return true;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
  wc.lpszClassName = MainClassName;
  return RegisterClassA(&wc) != 0;
}

// ---- Thread windows ---------------------------------------------------------

std::string ClassOf(HWND window) {
  // Stays empty when the window is already gone, which IsHelperClass counts as no display. Names
  // are cut after 63 characters.
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
  return TRUE;
}

// Collects the handles before anyone acts on them, so callers can end or message windows without
// disturbing the enumeration. Child windows are not listed.
std::vector<HWND> ThreadWindows(DWORD thread = GetCurrentThreadId()) {
  std::vector<HWND> windows;
  EnumThreadWindows(thread, CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

bool IsInputMethodClass(const std::string &name) { return name == "IME" || name == "MSCTFIME UI"; }

// Menus, dialogs and input-method windows also live on the thread; none of
// them is the plug-in's display.
bool IsHelperClass(const std::string &name) {
  // System classes such as "#32770" for dialogs and "#32768" for menus begin with '#'.
  return name.empty() || name[0] == '#' || IsInputMethodClass(name);
}

// A dialog or a menu window of this thread that shows: a modal loop's.
HWND ShownLoopWindow() {
  for (HWND window : ThreadWindows()) {
    const std::string name = ClassOf(window);
    if ((name == "#32770" || name == "#32768") && IsWindowVisible(window))
      return window;
  }
  return nullptr;
}

// With a class name the match is exact and may even find a helper window. Without one, the first
// window that is neither the host's own nor a helper is taken. Null when the thread has none.
HWND PluginWindowOn(DWORD thread, HWND mainWindow, const char *className) {
  for (HWND window : ThreadWindows(thread)) {
    if (window == mainWindow)
      continue;
    std::string name = ClassOf(window);
    if (className ? name == className : !IsHelperClass(name))
      return window;
  }
  return nullptr;
}

// ---- Guarded calls ----------------------------------------------------------

struct Guard {
  // Points at the caller's function, which outlives the guard because both last only as long as
  // CallGuarded. The function itself may be empty.
  const std::function<void()> *poll;
  Clock::time_point deadline;
  // Where to note the dialogs that were ended; null when nobody asks.
  std::vector<std::string> *closed;
  // Dialogs already told to end, so that later ticks neither describe nor end them again.
  std::vector<HWND> ended;
  // Set once the deadline has passed with the call still open; CallGuarded then returns false.
  bool steppedIn = false;
  // True while poll runs. Poll may send messages that start another loop, whose ticks would
  // otherwise enter it again.
  bool polling = false;
  // The guard that was active before this one, restored when the call returns, so guarded calls
  // can nest.
  Guard *outer;
};

// A timer callback gets no pointer of the caller's, so the innermost guard is found here. It has
// no lock: guarded calls belong on one thread.
Guard *ActiveGuard = nullptr;

std::string DescribeDialog(HWND dialog) {
  char caption[256] = "", text[1024] = "";
  GetWindowTextA(dialog, caption, sizeof caption);
  // A message box keeps its text in the static control 0xFFFF.
  GetDlgItemTextA(dialog, 0xFFFF, text, sizeof text);
  // Gives "caption: text" for a message box and the caption alone for a dialog without that
  // control. A text that cannot be read stays empty, as the buffers start out.
  return *text ? std::string(caption) + ": " + text : caption;
}

void CALLBACK GuardTick(HWND, UINT, UINT_PTR, DWORD) {
  Guard *guard = ActiveGuard;
  if (!guard || guard->polling)
    return;
  // Until the deadline a tick only asks poll; from then on every tick tries to end what is open,
  // because the call may open another dialog after the first has gone.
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
    // EndDialog only marks a dialog; it goes when its own loop gets control back, so the next tick
    // may still find it.
    if (std::find(guard->ended.begin(), guard->ended.end(), dialog) != guard->ended.end())
      continue;
    guard->ended.push_back(dialog);
    // Read before EndDialog, while the controls still hold their text.
    if (guard->closed)
      guard->closed->push_back(DescribeDialog(dialog));
    EndDialog(dialog, IDCANCEL);
  }
}

} // namespace

bool CaptureDC(HDC source, int x, int y, int width, int height, Image &image) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height; // top-down rows
  info.bmiHeader.biPlanes = 1;
  // Four bytes a pixel leave no padding at the end of a row, so the copy below can treat the
  // picture as one run.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HDC memory = CreateCompatibleDC(source);
  HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = memory && dib && bits;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, dib);
    ok = BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY) != 0;
    // GDI may batch its drawing; the bits can be read directly only after the flush.
    GdiFlush();
    // A bitmap still selected into a device context cannot be deleted.
    SelectObject(memory, old);
  }
  if (ok) {
    image.width = width;
    image.height = height;
    // The image is changed only after the copy succeeded, so a failed capture leaves the caller's
    // old one.
    image.rgb.resize(size_t(width) * height * 3);
    const auto *bgrx = static_cast<const uint8_t *>(bits);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
      // The DIB stores blue, green, red and an unused byte; the image keeps red, green and blue.
      image.rgb[i * 3] = bgrx[i * 4 + 2];
      image.rgb[i * 3 + 1] = bgrx[i * 4 + 1];
      image.rgb[i * 3 + 2] = bgrx[i * 4];
    }
  }
  if (dib)
    DeleteObject(dib);
  if (memory)
    DeleteDC(memory);
  return ok;
}

// ---- Waveform sources -------------------------------------------------------

bool LoadWav(const char *path, Wav &wav, std::string *error) {
  // `wav` is written only after every check has passed, so a failed load leaves it unchanged.
  std::vector<uint8_t> d;
  if (!ReadFile(path, d, error))
    return false;
  const size_t size = d.size();
  if (size < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4))
    return Fail(error, std::string(path) + ": not a RIFF WAVE file");
  const uint8_t *fmt = nullptr, *data = nullptr;
  size_t fmtLength = 0, dataLength = 0;
  // Each round needs a full 8-byte chunk header, which also guarantees that size - body below
  // cannot go under zero.
  for (size_t pos = 12; pos + 8 <= size;) {
    const uint8_t *id = d.data() + pos;
    const size_t body = pos + 8;
    const size_t length = ReadU32(id + 4);
    if (!std::memcmp(id, "fmt ", 4)) {
      // Unlike the samples, the format must be complete: fields up to byte 15 are read from it.
      if (length < 16 || length > size - body)
        return Fail(error, std::string(path) + ": broken format chunk");
      fmt = d.data() + body;
      fmtLength = length;
    } else if (!std::memcmp(id, "data", 4)) {
      // Streamed files often leave a wrong length; take what is there.
      data = d.data() + body;
      dataLength = std::min(length, size - body);
    }
    // The length is compared with what remains rather than added to the position, so a huge value
    // cannot move the walk outside the buffer. A chunk that reaches the end is the last.
    if (length >= size - body)
      break;
    // Chunks are padded to even lengths: one of 5 bytes moves the position by 8 + 5 + 1 = 14.
    pos = body + length + (length & 1);
  }
  if (!fmt || !data)
    return Fail(error, std::string(path) + ": no format or data chunk");
  uint16_t format = ReadU16(fmt);
  if (format == 0xFFFE && fmtLength >= 26) // extensible: the sub-format's tag leads its GUID
    format = ReadU16(fmt + 24);
  const int channels = ReadU16(fmt + 2);
  const uint32_t rate = ReadU32(fmt + 4);
  const int blockAlign = ReadU16(fmt + 12), bits = ReadU16(fmt + 14);
  // With blockAlign tied to the channels it can only be 2 or 4, which the division and the byte
  // offsets below rely on.
  if (format != 1 || bits != 16 || (channels != 1 && channels != 2) || blockAlign != channels * 2 ||
      rate == 0 || rate > 1000000)
    return Fail(error, std::string(path) + ": not 16-bit PCM, mono or stereo");
  // An incomplete frame at the end is dropped: 43 bytes of stereo hold 10 frames.
  const size_t frames = dataLength / blockAlign;
  if (frames == 0)
    return Fail(error, std::string(path) + ": no samples");
  wav.sampleRate = int(rate);
  wav.channels = channels;
  wav.left.resize(frames);
  wav.right.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t *frame = data + i * blockAlign;
    // The second byte of a little-endian sample is its high one, so 0x1234 becomes 0x12. In stereo
    // the right channel's high byte is byte 3; mono fills both sides from byte 1.
    wav.left[i] = static_cast<int8_t>(frame[1]);
    wav.right[i] = static_cast<int8_t>(frame[channels == 2 ? 3 : 1]);
  }
  return true;
}

// On false the signal is unchanged. File and Manual cannot be chosen by text here.
bool ParseSignal(const char *text, Signal &signal) {
  static const struct {
    const char *name;
    SignalKind kind;
    uint8_t constant;
  } Named[] = {{"music", SignalKind::Music, 0},
               {"silence", SignalKind::Silence, 0},
               {"full", SignalKind::Constant, 128},
               {"sweep", SignalKind::Sweep, 0}};
  for (const auto &named : Named)
    if (!std::strcmp(text, named.name)) {
      signal.kind = named.kind;
      signal.constant = named.constant;
      return true;
    }
  if (std::strncmp(text, "const:", 6))
    return false;
  char *end = nullptr;
  long value = std::strtol(text + 6, &end, 10);
  // Refuses "const:" without a number and "const:12x" with a rest. Signed and unsigned spellings
  // are both allowed: -1 and 255 store the same byte.
  if (end == text + 6 || *end || value < -128 || value > 255)
    return false;
  signal.kind = SignalKind::Constant;
  signal.constant = static_cast<uint8_t>(value);
  return true;
}

void FillWaveform(const Signal &signal, int frame, int periodMs, unsigned char out[2][576]) {
  switch (signal.kind) {
  case SignalKind::Music:
    FillMusic(frame, out);
    break;
  case SignalKind::Silence:
  case SignalKind::Constant:
    // The two rows lie back to back, so one call fills all 1152 bytes.
    std::memset(out, signal.kind == SignalKind::Constant ? signal.constant : 0, 2 * SamplesPerRow);
    break;
  case SignalKind::Sweep:
    FillSweep(frame, out);
    break;
  case SignalKind::File:
    FillFile(signal, frame, periodMs, out);
    break;
  // Leaves the buffer as it is, for a caller that fills it.
  case SignalKind::Manual:
    break;
  }
}

// ---- Texts -----------------------------------------------------------------

std::wstring WideFromUtf8(const std::string &utf8) {
  // The first call only measures, the second fills. Lengths are passed explicitly, so no
  // terminator is counted, and an empty text measures 0 and stays empty.
  std::wstring wide(
      size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), int(wide.size()));
  return wide;
}

std::string Utf8FromWide(const std::wstring &wide) {
  std::string utf8(size_t(WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                              nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), int(utf8.size()),
                      nullptr, nullptr);
  return utf8;
}

// ---- The plug-in library ----------------------------------------------------

bool LoadPlugin(const char *path, Plugin &plugin, std::string *error) {
  // Turns the system's error boxes off for the whole process, so a missing dependency comes back
  // as an error instead of a box that waits for a user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE dll = LoadLibraryW(WideFromUtf8(path).c_str());
  if (!dll)
    return Fail(error, std::string("cannot load ") + path + " (error " +
                           std::to_string(GetLastError()) + ")");
  auto getHeader = reinterpret_cast<winampVisGetHeaderType>(
      reinterpret_cast<void *>(GetProcAddress(dll, "winampVisGetHeader")));
  winampVisHeader *header = getHeader ? getHeader() : nullptr;
  if (!header || !header->getModule) {
    // The header lies inside the library, so nothing is read from it after this; the message needs
    // only the path and whether the export was found.
    FreeLibrary(dll);
    return Fail(error, std::string(path) + (getHeader ? ": header without a module getter"
                                                      : ": no winampVisGetHeader export"));
  }
  // Set only on success. From here on the caller owes an UnloadPlugin.
  plugin.dll = dll;
  plugin.header = header;
  plugin.path = path;
  return true;
}

void UnloadPlugin(Plugin &plugin) {
  if (plugin.dll)
    FreeLibrary(plugin.dll);
  // Clears the header too, which pointed into the library; a second call then does nothing.
  plugin = Plugin{};
}

std::vector<ModuleInfo> ListModules(const Plugin &plugin) {
  std::vector<ModuleInfo> modules;
  // Ends at the first null record; the limit of 64 stops a getter that never returns one.
  for (int i = 0; i < 64; ++i) {
    winampVisModule *module = plugin.header->getModule(i);
    if (!module)
      break;
    modules.push_back({i, module->description ? module->description : "(no description)"});
  }
  return modules;
}

// ---- The host ---------------------------------------------------------------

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
  // The window keeps the Host's address, so the Host must not move or be destroyed before its
  // window.
  SetWindowLongPtrA(host.mainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&host));
  return true;
}

void CloseHostWindow(Host &host) {
  if (host.mainWindow)
    DestroyWindow(host.mainWindow);
  // Null also tells PumpUntil that a quit request still to come is not the plug-in's.
  host.mainWindow = nullptr;
}

void DestroyHost(Host &host) {
  // The module goes first, as the window that closes next is the one it was given as parent. The
  // last pump takes up what both left in the queue.
  StopModule(host);
  if (host.mainWindow)
    DestroyWindow(host.mainWindow);
  host.mainWindow = nullptr;
  PumpMessages(host, 20);
}

void MinimiseHostWindow(Host &host) { ShowWindow(host.mainWindow, SW_MINIMIZE); }

void RestoreHostWindow(Host &host) { ShowWindow(host.mainWindow, SW_RESTORE); }

void ListAgain(Host &host) {
  Plugin second;
  // The library is already loaded, so this raises its reference count and asks for the header
  // again. Unloading drops only that extra reference, and the running module stays mapped. A
  // failed load is ignored.
  if (!LoadPlugin(host.pluginPath.c_str(), second, nullptr))
    return;
  ListModules(second);
  UnloadPlugin(second);
}

void MoveHostWindow(Host &host, const RECT &rect) {
  MoveWindow(host.mainWindow, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
             TRUE);
}

namespace {

// The user's answer to a Configure dialog opened before Init: the host
// clicks options.configFirst in it as soon as it shows.
void ConfigBeforeInit(Host &host, const Plugin &plugin, winampVisModule *module) {
  host.config = ConfigSeen{};
  CallConfig(
      host, plugin, module,
      [&] {
        const std::vector<HWND> dialogs = FindThreadDialogs();
        // The poll runs at every tick, but `shown` lets only the first dialog be noted and
        // answered, and only once.
        if (dialogs.empty() || host.config.shown)
          return;
        HWND dialog = dialogs.front();
        // Noted before the clicks, since one of them may close the dialog.
        host.config = {true, GetWindow(dialog, GW_OWNER), IsWindowEnabled(host.mainWindow) != 0,
                       FindPluginWindow(host) != nullptr};
        // Sent, not posted: each click is handled before the next, in the order of the list.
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
  // Every listed call is made, even after a match, and the last match counts. Calls {0, 1, 0} with
  // index 0 ask three times and keep the third answer; a list without the index gives null, which
  // StartModule refuses.
  for (int call : calls) {
    winampVisModule *given = plugin.header->getModule(call);
    if (call == index)
      record = given;
  }
  return record;
}

// Dispatches the calling thread's messages; false once a quit request came.
bool DispatchQueued() {
  MSG msg;
  bool quit = false;
  // Goes on to empty the queue after a quit request, so nothing queued behind it is left over.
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

// The plug-in thread: Init, then its messages and, while the host plays, a
// frame at every period, until the run ends; then Quit, unless the plug-in
// closed itself.
void RunPluginThread(Host *host, PluginThread *thread, winampVisModule *module, int periodMs) {
  thread->initResult = module->Init(module);
  thread->window = PluginWindowOn(GetCurrentThreadId(), host->mainWindow, nullptr);
  // Set after the result and the window are stored: the main thread reads both once it sees this
  // event.
  SetEvent(thread->started);
  if (thread->initResult != 0)
    return;
  const auto period = std::chrono::milliseconds(periodMs);
  auto next = Clock::now() + period;
  for (int frame = 0;;) {
    const DWORD left = DWORD(MillisecondsLeft(next));
    // The stop event has the lowest index, so it wins over messages that wait at the same time.
    if (MsgWaitForMultipleObjects(1, &thread->stop, FALSE, left, QS_ALLINPUT) == WAIT_OBJECT_0)
      break;
    if (!DispatchQueued()) {
      // RunFrames sees this flag after its next pump and ends the run.
      thread->closed = true;
      return;
    }
    if (Clock::now() < next)
      continue;
    // Advances from the planned time, not from now, so delays do not add up; after a long Render
    // the missed frames follow at once.
    next += period;
    // While paused the periods pass without counting frames, so the waveform goes on where it
    // stopped.
    if (thread->playing) {
      FillWaveform(host->options.signal, ++frame, periodMs, module->waveformData);
      module->Render(module);
      ++thread->renders;
    }
  }
  module->Quit(module);
  // Taken here because the request belongs to this thread's queue, which the main thread cannot
  // read.
  DispatchQueued(); // the destroyed window's quit request
}

int FramePeriodMs(const Host &host) {
  const winampVisModule *module = host.module;
  // The option wins, then the module's own delay, then 25 ms. A delay of 40 gives 40; one of 5000
  // is cut to 1000.
  const int periodMs = host.options.frameMs > 0        ? host.options.frameMs
                       : module && module->delayMs > 0 ? module->delayMs
                                                       : 25;
  return std::min(periodMs, 1000);
}

// Init on a plug-in thread of the host's own; the main thread dispatches
// meanwhile, as Init may wait for it.
bool StartOnPluginThread(Host &host, winampVisModule *module) {
  auto thread = std::make_unique<PluginThread>();
  thread->started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The thread works on the record through this pointer, which stays valid when ownership moves to
  // the Host below.
  PluginThread *own = thread.get();
  // Set before the thread exists, so its first frame already sees the right answer.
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
  // Windows belong to the thread that made them, so FindPluginWindow needs this id to search
  // there.
  own->id = GetThreadId(own->thread);
  // Handed over before the wait, so StopModule can still end the thread when Init is late.
  host.pluginThread = std::move(thread);
  if (!PumpUntil(host, own->started, host.options.stopBoundMs)) {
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

} // namespace

bool StartModule(Host &host, const Plugin &plugin, int index) {
  host.module = TakeRecord(plugin, index, host.options.getterCalls);
  host.pluginPath = plugin.path;
  // Stays -1 unless Init returns, which tells a refused start from an Init that failed with its
  // own number.
  host.initResult = -1;
  host.running = host.pluginClosed = host.quitDue = false;
  host.frame = host.hostRenders = host.playingQueries = 0;
  host.playingAnswer = host.options.playingAnswer;
  host.keys.clear();
  host.initDialogs.clear();
  host.pluginWindow = nullptr;
  host.config = ConfigSeen{};
  winampVisModule *module = host.module;
  // Refused before the record is touched. Config is not required, as a module may have none.
  if (!module || !module->Init || !module->Render || !module->Quit)
    return false;
  // A host that stopped without dispatching may have left the last run's
  // quit request; it must not end this one.
  MSG stale;
  PeekMessageA(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  // Written before Config and Init, which read the parent window and the library from the record.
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
  // A successful Init is what makes Quit due. `running` may end on its own when the plug-in
  // closes; `quitDue` stays until StopModule.
  host.running = host.quitDue = host.initResult == 0;
  if (host.running)
    host.pluginWindow = FindPluginWindow(host);
  return host.running;
}

void PumpMessages(Host &host, int ms) { PumpUntil(host, nullptr, ms); }

void StartTrack(Host &host) {
  winampVisModule *module = host.module;
  // One track at a time: a second call during a track changes nothing.
  if (host.track || !module)
    return;
  auto track = std::make_unique<DecoderTrack>();
  track->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DecoderTrack *playing = track.get();
  const Signal *signal = &host.options.signal; // left alone while a track plays
  // Half the module's delay: 25 ms gives 12. It follows delayMs, not options.frameMs, and never
  // falls below 1.
  const int half = std::max(1, std::min(module->delayMs > 0 ? module->delayMs : 25, 1000) / 2);
  playing->thread = StartThread([playing, module, signal, half] {
    for (size_t step = 0;; ++step) {
      const auto &gap = DecoderGaps[step % std::size(DecoderGaps)];
      const DWORD wait = DWORD(std::max(1, gap.halves * half + gap.ms));
      // A stop request still gets one more Render before the thread ends, so Render can run while
      // the host is already waiting.
      const bool last = WaitForSingleObject(playing->stop, wait) == WAIT_OBJECT_0;
      // The thread's own count serves as the frame number, with half a period as its length, so
      // file playback keeps its speed at two calls a frame.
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

namespace {

// Tells a thread of the host's to end, waits for it as options.stopWait says
// and counts its Render calls. One stuck for good keeps what it was given.
template <typename Thread>
Ending EndHostThread(Host &host, std::unique_ptr<Thread> &owned, const char *what) {
  Thread &thread = *owned;
  SetEvent(thread.stop);
  const Ending ending = WaitForHostThread(host, thread.thread, what);
  // Added in every case, so the total also holds what a stuck thread had rendered so far.
  host.hostRenders += thread.renders;
  if (ending == Ending::Never) {
    owned.release(); // the thread may still touch it
    return ending;
  }
  // Closed only after the thread has ended, as it waits on this event.
  CloseHandle(thread.stop);
  owned.reset();
  return ending;
}

} // namespace

bool EndTrack(Host &host) {
  // True without a track. A thread that ended late gives false although it is gone.
  return !host.track || EndHostThread(host, host.track, "the decoder thread") == Ending::InTime;
}

// The desktop's and the player's steps at the start of a frame.
void FrameSteps(Host &host, int frame) {
  // An answer holds until another step changes it; of two steps for one frame the later in the
  // list wins.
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
  // Counts completed frames: when the plug-in closes during the third frame's pump, the result is
  // 2. host.frame runs on across calls, so a schedule can span several.
  for (; done < count && host.running; ++done) {
    const int frame = ++host.frame;
    FrameSteps(host, frame);
    if (host.pluginThread)
      host.pluginThread->playing = host.playingAnswer == 1;
    // The pump is also the frame's clock: it lasts the whole period unless something it dispatches
    // takes longer.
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
    // Called in silent frames too, and after Render, so it sees the frame's result.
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
  // Copied now, because the lambda may run on a thread that outlives this call and must not touch
  // the Host.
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
    // A stuck thread has no outcome yet, so the Host's fields keep their old values.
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
  // The decoder calls Render, so it is told to end before Quit takes the module down.
  EndTrack(host);
  if (host.pluginThread) {
    host.running = host.quitDue = false;
    EndHostThread(host, host.pluginThread, "the plug-in thread"); // it calls Quit itself
    return;
  }
  // Quit is called once after a successful Init: while the module still runs, or after it closed
  // itself if quitAfterClose asks for it.
  const bool quit = host.quitDue && (host.running || host.options.quitAfterClose);
  // Cleared before Quit, so the quit request that follows is not taken for the plug-in closing
  // itself, and a second StopModule does not call Quit again.
  host.running = host.quitDue = false;
  if (quit)
    CallQuit(host);
  // The plug-in's window posts WM_QUIT as it goes; take it off the queue.
  if (host.options.stopWait == StopWait::Dispatch)
    PumpMessages(host, 20);
}

bool CallGuarded(const std::function<void()> &call, const std::function<void()> &poll,
                 int timeoutMs, std::vector<std::string> *closed) {
  Guard guard = {
      &poll,      Clock::now() + std::chrono::milliseconds(timeoutMs), closed, {}, false, false,
      ActiveGuard};
  ActiveGuard = &guard;
  // Ticks arrive only when something on this thread dispatches messages, as a dialog's or a menu's
  // loop does. A call that blocks without dispatching is not interrupted.
  UINT_PTR timer = SetTimer(nullptr, 0, 10, GuardTick);
  call();
  KillTimer(nullptr, timer);
  ActiveGuard = guard.outer;
  return !guard.steppedIn;
}

bool CallConfig(Host &host, const Plugin &plugin, winampVisModule *module,
                const std::function<void()> &poll, int timeoutMs) {
  // Set here as well as in StartModule, since Config may be called on a module that was never
  // started. The caller checks that Config exists.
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
  // Tells that the close ran at all, when no stop thread was used.
  bool done = false;
  LoopClosed seen;
};

void ClosePlayer(Closing &closing) {
  const auto start = Clock::now();
  closing.module->Quit(closing.module);
  closing.seen.quitMs = MillisecondsSince(start);
  // Listed between Quit and the unload, while the window classes are still there to name.
  closing.seen.leftAtQuit = LeftWindows(closing.mainWindow);
  FreeLibrary(closing.dll);
  HMODULE still = nullptr;
  // Asks which module lies at the library's address without taking a reference, so the question
  // itself does not keep it loaded. True means that someone still holds the library.
  closing.seen.mappedAfterFree =
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(closing.dll), &still) &&
      still == closing.dll;
  closing.done = true;
}

} // namespace

bool CloseInsideLoop(Host &host, Plugin &plugin, LoopOpen open, LoopClosed &closed, int command) {
  closed = LoopClosed{};
  // Without a running module the first record is used, so Config can be tried before any Init.
  winampVisModule *module = host.running ? host.module : plugin.header->getModule(0);
  if (!module || !module->Quit || (open == LoopOpen::Config && !module->Config))
    return false;
  auto closing = std::make_shared<Closing>(Closing{module, plugin.dll, host.mainWindow, false, {}});
  HANDLE stop = nullptr;
  const int bound = host.options.stopBoundMs;
  // MainWndProc runs this from inside the plug-in's own loop. It uses locals by reference, so it
  // must be disarmed before this function returns.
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
                            std::to_string(bound) + " ms while the main thread waited in the loop");
  };
  bool posted = false;
  const auto poll = [&] {
    // Waits until a dialog or menu really shows, then posts once. Posting leaves it to that loop
    // to dispatch the close.
    if (posted || !ShownLoopWindow())
      return;
    posted = true;
    PostMessageA(host.mainWindow, PlayerCloseMessage, 0, 0);
  };
  HWND window = host.pluginWindow;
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
  // Disarmed as soon as the call is back: `stop` is about to go, and a late message must find
  // nothing.
  host.closing = nullptr;
  if (!stop && !closing->done)
    return false; // the close never came: the module runs on
  if (stop && WaitForHostThread(host, stop, "the stop thread closing the player") == Ending::Never)
    return true;
  // Read only when the close has finished, here or on the joined thread; a stuck thread leaves
  // `closed` empty.
  closed = closing->seen;
  closed.inTime = inTime;
  // ClosePlayer has already released the library, so the record is only cleared; UnloadPlugin here
  // would release it twice.
  plugin = Plugin{};
  // Quit has been called, so StopModule must not call it again.
  host.running = host.quitDue = false;
  return true;
}

// ---- Windows and pixels -----------------------------------------------------

std::vector<std::string> LeftWindows(HWND mainWindow) {
  std::vector<HWND> windows;
  // Covers all top-level windows, then keeps this process's, so windows of other threads are found
  // too.
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  std::vector<std::string> left;
  for (HWND window : windows) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    const std::string name = ClassOf(window);
    // Input-method windows and hidden menu windows belong to the system and are no leftovers of
    // the plug-in.
    if (process != GetCurrentProcessId() || window == mainWindow || IsInputMethodClass(name) ||
        (name == "#32768" && !IsWindowVisible(window)))
      continue;
    // Without asking the window's thread, which may be waiting for this one.
    wchar_t caption[128] = L"";
    InternalGetWindowText(window, caption, int(std::size(caption)));
    left.push_back(name + " \"" + Utf8FromWide(caption) + "\"");
  }
  return left;
}

HWND FindPluginWindow(const Host &host, const char *className) {
  const DWORD thread = host.pluginThread ? host.pluginThread->id : GetCurrentThreadId();
  return PluginWindowOn(thread, host.mainWindow, className);
}

std::vector<HWND> FindThreadDialogs() {
  std::vector<HWND> dialogs;
  for (HWND window : ThreadWindows())
    if (ClassOf(window) == "#32770")
      dialogs.push_back(window);
  return dialogs;
}

uint32_t PixelAt(const Image &image, int x, int y) {
  // Gives 0xRRGGBB. Coordinates are not checked and must lie inside the image: in one 100 wide,
  // (5, 2) is pixel 205, byte 615.
  const uint8_t *p = &image.rgb[(size_t(y) * image.width + x) * 3];
  return uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
}

bool CaptureWindow(HWND window, Image &image) {
  RECT client;
  // A minimised window may have an empty client area, which is refused here.
  if (!window || !GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0)
    return false;
  HDC source = GetDC(window);
  bool ok = source && CaptureDC(source, 0, 0, client.right, client.bottom, image);
  ReleaseDC(window, source);
  return ok;
}

bool CaptureScreen(const RECT &rect, Image &image) {
  if (rect.right <= rect.left || rect.bottom <= rect.top)
    return false;
  HDC screen = GetDC(nullptr);
  bool ok = screen && CaptureDC(screen, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, image);
  ReleaseDC(nullptr, screen);
  return ok;
}

bool SavePng(const Image &image, const char *path) {
  // An image that was never filled gives false and no file. Rows are packed, so the stride is
  // width * 3.
  return image.width > 0 && image.height > 0 &&
         stbi_write_png(path, image.width, image.height, 3, image.rgb.data(), image.width * 3);
}

// ---- The screen -------------------------------------------------------------

HDESK UseResizableScreen(int width, int height) {
  static const wchar_t Name[] = L"refhost";
  // Wine makes a desktop named in this key a virtual one of the size given;
  // its display settings then offer the usual sizes up to the real screen's.
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  // For example "1024x768". The registry wants the size in bytes with the terminator: 9 characters
  // of 2 bytes make 18.
  const std::wstring size = std::to_wstring(width) + L"x" + std::to_wstring(height);
  const LONG written =
      RegSetValueExW(key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(size.c_str()),
                     DWORD((size.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (written != ERROR_SUCCESS)
    return nullptr;
  HDESK desktop = CreateDesktopW(Name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  // Fails when the thread already has windows, so this must come before CreateHost. The caller
  // owns the returned desktop.
  if (desktop && !SetThreadDesktop(desktop)) {
    CloseDesktop(desktop);
    return nullptr;
  }
  return desktop;
}

bool SetScreenSize(int width, int height) {
  DEVMODEW mode = {};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = DWORD(width);
  mode.dmPelsHeight = DWORD(height);
  // Only the fields named here are applied; depth and refresh rate stay.
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL;
}

bool SetWorkArea(const RECT &work) {
  RECT area = work;
  return SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

// ---- Input ------------------------------------------------------------------

void PostMouse(HWND window, UINT message, int x, int y, WPARAM keys) {
  // Returns at once; the window handles it when its thread next dispatches. SendMouse below waits
  // and returns the window's answer.
  PostMessageA(window, message, keys, MAKELPARAM(x, y));
}

LRESULT SendMouse(HWND window, UINT message, int x, int y, WPARAM keys) {
  return SendMessageA(window, message, keys, MAKELPARAM(x, y));
}

LPARAM PostKey(HWND window, UINT message, WPARAM virtualKey) {
  // Bit 0 is a repeat count of 1, and the scan code starts at bit 16: scan code 0x39 gives
  // 0x00390001. A release also sets bits 30 and 31, for a key that was down and goes up, giving
  // 0xC0390001. The value is returned for comparison with host.keys.
  LPARAM lParam = 1 | LPARAM(MapVirtualKeyA(UINT(virtualKey), MAPVK_VK_TO_VSC)) << 16;
  if (message == WM_KEYUP)
    lParam |= LPARAM(3u << 30);
  PostMessageA(window, message, virtualKey, lParam);
  return lParam;
}

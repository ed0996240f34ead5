// The reference host: plays the player's side of the visualization contract
// for any plug-in DLL, on the calling thread. It owns a main window that
// answers the playing query and logs the keys posted to it, runs a module in
// the player's calling order, feeds it waveforms, and reads back the pixels of
// the plug-in's window. The demo and the end-to-end tests are built on it.
//
// Typical use:
//   Host host;
//   CreateHost(host, HostOptions{});
//   Plugin plugin;
//   LoadPlugin("build/dist/A/vis_qz.dll", plugin, &error);
//   if (StartModule(host, plugin, 0)) {
//     RunFrames(host, 60, [](Host &h, int frame) { ... CaptureWindow(FindPluginWindow(h), img) });
//     StopModule(host);
//   }
//   DestroyHost(host);
//   UnloadPlugin(plugin);
//
// Call it all from one thread, the main thread, which then owns the plug-in's
// window. By default that thread also makes every call into the plug-in, as
// the contract asks. Players in the field break the contract in ways the
// options below name (Field hosts); with them the host starts threads of its
// own for Init, Render and Quit. Every wait is bounded by frames or time; a
// drain of the queue runs until the queue is empty.
#pragma once

#include "vis.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- Waveform sources -------------------------------------------------------

// A 16-bit PCM WAV file reduced to signed 8-bit samples (the high byte of each
// 16-bit sample); mono files feed both rows.
struct Wav {
  int sampleRate = 0;
  int channels = 0;
  std::vector<int8_t> left, right;
};

// Reads and checks a WAV file; on failure returns false and says why. The
// path is UTF-8.
bool LoadWav(const char *path, Wav &wav, std::string *error);

enum class SignalKind {
  Music,    // beat, bass line, melody with harmonics and noise; left and right differ
  Silence,  // every byte 0
  Constant, // every byte `constant`
  Sweep,    // a sine whose frequency climbs from bin 1 to bin 256 of a 512-point transform
  File,     // `wav`, one host frame period of samples per frame
  Manual,   // the host leaves waveformData as the caller wrote it
};

struct Signal {
  SignalKind kind = SignalKind::Music;
  uint8_t constant = 0;
  Wav wav;
  bool loop = true; // File: start over at the end, or hold silence
};

// Parses "music", "silence", "const:V" (V in -128..255), "full" (const:128)
// or "sweep".
bool ParseSignal(const char *text, Signal &signal);

// The waveform of frame `frame` (frames count from 1); deterministic. For File
// signals `periodMs` sets how far the file advances per frame.
void FillWaveform(const Signal &signal, int frame, int periodMs, unsigned char out[2][576]);

// ---- Texts -----------------------------------------------------------------

// UTF-8 to the platform's wide characters and back: paths of any name.
std::wstring WideFromUtf8(const std::string &utf8);
std::string Utf8FromWide(const std::wstring &wide);
// The running program's own path, UTF-8.
std::string ProgramPath();

// ---- The plug-in library ----------------------------------------------------

struct Plugin {
  HMODULE dll = nullptr;
  winampVisHeader *header = nullptr;
  std::string path; // as loaded, UTF-8
};

// LoadLibrary and winampVisGetHeader; on failure returns false and says why.
// The path is UTF-8, so that a folder may have any name.
bool LoadPlugin(const char *path, Plugin &plugin, std::string *error);
void UnloadPlugin(Plugin &plugin);

struct ModuleInfo {
  int index;
  std::string description;
};

// Calls getModule with 0, 1, 2 ... until it returns null (at most 64 modules).
std::vector<ModuleInfo> ListModules(const Plugin &plugin);

// ---- The host ---------------------------------------------------------------

// From this frame on the main window answers the playing query with `answer`.
struct PlayingStep {
  int fromFrame;
  int answer;
};

// How the main thread waits for a thread of the host's own to end.
enum class StopWait {
  Dispatch, // dispatching the thread's messages meanwhile
  Block,    // in WaitForSingleObject, dispatching nothing, as many players stop
};

struct HostOptions {
  RECT mainRect = {100, 100, 375, 216}; // screen rectangle of the main window
  int playingAnswer = 1;                // reply to WM_USER / IPC_ISPLAYING
  std::vector<PlayingStep> playingSchedule;
  bool markHost = false; // store HostMarker in the record's userData
  Signal signal;
  int frameMs = 0;          // frame period; 0 takes the record's delayMs
  int initTimeoutMs = 1000; // a dialog still open this long into Init is closed

  // ---- Field hosts: each one a way a player breaks the calling contract ----
  // Before every Init, Config with no plug-in window yet; the host clicks
  // these control ids in the Configure dialog, in order (101 OK, 102 Cancel).
  std::vector<int> configFirst;
  // Render from a decoder thread of the host's own, a new one for every
  // track, instead of once per frame from the main thread (see StartTrack).
  bool decoderThread = false;
  // Quit from a stop thread of the host's own; the main thread waits for it.
  bool quitThread = false;
  // How the main thread waits for the decoder and the stop thread.
  StopWait stopWait = StopWait::Dispatch;
  // A wait for a host thread longer than this is a stall (see Host::stalls).
  int stopBoundMs = 3000;
  // Quit also after the plug-in closed itself (the menu's "Close").
  bool quitAfterClose = false;
  // The host never writes the record's userData (markHost then does nothing).
  bool keepUserData = false;

  // ---- Players and desktops -------------------------------------------------
  // Getter calls made right before Init instead of getModule(index) alone,
  // such as a listing 0, 1, 2: Init then gets the record that index gave
  // among them, as players that keep the records of their listing do.
  std::vector<int> getterCalls;
  // Init, the frames' Render calls and Quit from a plug-in thread of the
  // host's own, which then owns the plug-in's window and dispatches its
  // messages; the main thread only dispatches its own.
  bool pluginThread = false;
  // At the start of this frame the host loads the library a second time,
  // lists its modules and frees it again, as a preferences page does; 0 never.
  int relistAtFrame = 0;
  // At the start of these frames the main window is minimised and restored; 0 never.
  int minimiseAtFrame = 0, restoreAtFrame = 0;
};

struct KeyMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A track played by a decoder thread of the host's own (see StartTrack).
struct DecoderTrack {
  HANDLE thread = nullptr;
  HANDLE stop = nullptr; // event: the track ends
  std::atomic<int> renders{0};
};

// The thread of options.pluginThread (see StartModule).
struct PluginThread {
  HANDLE thread = nullptr;
  HANDLE started = nullptr; // event: Init returned
  HANDLE stop = nullptr;    // event: the run ends
  DWORD id = 0;
  int initResult = -1;
  HWND window = nullptr;           // the plug-in's window right after Init
  std::atomic<int> renders{0};     // Render calls made by the thread
  std::atomic<bool> playing{true}; // the host's playing answer is 1, as of the last frame
  std::atomic<bool> closed{false}; // the plug-in ended its run itself
};

// The Configure dialog that the host's Config before Init opened.
struct ConfigSeen {
  bool shown = false;
  HWND owner = nullptr;      // the dialog's owner window
  bool ownerEnabled = true;  // the owner took input while the dialog was open
  bool pluginWindow = false; // a plug-in window existed while it was open
};

struct Host {
  HostOptions options;
  HWND mainWindow = nullptr;

  // Reply to the playing query; the schedule rewrites it at the start of a
  // frame, and a test may set it between frames. While it is 1 the host
  // calls Render once per frame, otherwise not at all.
  int playingAnswer = 1;
  int playingQueries = 0;       // playing queries received
  std::vector<KeyMessage> keys; // WM_KEYDOWN / WM_KEYUP that reached the main window

  winampVisModule *module = nullptr; // the running module's record
  int initResult = -1;
  bool running = false;      // Init returned 0 and the module has not stopped
  bool pluginClosed = false; // the plug-in ended its run itself (its window posted WM_QUIT)
  int quitRequests = 0;      // quit requests the pump met since the Host was made
  int frame = 0;             // frames run since StartModule
  int hostRenders = 0;       // Render calls made by the host, decoder tracks included
  std::vector<std::string> initDialogs; // dialogs the host had to close during Init
  HWND pluginWindow = nullptr;          // the plug-in's window right after Init

  bool quitDue = false;                // Init succeeded and the host has not called Quit since
  ConfigSeen config;                   // the last Config before Init
  std::unique_ptr<DecoderTrack> track; // the playing track, if any
  std::unique_ptr<PluginThread> pluginThread; // with options.pluginThread, while it runs
  std::string pluginPath;                     // the library, for a listing of a second load
  int tracks = 0;                             // tracks started since CreateHost
  int quitMs = -1;                            // how long the last Quit took
  bool windowAfterQuit = false;               // pluginWindow still existed when Quit returned
  // Waits for a host thread that passed options.stopBoundMs, one line each;
  // the host then dispatched until the thread ended, so that it can go on.
  std::vector<std::string> stalls;
  // The player's close that CloseInsideLoop posted, or armed for the next
  // playing query (closeAtQuery), run once by the main window's procedure;
  // empty otherwise.
  std::function<void()> closing;
  bool closeAtQuery = false;
};

// Creates the main window (shown, at options.mainRect). The window keeps the
// host's address: the Host must stay in place until DestroyHost.
bool CreateHost(Host &host, const HostOptions &options);
// Stops a running module first. (To let a running plug-in talk to a main
// window that is gone, CloseHostWindow instead.)
void DestroyHost(Host &host);
// Moves and sizes the main window; a docked plug-in window follows at its next frame.
void MoveHostWindow(Host &host, const RECT &rect);
// Destroys the main window, and with it the docked plug-in window it owns,
// while the module runs on: Quit still comes at StopModule.
void CloseHostWindow(Host &host);
// Minimises the main window, or restores it, as the user does.
void MinimiseHostWindow(Host &host);
void RestoreHostWindow(Host &host);
// Loads the running library a second time, lists its modules and frees it,
// as a player's preferences page does.
void ListAgain(Host &host);

// Runs module `index` in the player's order: getModule(index) (or the
// options' getterCalls), hwndParent, hDllInstance, userData (HostMarker when
// marking, else 0; untouched with keepUserData), Config first with
// configFirst, Init (on a thread of its own with pluginThread). Returns true
// when Init returned 0; host.initResult holds its value, or -1 when there is
// no such module or its record lacks an entry (Init is then not called).
bool StartModule(Host &host, const Plugin &plugin, int index);

// Called at the end of every frame: after the frame's period of message
// pumping and, while playing, right after the frame's Render.
using FrameHook = std::function<void(Host &host, int frame)>;

// Runs up to `count` frames; stops early when the plug-in ends its run.
// Returns the number of frames run. With decoderThread the main thread only
// dispatches during each frame, and a track is started if none plays.
int RunFrames(Host &host, int count, const FrameHook &hook = nullptr);

// Starts a track: a new decoder thread that fills waveformData and calls
// Render in uneven bursts, twice a frame of the record's delayMs on average,
// some only 1 ms apart, whatever the playing answer says. Once told to end it
// hands over its last frame, so one Render comes after EndTrack began.
void StartTrack(Host &host);
// Ends the playing track and waits for its thread as options.stopWait says.
// Returns false when the wait stalled.
bool EndTrack(Host &host);

// Ends the track, then calls Quit unless the plug-in already ended its run
// (or always, with quitAfterClose), on the main thread or on a stop thread
// (quitThread). A host that dispatches then drains the thread's queue so the
// next module starts clean; a blocking one leaves it for later.
void StopModule(Host &host);

// ---- The message pump -------------------------------------------------------
// The one pump of the host, its tests and the benchmark. It dispatches the
// calling thread's messages, keys translated, and takes its quit requests off
// the queue undispatched, counting each in host.quitRequests. While the host
// has its main window a quit request is the plug-in's, whose window posts one
// as it goes: a running module has then ended its run itself
// (host.pluginClosed). After the host destroyed its main window the quit
// request is its own.

// Dispatches what is queued, without waiting, until the queue is empty;
// returns the quit requests it met. A null host stands for a thread that may
// not touch the Host, such as the host's plug-in thread: the quit requests
// are then only returned.
int DrainMessages(Host *host);
// Dispatches for `ms` milliseconds, waking for every message.
void PumpMessages(Host &host, int ms);
// Dispatches until `done` holds or `ms` have passed, asking it whenever what
// came was dispatched and at least every 5 ms, as it may wait for another
// thread; says whether it held.
bool PumpUntil(Host &host, const std::function<bool()> &done, int ms);
// Takes the thread's quit requests off its queue, dispatching nothing, as
// after a run that ended without dispatching.
void DiscardQuitRequests();

// Calls `call`. While it runs, also inside menus and dialogs it opens on this
// thread, `poll` is called about every 10 ms. Once `timeoutMs` have passed
// the host ends those menus and dialogs until `call` returns, and appends the
// caption and text of each dialog it closed to `closed`. Returns false when it
// had to step in.
bool CallGuarded(const std::function<void()> &call, const std::function<void()> &poll,
                 int timeoutMs, std::vector<std::string> *closed = nullptr);

// Fills in hwndParent and hDllInstance and calls the record's Config, guarded.
bool CallConfig(Host &host, const Plugin &plugin, winampVisModule *module,
                const std::function<void()> &poll, int timeoutMs);

// ---- A player closed over the plug-in's modal loops -------------------------
// The user closes the player while a dialog or the menu of the plug-in is
// open. The plug-in's modal loop runs on this thread and dispatches the
// host's messages too; the player's close, dispatched inside it by the main
// window's procedure, calls Quit and FreeLibrary there, or on a stop thread
// (options.quitThread) that the procedure either leaves to run while the loop
// dispatches on or waits for without dispatching (options.stopWait Block).

// How the host opens the loop, on this thread, which runs the module.
enum class LoopOpen {
  Command, // WM_COMMAND `command` to the plug-in's window, as an item of its menu sends it
  Menu,    // a right press in the plug-in's window
  Config,  // the record's Config entry: the running module's, else module 0's
  // No loop of the plug-in's own, but a wait as deep: the timer of a module
  // run on the plug-in thread (options.pluginThread) asks whether the player
  // plays and waits for the answer, while the main window's procedure closes
  // the player before it answers. The plug-in thread has ended by the return.
  PlayingQuery,
};

struct LoopClosed {
  bool inTime = false;                 // the loop returned by itself, without the host stepping in
  int quitMs = -1;                     // how long Quit took
  std::vector<std::string> leftAtQuit; // LeftWindows as Quit returned
  bool mappedAfterFree = false;        // the library was still loaded right after FreeLibrary
};

// Opens the loop and, once its window shows (a dialog or a menu window of
// this thread), posts the player's close to the main window: Quit with the
// record, then FreeLibrary of `plugin`, which is empty afterwards, and the
// module counts as stopped. Returns whether the player closed; by then the
// loop has returned and the stop thread has ended. The host ends the loop's
// menus and dialogs itself once options.stopBoundMs have passed.
bool CloseInsideLoop(Host &host, Plugin &plugin, LoopOpen open, LoopClosed &closed,
                     int command = 0);

// What of a plug-in is left in this process: the top-level windows of the
// process but `mainWindow` and the input-method windows, a menu window only
// while it shows; each as its class and its caption in quotes.
std::vector<std::string> LeftWindows(HWND mainWindow);

// ---- Windows and pixels -----------------------------------------------------

// The plug-in's window: a top-level window of this thread (or of the
// host's plug-in thread) other than the main window, menus, dialogs and
// input-method windows; or, with `className`, the first top-level window of
// that thread of that class. Null when none.
HWND FindPluginWindow(const Host &host, const char *className = nullptr);

// Top-level dialogs (class "#32770") of this thread: message boxes,
// Configure and About.
std::vector<HWND> FindThreadDialogs();

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb; // rows top to bottom, 3 bytes a pixel
};

// 0xRRGGBB at (x, y).
uint32_t PixelAt(const Image &image, int x, int y);

// A rectangle of any device context (a memory surface, a window, the screen).
bool CaptureDC(HDC source, int x, int y, int width, int height, Image &image);
// The window's client area through its own device context; exact right after
// a frame was presented.
bool CaptureWindow(HWND window, Image &image);
// A rectangle of the screen; exact once the thread's messages were pumped.
bool CaptureScreen(const RECT &rect, Image &image);
bool SavePng(const Image &image, const char *path); // the path in UTF-8

// ---- The screen -------------------------------------------------------------

// Moves the calling thread, which must own no window yet, to a desktop of the
// host's own whose screen is `width` by `height` pixels and changes size with
// SetScreenSize: under Wine a virtual desktop, as the prefix's
// HKCU\Software\Wine\Explorer\Desktops sizes it. Everything the thread shows
// afterwards shows there. Returns the desktop, to be closed once the thread
// has ended; null when the thread cannot move.
HDESK UseResizableScreen(int width, int height);
// Changes the screen's size as the display settings do, for this session.
// The windows of the calling thread have been told (WM_DISPLAYCHANGE) when it
// returns. True when the size changed.
bool SetScreenSize(int width, int height);
// Sets the primary monitor's work area as a task bar does. The windows of the
// calling thread have been told (WM_SETTINGCHANGE with SPI_SETWORKAREA) when
// it returns. (Wine keeps it apart from its monitors' work areas, which
// change only with the display settings.)
bool SetWorkArea(const RECT &work);

// ---- Input ------------------------------------------------------------------

// A mouse message at window pixel (x, y), with the key state in wParam.
LRESULT SendMouse(HWND window, UINT message, int x, int y, WPARAM keys);
// Posts a key message with lParam as the keyboard would set it (repeat count
// 1, scan code, transition bits for WM_KEYUP) and returns that lParam.
LPARAM PostKey(HWND window, UINT message, WPARAM virtualKey);

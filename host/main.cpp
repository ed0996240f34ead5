// refhost: lists the modules of a plug-in DLL, or runs one of them for a
// number of frames and saves its window as PNG files at chosen frames.
#include "command_line.h"
#include "refhost.h"

#include <shellapi.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// A dialog opened by --config is closed after this long, so the host ends.
constexpr int ConfigTimeoutMs = 60000;

// "VU-Meter" -> "vu_meter".
std::string FilePrefix(const char *description) {
  // Each run of other characters becomes one underscore, dropped at the start but kept at the end:
  // " (Beta) 2!" gives "beta_2_". A description without a letter or digit gives "module".
  std::string prefix;
  for (const char *c = description ? description : "module"; *c; ++c) {
    // The cast matters: isalnum and tolower are undefined for the negative values a signed char
    // takes on UTF-8 bytes.
    bool word = std::isalnum(static_cast<unsigned char>(*c));
    if (word)
      prefix += char(std::tolower(static_cast<unsigned char>(*c)));
    else if (!prefix.empty() && prefix.back() != '_')
      prefix += '_';
  }
  return prefix.empty() ? "module" : prefix;
}

void PrintListing(const CommandLine &args, const Plugin &plugin) {
  const char *description = plugin.header->description;
  std::printf("%s: %s (version 0x%x)\n", args.dll.c_str(),
              description ? description : "(no description)", unsigned(plugin.header->version));
  for (const ModuleInfo &module : ListModules(plugin))
    std::printf("  module %d: %s\n", module.index, module.description.c_str());
}

// A failure is reported and clears `ok`, but the run goes on, so later frames can still be saved.
// `ok` is never set back to true here.
void SaveCapture(Host &host, const CommandLine &args, const std::string &prefix, int frame,
                 bool &ok) {
  HWND window = FindPluginWindow(host);
  Image image;
  char file[32];
  // Pads to at least three digits, so that files sort by frame: 7 gives "_frame007.png", while
  // 1234 keeps its four digits.
  std::snprintf(file, sizeof file, "_frame%03d.png", frame);
  std::string path = args.out + "/" + prefix + file;
  if (!window || !CaptureWindow(window, image) || !SavePng(image, path.c_str())) {
    std::printf("frame %d: %s\n", frame,
                window ? ("cannot save " + path).c_str() : "no plug-in window to capture");
    ok = false;
    return;
  }
  std::printf("saved %s (%dx%d)\n", path.c_str(), image.width, image.height);
}

// The player closes inside one of the plug-in's loops (--close-in).
bool CloseInLoop(Host &host, Plugin &plugin, const CommandLine &args) {
  LoopClosed closed;
  // False means that the close never came. After true, Quit and FreeLibrary belong to the close:
  // `plugin` has been emptied, so UnloadPlugin in main frees nothing a second time.
  if (!CloseInsideLoop(host, plugin, args.closeIn, closed, args.closeCommand)) {
    std::printf("the loop did not show: nothing closed\n");
    return false;
  }
  std::string left;
  for (const std::string &window : closed.leftAtQuit)
    left += " " + window;
  std::printf("closed the player inside the loop: Quit took %d ms, left when it returned:%s; "
              "the library %s after FreeLibrary; the loop %s\n",
              closed.quitMs, left.empty() ? " nothing" : left.c_str(),
              closed.mappedAfterFree ? "stayed loaded" : "was unloaded",
              closed.inTime ? "ended by itself" : "had to be ended by the host");
  // A loop that the host had to end counts as a failed run, even though the player did close.
  return closed.inTime;
}

bool RunModule(Host &host, Plugin &plugin, const CommandLine &args) {
  if (!StartModule(host, plugin, args.module)) {
    // The order of these tests matters: the last message reads the description through
    // host.module, so a missing module has to be ruled out first.
    if (!host.module) {
      std::printf("module %d: no such module\n", args.module);
      return false;
    }
    if (host.initResult == -1) {
      std::printf("module %d: its record lacks an entry point\n", args.module);
      return false;
    }
    std::printf("module %d (%s): Init returned %d\n", args.module, host.module->description,
                int(host.initResult));
    for (const std::string &dialog : host.initDialogs)
      std::printf("  closed dialog \"%s\"\n", dialog.c_str());
    return false;
  }
  std::printf("module %d (%s): Init returned 0\n", args.module, host.module->description);
  const std::string prefix = args.name.empty() ? FilePrefix(host.module->description) : args.name;
  if (!args.captures.empty()) {
    std::error_code error;
    // An error is not reported here, as a folder that cannot be written shows up when SaveCapture
    // fails to save. The path goes through UTF-16 because a narrow one would be read in the code
    // page.
    std::filesystem::create_directories(std::filesystem::path(WideFromUtf8(args.out)), error);
  }
  bool ok = true;
  if (host.config.shown)
    std::printf("Config before Init: dialog owned by %s, the main window %s\n",
                host.config.owner == host.mainWindow ? "the main window" : "another window",
                host.config.ownerEnabled ? "took input (not modal)" : "disabled (modal)");
  int frames = RunFrames(host, args.frames, [&](Host &h, int frame) {
    // The capture comes before the close, so a frame chosen for both is saved while the main
    // window still exists.
    if (args.captures.count(frame))
      SaveCapture(h, args, prefix, frame, ok);
    if (frame == args.closeHost) {
      CloseHostWindow(h);
      std::printf("frame %d: destroyed the main window\n", frame);
    }
  });
  EndTrack(host); // counts a decoder's Render calls
  if (host.pluginClosed)
    std::printf("the plug-in closed its window during frame %d\n", host.frame);
  // Stays all zero when the plug-in has no window, which prints as 0x0 at 0,0.
  RECT rect = {};
  HWND window = FindPluginWindow(host);
  if (window)
    GetWindowRect(window, &rect);
  // A plug-in thread's calls are added here from its own counter, since EndHostThread moves them
  // into hostRenders only once that thread has ended.
  std::printf(
      "ran %d frames: %d Render calls by the host, %d playing queries; plug-in window "
      "%ldx%ld at %ld,%ld\n",
      frames, host.hostRenders + (host.pluginThread ? host.pluginThread->renders.load() : 0),
      host.playingQueries, rect.right - rect.left, rect.bottom - rect.top, rect.left, rect.top);
  // CloseInLoop stands left of the `&&` so that it runs even when an earlier capture has already
  // cleared `ok`.
  if (args.closeInLoop && host.running)
    ok = CloseInLoop(host, plugin, args) && ok;
  StopModule(host);
  if (host.quitMs >= 0)
    std::printf("Quit took %d ms%s\n", host.quitMs,
                host.windowAfterQuit ? "; the plug-in window outlived it" : "");
  for (const std::string &stall : host.stalls)
    std::printf("stall: %s\n", stall.c_str());
  // Any stall fails the run, so this is read after StopModule, when the stalls noted up to then
  // are in the list.
  return ok && host.stalls.empty();
}

// Copies the DLL into <folder>\Plugins, and the settings file beside it,
// then runs that copy, as a player installed in that folder does.
bool StageInPlayerFolder(CommandLine &args, std::string *error) {
  const std::wstring folder = WideFromUtf8(args.playerFolder);
  const std::wstring plugins = folder + L"\\Plugins";
  const std::wstring dll = WideFromUtf8(args.dll);
  // Takes what follows the last separator. For a bare file name find_last_of returns npos, and
  // npos + 1 wraps to 0, which keeps the whole name.
  const std::wstring copy = plugins + L"\\" + dll.substr(dll.find_last_of(L"\\/") + 1);
  // The results are ignored because an existing folder also makes these calls fail; a folder that
  // is really missing makes the copy below fail. Only the last level is created, so the parent of
  // the player folder must exist.
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW(plugins.c_str(), nullptr);
  const std::wstring ini = plugins + L"\\plugin.ini";
  // FALSE lets a copy left by an earlier run be overwritten. The settings are copied only when a
  // file was given.
  if (!CopyFileW(dll.c_str(), copy.c_str(), FALSE) ||
      (!args.settings.empty() &&
       !CopyFileW(WideFromUtf8(args.settings).c_str(), ini.c_str(), FALSE))) {
    *error = "cannot copy into " + args.playerFolder + "\\Plugins";
    return false;
  }
  // From here on the copy is the DLL of the run, so this has to happen before main calls
  // LoadPlugin.
  args.dll = Utf8FromWide(copy);
  std::printf("player folder %s (code page %u)\n", args.playerFolder.c_str(), GetACP());
  return true;
}

bool RunConfig(Host &host, const Plugin &plugin, const CommandLine &args) {
  winampVisModule *module = plugin.header->getModule(args.config);
  if (!module) {
    std::printf("module %d: no such module\n", args.config);
    return false;
  }
  // The null poll becomes an empty function, which GuardTick skips: until the timeout the dialog
  // is left to the user. A dialog closed by the host is mentioned in the output but does not count
  // as a failure.
  bool closedInTime = CallConfig(host, plugin, module, nullptr, ConfigTimeoutMs);
  std::printf("module %d (%s): Config returned%s\n", args.config, module->description,
              closedInTime ? "" : " after the host closed its dialog");
  return true;
}

// The command line in UTF-8: the 8-bit one loses the letters of a folder's
// name that lie outside the code page.
std::vector<std::string> Utf8Arguments() {
  int count = 0;
  LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> words;
  // When the split fails `wide` is null and the list stays empty. Otherwise the array and its
  // strings are one block, which the single LocalFree releases.
  for (int i = 0; wide && i < count; ++i)
    words.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return words;
}

} // namespace

// Returns 2 for a command line that does not parse, and 1 when a later step fails. Staging and the
// WAV file come before the DLL is loaded, so their early returns have nothing to undo.
int main() {
  std::vector<std::string> words = Utf8Arguments();
  std::vector<char *> argv;
  // The pointers lead into the strings of `words`, which must not grow or change while `argv` is
  // in use.
  for (std::string &word : words)
    argv.push_back(word.data());
  // Ends the array with a null as a C argv does; the count passed on is that of `words` and leaves
  // it out.
  argv.push_back(nullptr);
  CommandLine args;
  std::string error;
  if (!ParseCommandLine(int(words.size()), argv.data(), args, &error)) {
    std::fprintf(stderr, "refhost: %s\n%s", error.c_str(), CommandLineUsage);
    return 2;
  }
  if (args.help) {
    std::fputs(CommandLineUsage, stdout);
    return 0;
  }
  if (!args.playerFolder.empty() && !StageInPlayerFolder(args, &error)) {
    std::fprintf(stderr, "refhost: %s\n", error.c_str());
    return 1;
  }
  if (!args.wav.empty()) {
    // The samples go straight into args.options, which must be complete before CreateHost receives
    // it.
    if (!LoadWav(args.wav.c_str(), args.options.signal.wav, &error)) {
      std::fprintf(stderr, "refhost: %s\n", error.c_str());
      return 1;
    }
    args.options.signal.kind = SignalKind::File;
  }
  Plugin plugin;
  if (!LoadPlugin(args.dll.c_str(), plugin, &error)) {
    std::fprintf(stderr, "refhost: %s\n", error.c_str());
    return 1;
  }
  Host host;
  if (!CreateHost(host, args.options)) {
    std::fprintf(stderr, "refhost: cannot create the main window\n");
    return 1;
  }
  bool ok = true;
  if (args.list)
    PrintListing(args, plugin);
  if (args.module >= 0)
    ok = RunModule(host, plugin, args);
  if (args.config >= 0)
    ok = RunConfig(host, plugin, args);
  // The host goes first: module records come from the DLL and are gone once it is freed.
  DestroyHost(host);
  UnloadPlugin(plugin);
  std::fflush(stdout);
  return ok ? 0 : 1;
}

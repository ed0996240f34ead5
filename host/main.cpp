// refhost: lists the modules of a plug-in DLL, or runs one of them for a
// number of frames and saves its window as PNG files at chosen frames.
#include "refhost.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

// A dialog opened by --config is closed after this long, so the host ends.
constexpr int ConfigTimeoutMs = 60000;

const char Usage[] =
    "usage: refhost <plugin.dll> [options]\n"
    "  --list              list the modules (the default without --module or --config)\n"
    "  --module N          run module N\n"
    "  --config N          call module N's Config entry instead of running it\n"
    "  --frames N          frames to run (default 120)\n"
    "  --signal S          music (default), silence, const:V (-128..255), full, sweep\n"
    "  --wav FILE          feed a 16-bit PCM WAV file instead\n"
    "  --once              hold silence at the end of the file instead of looping\n"
    "  --rect L,T,R,B      main window rectangle (default 100,100,375,216)\n"
    "  --playing A         answer to the playing query (default 1); or F:A,F:A,...\n"
    "                      to answer A from frame F on (frames count from 1)\n"
    "  --marker            mark the host in the record's userData\n"
    "  --frame-ms MS       frame period (default: the module's delayMs)\n"
    "  --capture F,F,...   save the plug-in window after these frames\n"
    "  --out DIR           folder for the PNG files (default .)\n"
    "  --name PREFIX       file name prefix (default: the module's name)\n"
    "hosts seen in the field, which break the calling contract:\n"
    "  --config-first IDS  before Init, Config with no window; click these control\n"
    "                      ids in its dialog (101 OK, 102 Cancel, 110 attach, ...)\n"
    "  --decoder           Render from a decoder thread of the host's own\n"
    "  --quit-thread       Quit from a stop thread of the host's own\n"
    "  --stop-blocks       wait for those threads without dispatching messages\n"
    "  --quit-after-close  Quit also after the plug-in's own Close\n"
    "  --keep-userdata     never write the record's userData\n"
    "  --close-host F      destroy the main window after frame F, before Quit\n";

struct Args {
  const char *dll = nullptr;
  bool list = false;
  int module = -1;
  int config = -1;
  int frames = 120;
  int closeHost = 0; // frame after which the main window is destroyed; 0 never
  const char *wav = nullptr;
  std::set<int> captures;
  std::string out = ".";
  std::string name;
  HostOptions options;
};

bool ParseInt(const char *text, int &value, int low, int high) {
  char *end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  if (end == text || *end || parsed < low || parsed > high)
    return false;
  value = int(parsed);
  return true;
}

// Comma-separated integers; `parse` takes each item's text.
template <typename Parse> bool ParseList(const char *text, Parse parse) {
  std::string items(text);
  size_t start = 0;
  for (;;) {
    size_t comma = items.find(',', start);
    std::string item = items.substr(start, comma - start);
    if (item.empty() || !parse(item))
      return false;
    if (comma == std::string::npos)
      return true;
    start = comma + 1;
  }
}

bool ParseRect(const char *text, RECT &rect) {
  std::vector<int> edges;
  bool ok = ParseList(text, [&](const std::string &item) {
    edges.push_back(0);
    return ParseInt(item.c_str(), edges.back(), -32768, 32767);
  });
  if (!ok || edges.size() != 4 || edges[2] <= edges[0] || edges[3] <= edges[1])
    return false;
  rect = {edges[0], edges[1], edges[2], edges[3]};
  return true;
}

bool ParsePlaying(const char *text, HostOptions &options) {
  if (!std::strchr(text, ':'))
    return ParseInt(text, options.playingAnswer, INT32_MIN, INT32_MAX);
  return ParseList(text, [&](const std::string &item) {
    size_t colon = item.find(':');
    PlayingStep step;
    bool ok = colon != std::string::npos &&
              ParseInt(item.substr(0, colon).c_str(), step.fromFrame, 1, 1000000) &&
              ParseInt(item.substr(colon + 1).c_str(), step.answer, INT32_MIN, INT32_MAX);
    options.playingSchedule.push_back(step);
    return ok;
  });
}

bool ParseArgs(int argc, char **argv, Args &args) {
  if (argc < 2 || argv[1][0] == '-')
    return false;
  args.dll = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--list") {
      args.list = true;
      continue;
    }
    if (flag == "--once") {
      args.options.signal.loop = false;
      continue;
    }
    if (flag == "--marker") {
      args.options.markHost = true;
      continue;
    }
    bool *field = flag == "--decoder"            ? &args.options.decoderThread
                  : flag == "--quit-thread"      ? &args.options.quitThread
                  : flag == "--quit-after-close" ? &args.options.quitAfterClose
                  : flag == "--keep-userdata"    ? &args.options.keepUserData
                                                 : nullptr;
    if (field) {
      *field = true;
      continue;
    }
    if (flag == "--stop-blocks") {
      args.options.stopWait = StopWait::Block;
      continue;
    }
    if (i + 1 == argc) {
      std::fprintf(stderr, "refhost: %s needs a value\n", flag.c_str());
      return false;
    }
    const char *value = argv[++i];
    bool ok = true;
    if (flag == "--module") {
      ok = ParseInt(value, args.module, 0, 1000);
    } else if (flag == "--config") {
      ok = ParseInt(value, args.config, 0, 1000);
    } else if (flag == "--frames") {
      ok = ParseInt(value, args.frames, 0, 1000000);
    } else if (flag == "--signal") {
      ok = ParseSignal(value, args.options.signal);
    } else if (flag == "--wav") {
      args.wav = value;
    } else if (flag == "--rect") {
      ok = ParseRect(value, args.options.mainRect);
    } else if (flag == "--playing") {
      ok = ParsePlaying(value, args.options);
    } else if (flag == "--frame-ms") {
      ok = ParseInt(value, args.options.frameMs, 1, 1000);
    } else if (flag == "--capture") {
      ok = ParseList(value, [&](const std::string &item) {
        int frame;
        return ParseInt(item.c_str(), frame, 1, 1000000) && args.captures.insert(frame).second;
      });
    } else if (flag == "--config-first") {
      ok = ParseList(value, [&](const std::string &item) {
        args.options.configFirst.push_back(0);
        return ParseInt(item.c_str(), args.options.configFirst.back(), 1, 65535);
      });
    } else if (flag == "--close-host") {
      ok = ParseInt(value, args.closeHost, 1, 1000000);
    } else if (flag == "--out") {
      args.out = value;
    } else if (flag == "--name") {
      args.name = value;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "refhost: bad option %s %s\n", flag.c_str(), value);
      return false;
    }
  }
  if (args.module >= 0 && args.config >= 0)
    return false;
  args.list |= args.module < 0 && args.config < 0;
  return true;
}

// "VU-Meter" -> "vu_meter".
std::string FilePrefix(const char *description) {
  std::string prefix;
  for (const char *c = description ? description : "module"; *c; ++c) {
    bool word = std::isalnum(static_cast<unsigned char>(*c));
    if (word)
      prefix += char(std::tolower(static_cast<unsigned char>(*c)));
    else if (!prefix.empty() && prefix.back() != '_')
      prefix += '_';
  }
  return prefix.empty() ? "module" : prefix;
}

void PrintListing(const Args &args, const Plugin &plugin) {
  const char *description = plugin.header->description;
  std::printf("%s: %s (version 0x%x)\n", args.dll, description ? description : "(no description)",
              unsigned(plugin.header->version));
  for (const ModuleInfo &module : ListModules(plugin))
    std::printf("  module %d: %s\n", module.index, module.description.c_str());
}

void SaveCapture(Host &host, const Args &args, const std::string &prefix, int frame, bool &ok) {
  HWND window = FindPluginWindow(host);
  Image image;
  char file[32];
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

bool RunModule(Host &host, const Plugin &plugin, const Args &args) {
  if (!StartModule(host, plugin, args.module)) {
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
    std::filesystem::create_directories(args.out, error);
  }
  bool ok = true;
  if (host.config.shown)
    std::printf("Config before Init: dialog owned by %s, the main window %s\n",
                host.config.owner == host.mainWindow ? "the main window" : "another window",
                host.config.ownerEnabled ? "took input (not modal)" : "disabled (modal)");
  int frames = RunFrames(host, args.frames, [&](Host &h, int frame) {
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
  RECT rect = {};
  HWND window = FindPluginWindow(host);
  if (window)
    GetWindowRect(window, &rect);
  std::printf("ran %d frames: %d Render calls by the host, %d playing queries; plug-in window "
              "%ldx%ld at %ld,%ld\n",
              frames, host.hostRenders, host.playingQueries, rect.right - rect.left,
              rect.bottom - rect.top, rect.left, rect.top);
  StopModule(host);
  if (host.quitMs >= 0)
    std::printf("Quit took %d ms%s\n", host.quitMs,
                host.windowAfterQuit ? "; the plug-in window outlived it" : "");
  for (const std::string &stall : host.stalls)
    std::printf("stall: %s\n", stall.c_str());
  return ok && host.stalls.empty();
}

bool RunConfig(Host &host, const Plugin &plugin, const Args &args) {
  winampVisModule *module = plugin.header->getModule(args.config);
  if (!module) {
    std::printf("module %d: no such module\n", args.config);
    return false;
  }
  bool closedInTime = CallConfig(host, plugin, module, nullptr, ConfigTimeoutMs);
  std::printf("module %d (%s): Config returned%s\n", args.config, module->description,
              closedInTime ? "" : " after the host closed its dialog");
  return true;
}

} // namespace

int main(int argc, char **argv) {
  Args args;
  if (!ParseArgs(argc, argv, args)) {
    std::fputs(Usage, stderr);
    return 2;
  }
  std::string error;
  if (args.wav) {
    if (!LoadWav(args.wav, args.options.signal.wav, &error)) {
      std::fprintf(stderr, "refhost: %s\n", error.c_str());
      return 1;
    }
    args.options.signal.kind = SignalKind::File;
  }
  Plugin plugin;
  if (!LoadPlugin(args.dll, plugin, &error)) {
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
  DestroyHost(host);
  UnloadPlugin(plugin);
  std::fflush(stdout);
  return ok ? 0 : 1;
}

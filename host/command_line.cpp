// The reference host's command line, read with the runtime's getopt_long.
#include "command_line.h"

#include <getopt.h>

#include <cstdlib>
#include <cstring>
#include <vector>

// Turns the host's argument list into a CommandLine. ParseCommandLine walks the arguments with
// getopt_long, whose table maps each long name to an Option id, and hands each id with its text to
// Apply, which stores the checked value through the small Parse helpers. Rules that span several
// options wait until the scan is over, so options may come in any order. Each helper answers false
// for bad text, and the first false ends the scan with a message; by then the CommandLine may be
// partly filled, so a caller should use it only after true.
const char CommandLineUsage[] =
    "usage: refhost <plugin.dll> [options]\n"
    "  --help              print this text\n"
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
    "  --close-host F      destroy the main window after frame F, before Quit\n"
    "  --close-in LOOP     after the frames, open LOOP and close the player inside it:\n"
    "                      Quit and FreeLibrary from the main window's procedure, or\n"
    "                      with --quit-thread from a stop thread (--stop-blocks: the\n"
    "                      procedure waits for it); LOOP is menu, config (the Config\n"
    "                      entry) or a command id for the window (1 About, 2 Config)\n"
    "players and desktops:\n"
    "  --getter-calls I,I  call getModule with these indices right before Init, and\n"
    "                      start the record the module's index gave (0,1,2: a listing)\n"
    "  --plugin-thread     Init, Render and Quit from a plug-in thread of the host's own\n"
    "  --relist-at F       at frame F load the DLL again, list its modules, free it\n"
    "  --minimise-at F     minimise the main window at frame F\n"
    "  --restore-at F      restore it at frame F\n"
    "  --player-folder DIR copy the DLL into DIR\\Plugins (any name; the code page is\n"
    "                      the environment's, LANG under Wine) and run it from there\n"
    "  --settings FILE     with --player-folder, copy FILE as the plugin.ini beside it,\n"
    "                      for example a stored place on a monitor that has gone\n";

namespace {

// Takes the whole text or nothing: `end == text` rejects text without digits and `*end` rejects a
// tail, as in "12x". Both ends of the range are allowed, and `value` keeps its old content on
// failure.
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
    // With no comma left, the huge count is cut at the end of the string, so the last item needs
    // no case of its own. "5,12" gives "5" with the comma at 1, then "12" from position 2.
    std::string item = items.substr(start, comma - start);
    // An empty item fails, which covers empty text, "5,,6" and a trailing comma. Items before the
    // bad one have already gone to `parse`.
    if (item.empty() || !parse(item))
      return false;
    if (comma == std::string::npos)
      return true;
    start = comma + 1;
  }
}

// Comma-separated integers from `low` to `high`, appended to `values`.
bool ParseIntList(const char *text, std::vector<int> &values, int low, int high) {
  return ParseList(text, [&](const std::string &item) {
    // The slot is added first so that ParseInt can write straight into it; a bad item leaves its 0
    // behind, so the list counts only when the result is true. Giving the option twice extends the
    // list.
    values.push_back(0);
    return ParseInt(item.c_str(), values.back(), low, high);
  });
}

bool ParseRect(const char *text, RECT &rect) {
  std::vector<int> edges;
  // The right and bottom edges must lie beyond the left and top ones, so an empty or inverted
  // rectangle is refused; 100,100,375,216 passes as 275 by 116. `rect` is written only after every
  // check.
  if (!ParseIntList(text, edges, -32768, 32767) || edges.size() != 4 || edges[2] <= edges[0] ||
      edges[3] <= edges[1])
    return false;
  rect = {edges[0], edges[1], edges[2], edges[3]};
  return true;
}

bool ParsePlaying(const char *text, HostOptions &options) {
  // A colon anywhere selects the schedule form. Without one the text is a single answer and the
  // schedule stays as it was.
  if (!std::strchr(text, ':'))
    return ParseInt(text, options.playingAnswer, INT32_MIN, INT32_MAX);
  return ParseList(text, [&](const std::string &item) {
    size_t colon = item.find(':');
    PlayingStep step;
    // The first colon splits the item, so "50:0" means answer 0 from frame 50, and "1:2:3" fails
    // because "2:3" is no integer. Steps keep the order in which they were typed; nothing here
    // sorts them or compares their frames.
    bool ok = colon != std::string::npos &&
              ParseInt(item.substr(0, colon).c_str(), step.fromFrame, 1, 1000000) &&
              ParseInt(item.substr(colon + 1).c_str(), step.answer, INT32_MIN, INT32_MAX);
    options.playingSchedule.push_back(step);
    return ok;
  });
}

// Ids start at 256, above every character code, so none can be mistaken for the '?' that
// getopt_long returns on an error. A new option needs an id here, a row in Options and a case in
// Apply.
enum Option : int {
  OptHelp = 256,
  OptList,
  OptModule,
  OptConfig,
  OptFrames,
  OptSignal,
  OptWav,
  OptOnce,
  OptRect,
  OptPlaying,
  OptMarker,
  OptFrameMs,
  OptCapture,
  OptOut,
  OptName,
  OptConfigFirst,
  OptDecoder,
  OptQuitThread,
  OptStopBlocks,
  OptQuitAfterClose,
  OptKeepUserData,
  OptCloseHost,
  OptCloseIn,
  OptGetterCalls,
  OptPluginThread,
  OptRelistAt,
  OptMinimiseAt,
  OptRestoreAt,
  OptPlayerFolder,
  OptSettings,
};

// The null flag pointer makes getopt_long return the id itself, and the zero row ends the table.
// required_argument guarantees a non-null value, which is why Apply uses it unchecked. An exact
// name wins over a longer one, so --config is not confused with --config-first.
const option Options[] = {
    {"help", no_argument, nullptr, OptHelp},
    {"list", no_argument, nullptr, OptList},
    {"module", required_argument, nullptr, OptModule},
    {"config", required_argument, nullptr, OptConfig},
    {"frames", required_argument, nullptr, OptFrames},
    {"signal", required_argument, nullptr, OptSignal},
    {"wav", required_argument, nullptr, OptWav},
    {"once", no_argument, nullptr, OptOnce},
    {"rect", required_argument, nullptr, OptRect},
    {"playing", required_argument, nullptr, OptPlaying},
    {"marker", no_argument, nullptr, OptMarker},
    {"frame-ms", required_argument, nullptr, OptFrameMs},
    {"capture", required_argument, nullptr, OptCapture},
    {"out", required_argument, nullptr, OptOut},
    {"name", required_argument, nullptr, OptName},
    {"config-first", required_argument, nullptr, OptConfigFirst},
    {"decoder", no_argument, nullptr, OptDecoder},
    {"quit-thread", no_argument, nullptr, OptQuitThread},
    {"stop-blocks", no_argument, nullptr, OptStopBlocks},
    {"quit-after-close", no_argument, nullptr, OptQuitAfterClose},
    {"keep-userdata", no_argument, nullptr, OptKeepUserData},
    {"close-host", required_argument, nullptr, OptCloseHost},
    {"close-in", required_argument, nullptr, OptCloseIn},
    {"getter-calls", required_argument, nullptr, OptGetterCalls},
    {"plugin-thread", no_argument, nullptr, OptPluginThread},
    {"relist-at", required_argument, nullptr, OptRelistAt},
    {"minimise-at", required_argument, nullptr, OptMinimiseAt},
    {"restore-at", required_argument, nullptr, OptRestoreAt},
    {"player-folder", required_argument, nullptr, OptPlayerFolder},
    {"settings", required_argument, nullptr, OptSettings},
    {nullptr, 0, nullptr, 0},
};

// Answers true so that an option without a value can be handled in one return statement.
bool Set(bool &flag) {
  flag = true;
  return true;
}

// "menu", "config" or a command id.
bool ParseLoop(const char *text, CommandLine &line) {
  line.closeInLoop = true;
  // Text that is neither word is provisionally taken as a command id; the return below then
  // decides whether it is a number. So "1" gives Command with closeCommand 1, while "about" fails.
  line.closeIn = !std::strcmp(text, "menu")     ? LoopOpen::Menu
                 : !std::strcmp(text, "config") ? LoopOpen::Config
                                                : LoopOpen::Command;
  return line.closeIn != LoopOpen::Command || ParseInt(text, line.closeCommand, 1, 65535);
}

// One option and its value, if it takes one; false when the value is bad.
bool Apply(int option, const char *value, CommandLine &line) {
  HostOptions &host = line.options;
  // When an option is repeated, plain values are overwritten by the last one, while the list
  // options add to what is there.
  switch (option) {
  case OptList:
    return Set(line.list);
  case OptModule:
    return ParseInt(value, line.module, 0, 1000);
  case OptConfig:
    return ParseInt(value, line.config, 0, 1000);
  case OptFrames:
    return ParseInt(value, line.frames, 0, 1000000);
  case OptSignal:
    return ParseSignal(value, host.signal);
  case OptWav:
    line.wav = value;
    return true;
  case OptOnce:
    host.signal.loop = false;
    return true;
  case OptRect:
    return ParseRect(value, host.mainRect);
  case OptPlaying:
    return ParsePlaying(value, host);
  case OptMarker:
    return Set(host.markHost);
  case OptFrameMs:
    return ParseInt(value, host.frameMs, 1, 1000);
  case OptCapture:
    // The insertion reports whether the frame was new, so a duplicate is an error: "5,5" fails,
    // and so does a second --capture naming a frame already held.
    return ParseList(value, [&](const std::string &item) {
      int frame;
      return ParseInt(item.c_str(), frame, 1, 1000000) && line.captures.insert(frame).second;
    });
  case OptOut:
    line.out = value;
    return true;
  case OptName:
    line.name = value;
    return true;
  case OptConfigFirst:
    return ParseIntList(value, host.configFirst, 1, 65535);
  case OptDecoder:
    return Set(host.decoderThread);
  case OptQuitThread:
    return Set(host.quitThread);
  case OptStopBlocks:
    host.stopWait = StopWait::Block;
    return true;
  case OptQuitAfterClose:
    return Set(host.quitAfterClose);
  case OptKeepUserData:
    return Set(host.keepUserData);
  case OptCloseHost:
    return ParseInt(value, line.closeHost, 1, 1000000);
  case OptCloseIn:
    return ParseLoop(value, line);
  case OptGetterCalls:
    // Negative indices are accepted, so the getter can also be called with an index that names no
    // module.
    return ParseIntList(value, host.getterCalls, -1000, 1000);
  case OptPluginThread:
    return Set(host.pluginThread);
  case OptRelistAt:
    return ParseInt(value, host.relistAtFrame, 1, 1000000);
  case OptMinimiseAt:
    return ParseInt(value, host.minimiseAtFrame, 1, 1000000);
  case OptRestoreAt:
    return ParseInt(value, host.restoreAtFrame, 1, 1000000);
  case OptPlayerFolder:
    line.playerFolder = value;
    // An empty folder is refused because the check after the scan reads an empty string as "not
    // given"; the settings file follows the same rule.
    return !line.playerFolder.empty();
  case OptSettings:
    line.settings = value;
    return !line.settings.empty();
  }
  // Reached only by an id without a case above, which the caller then reports as a bad value.
  // OptHelp never comes here, as ParseCommandLine handles it first.
  return false;
}

} // namespace

bool ParseCommandLine(int argc, char **argv, CommandLine &line, std::string *error) {
  auto fail = [&](const std::string &why) {
    if (error)
      *error = why;
    return false;
  };
  optind = 0; // a fresh scan: the runtime's parser keeps its place between calls
  opterr = 0; // the caller says what went wrong
  // The empty short-option string leaves only long names valid. A required value is taken even
  // when it starts with a dash, so "--getter-calls -1" works.
  for (int option; (option = getopt_long(argc, argv, "", Options, nullptr)) != -1;) {
    // Help ends the scan at once, so it needs no DLL and skips the later checks; a bad option
    // before it still fails first.
    if (option == OptHelp)
      return Set(line.help);
    const char *given = argv[optind - 1];
    if (option == '?')
      return fail(std::string("unknown option or missing value: ") + given);
    if (!Apply(option, optarg, line))
      return fail(std::string("bad value for ") + given + ": " + (optarg ? optarg : ""));
  }
  // getopt_long moves the other arguments behind the options, so the DLL may stand anywhere. With
  // argc 4 and "x.dll --module 0", optind ends at 3, the one argument left.
  if (optind != argc - 1)
    return fail("give exactly one plug-in DLL");
  line.dll = argv[optind];
  // A negative number means "not given": both options accept only values from 0 up, so a given one
  // always shows here.
  if (line.module >= 0 && line.config >= 0)
    return fail("--module and --config exclude each other");
  if (!line.settings.empty() && line.playerFolder.empty())
    return fail("--settings needs --player-folder: it never writes beside the DLL given");
  if (line.closeInLoop && line.module < 0)
    return fail("--close-in needs --module: the loops belong to a running module");
  // Adds the default without cancelling an explicit --list, which stays set beside --module or
  // --config.
  line.list |= line.module < 0 && line.config < 0;
  return true;
}

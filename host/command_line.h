// The reference host's command line: which module to run or configure, how
// the host behaves, and what to capture.
#pragma once

#include "refhost.h"

#include <set>
#include <string>

struct CommandLine {
  std::string dll;
  bool help = false; // --help: print the usage and nothing else
  bool list = false; // also when neither a module nor a Config is asked for
  int module = -1;
  int config = -1;
  int frames = 120;
  int closeHost = 0; // frame after which the main window is destroyed; 0 never
  // --close-in: after the frames, the player closes inside this loop (see CloseInsideLoop)
  bool closeInLoop = false;
  LoopOpen closeIn = LoopOpen::Menu;
  int closeCommand = 0; // LoopOpen::Command's id
  std::string wav;
  std::set<int> captures;
  std::string out = ".";
  std::string name;
  std::string playerFolder; // UTF-8, as every text of the line
  std::string settings;
  HostOptions options;
};

extern const char CommandLineUsage[];

// Options may stand before or after the DLL's path. False, with the reason
// in `error`, when the line does not parse. --help needs no DLL and ends
// the scan.
bool ParseCommandLine(int argc, char **argv, CommandLine &line, std::string *error);

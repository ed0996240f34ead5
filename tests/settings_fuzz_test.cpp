// Fuzz of plugin.ini: random and malformed files (numbers far out of range,
// lines of tens of kilobytes, NULs and 0xFF bytes, sections and keys twice,
// lines without '=' or ']', stray line ends) read by LoadSettings through the
// platform's private-profile reader. Afterwards Mode holds the stored value
// when the reader gives one from 0 to 255 and its old value otherwise, and X
// and Y hold what the reader gives or their old values; reading changes no
// byte of the file. For some of the files the module runs: its window opens
// where the settings say, and Quit leaves its section reading back Mode, X
// and Y as they are in memory, and leaves the file byte for byte as the same
// three writes through the platform's writer leave a copy of it. That writer
// rewrites the whole file as it parsed it, and not always as it was: it drops
// a "[]" line (a section with an empty name), so that the keys under it fall
// into the section above, which may be the other module's. The copy shows
// what the writer does; a difference is what the plug-in did.
//
// VIS_FUZZ_FILES sets the number of random files (default 600) and
// VIS_FUZZ_SEED the seed (default 1); a failure prints both and the file.
#include "entry_internal.h"
#include "plugin_fixture.h"
#include "process_watch.h"

#include <cstdlib>
#include <random>

namespace {

const char *const Sections[] = {"QZVis 1.1 Analyzer", "QZVis 1.1 VU-Meter"};

// The file's bytes as C text, so that a failure shows the file that caused it.
std::string Printable(const std::string &bytes) {
  std::string out;
  for (unsigned char c : bytes.substr(0, 400)) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += char(c);
    } else {
      char escape[8];
      wsprintfA(escape, "\\x%02X", c);
      out += escape;
    }
  }
  return out + (bytes.size() > 400 ? "... (" + std::to_string(bytes.size()) + " bytes)" : "");
}

class SettingsFuzz : public PluginRun {
protected:
  std::mt19937 rng;
  FaultWatch faults;
  const std::string path = testing_host::IniPath();
  const std::wstring widePath = WideFromUtf8(path); // for the platform's reader
  // The copy that the test writes to through the platform's writer.
  const std::wstring referencePath = WideFromUtf8(TestDir() + "\\reference.ini");

  int Random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
  bool Chance(int oneIn) { return Random(1, oneIn) == 1; }

  std::string Value() {
    static const char *const notable[] = {
        "99999999999", "-1",          "-2147483649", "2147483648", "4294967296", "4294967297",
        "256",         "255",         "0",           "-0",         "+7",         " 12",
        "0x1F",        "1e3",         "12abc",       "",           "--5",        "=3",
        "2147483647",  "-2147483648", "0009",        "\t4",        "8 9",        "\"5\""};
    switch (Random(0, 5)) {
    case 0:
      return notable[Random(0, int(std::size(notable)) - 1)];
    case 1:
      return std::to_string(int32_t(rng()));
    case 2:
      return std::to_string(Random(-300, 300));
    case 3: // digits, now and then tens of kilobytes of them
      return (Chance(2) ? "-" : "") +
             std::string(size_t(Chance(8) ? Random(10000, 40000) : Random(11, 40)),
                         char('0' + Random(0, 9)));
    case 4:
      return Junk(Random(0, 30));
    default:
      return std::to_string(Random(0, 255));
    }
  }

  std::string Junk(int length) {
    std::string s;
    for (int i = 0; i < length; ++i)
      s += char(Chance(4) ? "\0\xFF\r\n[]=;"[Random(0, 8)] : Random(0, 255));
    return s;
  }

  std::string Line() {
    static const char *const keys[] = {"Mode", "X", "Y", "mode", " Mode", "Mode ", "x", "Z", ""};
    switch (Random(0, 9)) {
    case 0:
      return "[" + std::string(Sections[Random(0, 1)]) + "]";
    case 1: // a section header gone wrong
      switch (Random(0, 4)) {
      case 0:
        return "[" + std::string(Sections[Random(0, 1)]);
      case 1:
        return "[ " + std::string(Sections[Random(0, 1)]) + " ]";
      case 2:
        return "[" + std::string(Sections[Random(0, 1)]) + "]" + Junk(5);
      case 3:
        return "[qzvis 1.1 analyzer]";
      default:
        return "[Other]";
      }
    case 2: // a key without '='
      return std::string(keys[Random(0, 2)]) + Value();
    case 3:
      return std::string(";") + keys[Random(0, 2)] + "=5";
    case 4: // a long line, now and then of tens of kilobytes
      return Junk(Chance(4) ? Random(10000, 60000) : Random(40, 400));
    case 5:
      return Junk(Random(0, 40));
    case 6:
      return "";
    default:
      return keys[Random(0, int(std::size(keys)) - 1)] + std::string(Chance(5) ? " = " : "=") +
             Value();
    }
  }

  std::string RandomFile() {
    static const char *const ends[] = {"\r\n", "\n", "\r", "\r\r\n", ""};
    std::string file;
    for (int i = Random(0, 40); i > 0; --i)
      file += Line() + ends[Chance(4) ? Random(0, 4) : 0];
    return file;
  }

  static void WriteIni(const std::wstring &file, const std::string &bytes) {
    // Three nulls make the platform drop its cached copy of the file.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
    WriteFileBytes(file, bytes);
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
  }

  // `file` as it was before Quit, with Quit's three writes made to a copy of
  // it through the platform's writer itself, in the order Quit makes them.
  std::string WrittenByPlatform(const std::string &file, const char *section, int32_t mode,
                                int32_t x, int32_t y) const {
    WriteIni(referencePath, file);
    const std::wstring wideSection = WideFromUtf8(section);
    const std::pair<const wchar_t *, int32_t> keys[] = {{L"Mode", mode}, {L"X", x}, {L"Y", y}};
    for (const auto &[key, value] : keys)
      WritePrivateProfileStringW(wideSection.c_str(), key, std::to_wstring(value).c_str(),
                                 referencePath.c_str());
    const std::string bytes = ReadFileBytes(referencePath);
    DeleteFileW(referencePath.c_str());
    return bytes;
  }

  std::string ReadKey(const char *section, const char *key) const {
    static wchar_t text[64];
    GetPrivateProfileStringW(WideFromUtf8(section).c_str(), WideFromUtf8(key).c_str(), L"(none)",
                             text, DWORD(std::size(text)), widePath.c_str());
    return Utf8FromWide(text);
  }

  int32_t ReadInt(const char *section, const char *key, int32_t fallback) const {
    return int32_t(GetPrivateProfileIntW(WideFromUtf8(section).c_str(), WideFromUtf8(key).c_str(),
                                         fallback, widePath.c_str()));
  }

  struct Settings {
    uint8_t mode;
    int32_t x, y;
  };

  // What the reader gives for `section`, applied to `old` as the settings
  // are: an in-range Mode, and X and Y for a free window.
  Settings Expected(const char *section, Settings old) const {
    const int32_t mode = ReadInt(section, "Mode", -1);
    Settings e = old;
    if (mode >= 0 && mode <= 255)
      e.mode = uint8_t(mode);
    if (!(e.mode & ModeAttached)) {
      e.x = ReadInt(section, "X", old.x);
      e.y = ReadInt(section, "Y", old.y);
    }
    return e;
  }

  // The settings in memory made `old` as a player's earlier loads leave
  // them: a file with a free window's place, then one with `old`'s Mode
  // alone, which a docked Mode needs, as it reads no place. The first fault
  // found, or "".
  std::string LoadEarlier(const winampVisModule *record, int index, Settings old) {
    WriteIni(widePath, SettingsSection(ModuleNames[index], 0, old.x, old.y));
    LoadSettings(record);
    WriteIni(widePath,
             "[" + std::string(Sections[index]) + "]\r\nMode=" + std::to_string(old.mode) + "\r\n");
    LoadSettings(record);
    if (Placement.Mode != old.mode || Placement.WindowX != old.x || Placement.WindowY != old.y)
      return "the earlier files loaded Mode " + std::to_string(Placement.Mode) + ", X " +
             std::to_string(Placement.WindowX) + ", Y " + std::to_string(Placement.WindowY) +
             ", not Mode " + std::to_string(old.mode) + ", X " + std::to_string(old.x) + ", Y " +
             std::to_string(old.y);
    return "";
  }

  // Loads `file` over random settings that earlier files left in memory;
  // with `run`, also opens the window and quits. The first fault found, or "".
  std::string Try(const std::string &file, bool run) {
    const int index = Random(0, 1);
    const Settings old = {uint8_t(Random(0, 255)), Random(-3000, 3000), Random(-3000, 3000)};
    winampVisModule *record = GetModule(index);
    record->hDllInstance = GetModuleHandleA(nullptr);
    if (std::string f = LoadEarlier(record, index, old); !f.empty())
      return f;
    WriteIni(widePath, file);
    const Settings e = Expected(Sections[index], old);
    LoadSettings(record);
    if (faults.Count())
      return "fault in LoadSettings: " + faults.FirstFault();
    if (Placement.Mode != e.mode || Placement.WindowX != e.x || Placement.WindowY != e.y)
      return "loaded Mode " + std::to_string(Placement.Mode) + ", X " +
             std::to_string(Placement.WindowX) + ", Y " + std::to_string(Placement.WindowY) +
             "; the reader gives Mode " + std::to_string(e.mode) + ", X " + std::to_string(e.x) +
             ", Y " + std::to_string(e.y);
    if (FileBytes(path) != file)
      return "reading changed the file";
    if (!run)
      return "";

    // The whole run: Init reads the same file again from the same settings.
    if (std::string f = LoadEarlier(record, index, old); !f.empty())
      return f;
    moduleIndex = index;
    settings = file;
    if (Start() != 0 || !ModuleLife.VisWindow)
      return "Init failed";
    RECT r;
    GetWindowRect(ModuleLife.VisWindow, &r);
    const bool docked = e.mode & ModeAttached;
    const int32_t height = index ? VUMeterHeight : AnalyzerHeight;
    int32_t x = docked ? hostRect.left : e.x;
    int32_t y = !docked ? e.y : e.mode & ModeAtTop ? hostRect.top - height : hostRect.bottom;
    // A free window keeps its stored place while eight by eight of its
    // pixels show on the work area; else it lies wholly inside it.
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const auto shown = [](int64_t from, int64_t to, int64_t low, int64_t high) {
      return std::min(to, high) - std::max(from, low);
    };
    if (!docked && (shown(x, int64_t(x) + SkinWidth, work.left, work.right) < 8 ||
                    shown(y, int64_t(y) + height, work.top, work.bottom) < 8)) {
      if (Placement.WindowX < work.left || Placement.WindowX + SkinWidth > work.right ||
          Placement.WindowY < work.top || Placement.WindowY + height > work.bottom)
        return "a place off the work area, " + std::to_string(x) + "," + std::to_string(y) +
               ", opened at " + std::to_string(Placement.WindowX) + "," +
               std::to_string(Placement.WindowY);
      x = Placement.WindowX;
      y = Placement.WindowY;
    }
    // The platform keeps windows within 16-bit coordinates: a place beyond
    // them is checked in memory alone.
    const bool placeable = std::abs(x) < 30000 && std::abs(y) < 30000;
    if (Placement.Mode != e.mode || Placement.WindowX != x || Placement.WindowY != y ||
        (placeable && (r.left != x || r.top != y)))
      return "window at " + std::to_string(r.left) + "," + std::to_string(r.top) + " with Mode " +
             std::to_string(Placement.Mode) + ", expected " + std::to_string(x) + "," +
             std::to_string(y) + " with Mode " + std::to_string(e.mode);
    Frames(3);
    module->Quit(module);
    module = nullptr;
    if (faults.Count())
      return "fault in the run: " + faults.FirstFault();
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, widePath.c_str());
    const char *own = Sections[index];
    if (ReadKey(own, "Mode") != std::to_string(e.mode) || ReadKey(own, "X") != std::to_string(x) ||
        ReadKey(own, "Y") != std::to_string(y))
      return "after Quit the section reads Mode " + ReadKey(own, "Mode") + ", X " +
             ReadKey(own, "X") + ", Y " + ReadKey(own, "Y") + ", expected " +
             std::to_string(e.mode) + ", " + std::to_string(x) + ", " + std::to_string(y);
    const std::string written = FileBytes(path);
    const std::string expected = WrittenByPlatform(file, own, e.mode, x, y);
    if (written != expected)
      return "after Quit the file holds \"" + Printable(written) +
             "\", where the same writes through the platform's writer give \"" +
             Printable(expected) + "\"";
    Stop();
    return "";
  }
};

TEST_F(SettingsFuzz, MalformedFilesLeaveSaneSettings) {
  const int files = EnvNumber("VIS_FUZZ_FILES", 600);
  const int seed = EnvNumber("VIS_FUZZ_SEED", 1);
  rng.seed(uint32_t(seed));
  const std::string longLine(50000, '7');
  const std::string notable[] = {
      "[QZVis 1.1 Analyzer]\r\nMode=99999999999\r\n",
      "[QZVis 1.1 Analyzer]\r\nMode=-1\r\nX=1\r\n",
      "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=-2147483649\r\nY=2147483648\r\n",
      "[QZVis 1.1 Analyzer]\r\nMode=4294967297\r\n",
      "[QZVis 1.1 Analyzer]\r\nMode=" + longLine + "\r\nX=" + longLine + "\r\n",
      "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=" + longLine + "\r\nY=-" + longLine + "\r\n",
      std::string("[QZVis 1.1 Analyzer]\r\nMode=\0"
                  "0\r\nX=\xFF\xFE\r\n",
                  36),
      std::string("\xFF\xFE[\0Q\0Z\0", 8) + "Mode=0\r\n",
      "[QZVis 1.1 Analyzer]\r\nMode=0\r\n[QZVis 1.1 Analyzer]\r\nMode=1\r\nX=5\r\nX=6\r\n",
      "[QZVis 1.1 Analyzer\r\nMode=0\r\nX 5\r\nY=\r\n",
      "Mode=0\r\nX=5\r\n[QZVis 1.1 VU-Meter]\r\nMode=0\r\n",
      "[QZVis 1.1 Analyzer]Mode=0\nX=5\rY=6",
      // Sections with an empty name, whose keys the platform's writer moves
      // into the section above: either module's run changes the other's.
      "[QZVis 1.1 Analyzer]\r\nMode=0\r\n[]\r\nMode=93\r\nX=7\r\n"
      "[QZVis 1.1 VU-Meter]\r\n[]\r\nMode=94\r\n",
      "",
  };
  for (const std::string &file : notable) {
    for (int k = 0; k < 2; ++k) {
      const std::string fault = Try(file, k == 1);
      ASSERT_EQ(fault, "") << "file \"" << Printable(file) << "\"";
    }
  }
  for (int i = 0; i < files; ++i) {
    const std::string file = RandomFile();
    const std::string fault = Try(file, i % 10 == 0);
    ASSERT_EQ(fault, "") << "seed " << seed << ", file " << i << " \"" << Printable(file) << "\"";
  }
  EXPECT_EQ(faults.Count(), 0) << faults.FirstFault();
}

} // namespace

// The installer and uninstaller as the player's users run them, under Wine:
// silent installs of each build into fresh folders and over an install, the
// plug-in's own sections removed from the shared plugin.ini by the
// uninstaller and every other byte kept, the player's folder found from what
// the player recorded or given as its Plugins folder, the build kept on an
// upgrade, an entry per folder, every exit code with the earlier build left
// in place, the wizard's pages and message boxes, and one version across
// the DLLs, their headers and the installer.
#include "builds.h"
#include "checks.h"
#include "resource.h"
#include "vis_version.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

const char UninstallRoot[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char PlayerUserKey[] = "Software\\Winamp";
const char PlayerUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Winamp";
const char PlayerWindowClass[] = "Winamp v1.x";

const char Uninstaller[] = "uninstall_vis_qz.exe";
// What the installer puts beside the DLL.
const char ReadmeName[] = "vis_qz.txt";
const char LicenseName[] = "vis_qz_license.txt";

// Exit codes of the installer and the uninstaller.
enum Exit : DWORD {
  Installed = 0,
  Cancelled = 1,
  BadCommandLine = 2,
  PlayerRunning = 3,
  InUse = 4,
  NotWritable = 5,
  NoPlayer = 6,
};

// The platform's form of a path: backslashes, as the installer's /D= wants.
std::string Native(std::string path) {
  for (char &c : path)
    if (c == '/')
      c = '\\';
  return path;
}

std::string DistDll(char variant) {
  return std::string(VIS_DIST_DIR) + "/" + variant + "/vis_qz.dll";
}

std::string Readme(char variant) {
  return std::string(VIS_TEXTS_DIR) + "/" + variant + "/vis_qz.txt";
}

// A fresh, empty folder of the test's own.
std::string FreshDir(const std::string &name) {
  const std::string dir = TestDir() + "/installer/" + name;
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::u8path(dir), error);
  std::filesystem::create_directories(std::filesystem::u8path(dir), error);
  EXPECT_FALSE(error) << dir;
  return dir;
}

// Starts a command line, its standard error output `errors` when given; the
// process handle, or null after a failure.
HANDLE StartProcess(const std::string &commandLine, HANDLE errors = nullptr) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (errors) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = errors;
  }
  PROCESS_INFORMATION process = {};
  std::wstring line = WideFromUtf8(commandLine);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, errors != nullptr, 0, nullptr,
                      nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << commandLine;
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

// Waits for a process to end and returns its exit code; a process still
// running at the deadline is ended and fails the test.
DWORD EndOf(HANDLE process, DWORD timeoutMs = 60000) {
  if (!process)
    return DWORD(-1);
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "still running after " << timeoutMs << " ms";
    TerminateProcess(process, 1);
  } else {
    GetExitCodeProcess(process, &code);
  }
  CloseHandle(process);
  return code;
}

DWORD RunProcess(const std::string &commandLine) { return EndOf(StartProcess(commandLine)); }

// Runs a command line and returns its exit code, with what it wrote to its
// standard error output, a pipe, in `errors`.
DWORD RunProcess(const std::string &commandLine, std::string &errors) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherited, 0)) {
    ADD_FAILURE() << "no pipe";
    return DWORD(-1);
  }
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  const HANDLE process = StartProcess(commandLine, write);
  CloseHandle(write);
  errors.clear();
  char buffer[1024];
  DWORD got = 0;
  while (process && ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got)
    errors.append(buffer, got);
  CloseHandle(read);
  return EndOf(process);
}

DWORD Install(const std::string &arguments) {
  return RunProcess("\"" + Native(VIS_INSTALLER) + "\" /S " + arguments);
}

// A string value, or "<none>" when the key or value is missing. Values that
// hold paths are read and written in wide characters.
std::string RegString(HKEY root, const std::string &key, const char *name) {
  wchar_t value[1024] = {};
  DWORD size = sizeof value - sizeof *value, type = 0;
  HKEY handle;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return "<none>";
  LONG result = RegQueryValueExW(handle, WideFromUtf8(name).c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE *>(value), &size);
  RegCloseKey(handle);
  return result == ERROR_SUCCESS && type == REG_SZ ? Utf8FromWide(value) : "<none>";
}

void SetRegString(HKEY root, const char *key, const char *name, const std::string &value) {
  HKEY handle;
  ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  const std::wstring wide = WideFromUtf8(value);
  EXPECT_EQ(RegSetValueExW(handle, WideFromUtf8(name).c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE *>(wide.c_str()),
                           DWORD((wide.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

DWORD RegDword(HKEY root, const std::string &key, const char *name) {
  DWORD value = 0, size = sizeof value;
  return RegGetValueA(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
                 ERROR_SUCCESS
             ? value
             : DWORD(-1);
}

// The plug-in's uninstall entries: key name to its string values, and
// EstimatedSize and CreatedFolders in decimal.
using Entry = std::map<std::string, std::string>;
std::map<std::string, Entry> Entries() {
  std::map<std::string, Entry> entries;
  HKEY root;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, UninstallRoot, 0, KEY_READ, &root) != ERROR_SUCCESS)
    return entries;
  char name[256];
  for (DWORD i = 0; RegEnumKeyA(root, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
    if (std::string(name).rfind("vis_qz", 0) != 0)
      continue;
    Entry &entry = entries[name];
    for (const char *value : {"DisplayName", "DisplayVersion", "DisplayIcon", "Publisher", "Build",
                              "InstallLocation", "UninstallString", "QuietUninstallString"})
      entry[value] = RegString(HKEY_LOCAL_MACHINE, std::string(UninstallRoot) + "\\" + name, value);
    for (const char *value : {"EstimatedSize", "CreatedFolders"})
      entry[value] = std::to_string(
          RegDword(HKEY_LOCAL_MACHINE, std::string(UninstallRoot) + "\\" + name, value));
  }
  RegCloseKey(root);
  return entries;
}

// The entry of one Plugins folder; empty when there is none.
Entry EntryOf(const std::string &plugins) {
  for (const auto &[name, entry] : Entries())
    if (_stricmp(entry.at("InstallLocation").c_str(), Native(plugins).c_str()) == 0)
      return entry;
  return {};
}

// The file names in `dir`, sorted.
std::vector<std::string> FilesIn(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entry(std::filesystem::u8path(dir), error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
    names.push_back(entry->path().filename().u8string());
  EXPECT_FALSE(error) << "the folder cannot be listed: " << dir;
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the uninstaller's clean-up copy runs: a program started from a
// temporary file (*.tmp).
bool CleanupCopyRuns() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return false;
  bool runs = false;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !runs;
       more = Process32NextW(snapshot, &entry)) {
    const size_t length = wcslen(entry.szExeFile);
    runs = length > 4 && _wcsicmp(entry.szExeFile + length - 4, L".tmp") == 0;
  }
  CloseHandle(snapshot);
  return runs;
}

// Runs a Plugins folder's uninstaller silently and returns its exit code.
// After a removal the uninstaller's file and the folders the install created
// go once the program has ended (a program's own file cannot be deleted
// while it runs): this returns when its clean-up copy has ended too, so that
// the copy never works in a folder that the test uses again.
DWORD Uninstall(const std::string &plugins, const std::string &command = "") {
  const std::string uninstaller = plugins + "/" + Uninstaller;
  EXPECT_TRUE(FileExists(uninstaller));
  const DWORD code = RunProcess(command.empty() ? "\"" + Native(uninstaller) + "\" /S" : command);
  if (code == Installed) {
    EXPECT_TRUE(WaitUntil([&] { return !FileExists(uninstaller) && !CleanupCopyRuns(); }, 30000))
        << "the uninstaller or its clean-up copy is still there after 30 s";
  }
  return code;
}

// The player's main window, as the installer looks for it.
class PlayerWindow {
public:
  PlayerWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = PlayerWindowClass;
    RegisterClassA(&windowClass);
    window_ = CreateWindowExA(0, PlayerWindowClass, "player", WS_POPUP, 0, 0, 275, 116, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(window_, nullptr);
  }
  ~PlayerWindow() { Close(); }
  void Close() {
    if (window_)
      DestroyWindow(window_);
    window_ = nullptr;
  }

private:
  HWND window_ = nullptr;
};

class Installer : public ::testing::Test {
protected:
  // Every test starts and ends without the entries that it checks.
  void SetUp() override { ClearRegistry(); }
  void TearDown() override { ClearRegistry(); }
  static void ClearRegistry() {
    for (const auto &[name, entry] : Entries())
      RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(UninstallRoot) + "\\" + name).c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, PlayerUserKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, PlayerUninstallKey);
  }
};

// plugin.ini files, one for each build in turn: what another plug-in and this
// one left in it, and what the uninstaller must leave.
struct SharedIni {
  const char *what;
  std::string before, after;
};

const SharedIni SharedInis[] = {
    {"CRLF lines; blanks, empty lines and comments in other sections",
     "[vis_other]\r\nMode = 3\r\n\r\n; a comment\r\n"
     "[QZVis 1.1 Analyzer]\r\nMode=1\r\nX=100\r\nY=216\r\n"
     "[QZVis 1.1 VU-Meter]\r\nMode=0\r\nX=-20\r\nY=15\r\n\r\n"
     "[gen_other]\r\nkey=value\r\n",
     "[vis_other]\r\nMode = 3\r\n\r\n; a comment\r\n"
     "[gen_other]\r\nkey=value\r\n"},
    {"LF lines; headers in other case and indented; a look-alike name; no last line end",
     "  [qzvis 1.1 analyzer]\nMode=0\n[QZVis 1.1 Analyzer old]\nMode=5\n"
     "\t[QZVIS 1.1 VU-METER] ; note\nX=1\n[gen_other]\nlast=1",
     "[QZVis 1.1 Analyzer old]\nMode=5\n[gen_other]\nlast=1"},
    {"bytes beyond ASCII and a zero; a header without ']'; this plug-in's section last",
     "[dsp_other]\r\nname=caf\xe9\r\nraw=\0\xff\r\n"s +
         "[QZVis 1.1 Analyzer]\r\nMode=1\r\n[broken\r\nk=v\r\n[QZVis 1.1 VU-Meter]\r\nMode=1",
     "[dsp_other]\r\nname=caf\xe9\r\nraw=\0\xff\r\n"s + "[broken\r\nk=v\r\n"},
};

class InstallerBuild : public Installer, public ::testing::WithParamInterface<int> {};

// Install a build into a fresh folder, run it, install the next build over
// it with a shared plugin.ini in place, and uninstall.
TEST_P(InstallerBuild, InstallsOverAndUninstalls) {
  const char variant = Builds[GetParam()].letter;
  const char next = Builds[(GetParam() + 1) % std::size(Builds)].letter;
  const SharedIni &ini = SharedInis[GetParam() % std::size(SharedInis)];
  const TestTrace trace(std::string("build ") + variant + ", then " + next +
                        "; plugin.ini: " + ini.what);
  const std::string player = FreshDir(std::string("build_") + variant + "/My Player");
  const std::string plugins = player + "/Plugins", dll = plugins + "/vis_qz.dll";
  const std::string pluginIni = plugins + "/plugin.ini";

  ASSERT_EQ(Install(std::string("/BUILD=") + variant + " /D=" + Native(player)), Installed);
  EXPECT_EQ(FileBytes(dll), FileBytes(DistDll(variant)));
  EXPECT_EQ(FileBytes(plugins + "/" + ReadmeName), FileBytes(Readme(variant)));
  EXPECT_NE(FileBytes(plugins + "/" + ReadmeName)
                .find("This is build "s + variant + " of vis_qz.dll, made for the " +
                      Builds[GetParam()].skin + " skin"),
            std::string::npos);
  EXPECT_EQ(FileBytes(plugins + "/" + LicenseName),
            FileBytes(std::string(VIS_TEXTS_DIR) + "/LICENSE.txt"));
  // The read-me tells how to remove what the installer put there, its lines
  // joined.
  std::string readme = FileBytes(plugins + "/" + ReadmeName);
  for (size_t at; (at = readme.find("\r\n")) != std::string::npos;)
    readme.replace(at, 2, " ");
  EXPECT_NE(readme.find("To remove it, close the player and remove that entry from the installed "
                        "programs, or run "s +
                        Uninstaller + " in the Plugins folder."),
            std::string::npos);
  EXPECT_NE(readme.find("\"QZ Analyzer visualization plug-in (vis_qz) in <the player's folder>\""),
            std::string::npos);
  EXPECT_EQ(readme.find('\n'), std::string::npos) << "a line end without CR, for the editors";
  Entry entry = EntryOf(plugins);
  EXPECT_EQ(entry["DisplayName"],
            "QZ Analyzer visualization plug-in (vis_qz) in " + Native(player));
  size_t bytes = 0;
  for (const std::string &name : FilesIn(plugins))
    bytes += FileBytes(plugins + "/" + name).size();
  EXPECT_EQ(entry["EstimatedSize"], std::to_string((bytes + 1023) / 1024))
      << "the four files, the uninstaller among them, in KB";
  EXPECT_EQ(entry["DisplayVersion"], VIS_VERSION);
  EXPECT_EQ(entry["Publisher"], "The vis_qz developers");
  EXPECT_EQ(entry["Build"], std::string(1, variant));
  EXPECT_EQ(entry["UninstallString"], "\"" + Native(plugins) + "\\" + Uninstaller + "\"");
  EXPECT_EQ(entry["QuietUninstallString"], "\"" + Native(plugins) + "\\" + Uninstaller + "\" /S");
  EXPECT_EQ(entry["DisplayIcon"], Native(plugins) + "\\" + Uninstaller) << "the plug-in's icon";

  // The installed DLL runs, and keeps its settings next to itself.
  EXPECT_EQ(
      RunProcess("\"" + Native(VIS_REFHOST) + "\" \"" + Native(dll) + "\" --module 0 --frames 10"),
      0u);
  EXPECT_EQ(FileBytes(pluginIni).substr(0, 30), "[QZVis 1.1 Analyzer]\r\nMode=1\r\n");

  ASSERT_TRUE(WriteFileBytes(pluginIni, ini.before));
  ASSERT_EQ(Install(std::string("/BUILD=") + next + " /D=" + Native(player)), Installed);
  EXPECT_EQ(FileBytes(dll), FileBytes(DistDll(next)));
  EXPECT_EQ(FileBytes(plugins + "/" + ReadmeName), FileBytes(Readme(next)));
  EXPECT_EQ(EntryOf(plugins)["Build"], std::string(1, next));
  EXPECT_EQ(Entries().size(), 1u) << "one entry for the folder";
  EXPECT_EQ(FileBytes(pluginIni), ini.before);

  EXPECT_EQ(Uninstall(plugins), Installed);
  EXPECT_FALSE(FileExists(dll));
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(FileBytes(pluginIni), ini.after);
  EXPECT_EQ(FilesIn(plugins), std::vector<std::string>{"plugin.ini"});
}

// A case of a table of the builds is named by its build's letter.
std::string BuildLetter(const ::testing::TestParamInfo<int> &info) {
  return std::string(1, Builds[info.param].letter);
}

INSTANTIATE_TEST_SUITE_P(Builds, InstallerBuild, ::testing::Range(0, int(std::size(Builds))),
                         BuildLetter);

// A plugin.ini without the plug-in's sections is not written at all.
TEST_F(Installer, UninstallLeavesAFileWithoutItsSectionsUntouched) {
  const std::string player = FreshDir("untouched"), plugins = player + "/Plugins";
  ASSERT_EQ(Install("/D=" + Native(player)), Installed);
  EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('A'))) << "A is the default";
  const std::string pluginIni = plugins + "/plugin.ini";
  const std::string bytes = "[gen_other]\r\nkey=value\r\n[QZVis 1.0 Analyzer]\r\nMode=0\r\n";
  ASSERT_TRUE(WriteFileBytes(pluginIni, bytes));
  HANDLE file = CreateFileW(WideFromUtf8(pluginIni).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  const FILETIME old = {0x12345600, 0x01C00000};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &old));
  CloseHandle(file);

  EXPECT_EQ(Uninstall(plugins), Installed);
  EXPECT_EQ(FileBytes(pluginIni), bytes);
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  ASSERT_TRUE(GetFileAttributesExW(WideFromUtf8(pluginIni).c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, old.dwLowDateTime);
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, old.dwHighDateTime);
}

// Without /D= the installer takes the player's folder from the user's record,
// then from the player's uninstall entry (an unquoted path with blanks and
// arguments here), passing over a recorded folder that no longer exists.
// With no record at all a silent install fails rather than invent a folder.
TEST_F(Installer, FindsThePlayerFolderThePlayerRecorded) {
  // The player's usual place, in the test's own Wine prefix: an earlier
  // installer may have left it.
  const std::string usual = "C:\\Program Files\\Winamp";
  std::error_code error;
  std::filesystem::remove_all(usual, error);
  ASSERT_FALSE(FileExists(usual));
  EXPECT_EQ(Install("/BUILD=C"), NoPlayer);
  EXPECT_FALSE(FileExists(usual));
  EXPECT_TRUE(Entries().empty());

  const std::string user = FreshDir("found/user player");
  SetRegString(HKEY_CURRENT_USER, PlayerUserKey, "", Native(user) + "\\");
  ASSERT_EQ(Install("/BUILD=C"), Installed);
  EXPECT_EQ(FileBytes(user + "/Plugins/vis_qz.dll"), FileBytes(DistDll('C')));

  const std::string machine = FreshDir("found/machine player");
  SetRegString(HKEY_CURRENT_USER, PlayerUserKey, "", Native(user) + " (removed)");
  SetRegString(HKEY_LOCAL_MACHINE, PlayerUninstallKey, "UninstallString",
               Native(machine) + "\\UninstWA.exe /silent");
  ASSERT_EQ(Install("/BUILD=b"), Installed);
  EXPECT_EQ(FileBytes(machine + "/Plugins/vis_qz.dll"), FileBytes(DistDll('B')));
  EXPECT_EQ(EntryOf(machine + "/Plugins")["Build"], "B");
}

// The Plugins folder given for the player's folder is taken as it is; the
// folders that the install created go with the uninstall, the player's own
// folder that existed before stays.
TEST_F(Installer, TakesThePluginsFolderAndRemovesTheFoldersItCreated) {
  const std::string base = FreshDir("folders");
  const std::string player = base + "/Player", plugins = player + "/Plugins";
  std::filesystem::create_directories(std::filesystem::u8path(plugins));
  ASSERT_EQ(Install("/BUILD=B /D=" + Native(plugins)), Installed);
  EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('B')));
  EXPECT_FALSE(FileExists(plugins + "/Plugins"));
  EXPECT_EQ(Uninstall(plugins), Installed);
  EXPECT_EQ(FilesIn(plugins), std::vector<std::string>{}) << "a folder it found stays";

  const std::string newPlayer = base + "/New Player", newPlugins = newPlayer + "/Plugins";
  ASSERT_EQ(Install("/D=" + Native(newPlayer)), Installed);
  ASSERT_TRUE(FileExists(newPlugins + "/vis_qz.dll"));
  EXPECT_EQ(Uninstall(newPlugins), Installed);
  EXPECT_FALSE(FileExists(newPlayer))
      << "the player's folder and its Plugins folder, both created by the install";

  // Every level that the install made, however many.
  const std::string players = base + "/Players", second = players + "/Second";
  ASSERT_EQ(Install("/D=" + Native(second)), Installed);
  EXPECT_EQ(EntryOf(second + "/Plugins")["CreatedFolders"], "3");
  EXPECT_EQ(Uninstall(second + "/Plugins"), Installed);
  EXPECT_FALSE(FileExists(players))
      << "Players, Second and Plugins, all three created by the install";
  EXPECT_TRUE(FileExists(base));

  ASSERT_EQ(Install("/D=" + Native(player)), Installed);
  RemoveFile(plugins + "/vis_qz.dll"); // the user removed it by hand
  ASSERT_EQ(Install("/D=" + Native(player)), Installed);
  ASSERT_TRUE(WriteFileBytes(plugins + "/plugin.ini", "[gen_other]\r\n"));
  EXPECT_EQ(Uninstall(plugins), Installed);
  EXPECT_EQ(FilesIn(plugins), std::vector<std::string>{"plugin.ini"}) << "not empty: it stays";
}

// An upgrade keeps the build installed in the folder: as the DLL's own header
// text names it, else as the folder's entry recorded it.
TEST_F(Installer, AnUpgradeKeepsTheInstalledBuild) {
  const std::string player = FreshDir("upgrade"), plugins = player + "/Plugins";
  ASSERT_EQ(Install("/BUILD=C /D=" + Native(player)), Installed);
  ASSERT_EQ(Install("/D=" + Native(player)), Installed);
  EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('C')));
  EXPECT_EQ(EntryOf(plugins)["Build"], "C");

  ASSERT_TRUE(WriteFileBytes(plugins + "/vis_qz.dll", "damaged")); // no header text to read
  ASSERT_EQ(Install("/D=" + Native(player)), Installed);
  EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('C'))) << "as the entry says";

  ClearRegistry();
  ASSERT_TRUE(CopyFileW(WideFromUtf8(DistDll('B')).c_str(),
                        WideFromUtf8(plugins + "/vis_qz.dll").c_str(), FALSE));
  ASSERT_EQ(Install("/D=" + Native(player)), Installed);
  EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('B')));
  EXPECT_EQ(EntryOf(plugins)["Build"], "B");

  ASSERT_EQ(Install("/BUILD=A /D=" + Native(player)), Installed) << "a build given wins";
  EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('A')));
}

// Each folder has its own entry, named with the player's folder;
// uninstalling one leaves the other.
TEST_F(Installer, EachFolderHasItsOwnEntry) {
  const std::string firstPlayer = FreshDir("two/first"), first = firstPlayer + "/Plugins";
  const std::string secondPlayer = FreshDir("two/second"), second = secondPlayer + "/Plugins";
  ASSERT_EQ(Install("/BUILD=A /D=" + Native(first)), Installed);
  ASSERT_EQ(Install("/BUILD=C /D=" + Native(second)), Installed);
  EXPECT_EQ(Entries().size(), 2u);
  EXPECT_EQ(EntryOf(first)["DisplayName"],
            "QZ Analyzer visualization plug-in (vis_qz) in " + Native(firstPlayer));
  EXPECT_EQ(EntryOf(second)["DisplayName"],
            "QZ Analyzer visualization plug-in (vis_qz) in " + Native(secondPlayer));
  EXPECT_EQ(EntryOf(first)["Build"], "A");
  EXPECT_EQ(EntryOf(second)["Build"], "C");

  EXPECT_EQ(Uninstall(first), Installed);
  EXPECT_TRUE(EntryOf(first).empty());
  EXPECT_EQ(EntryOf(second)["Build"], "C");
  EXPECT_EQ(FileBytes(second + "/vis_qz.dll"), FileBytes(DistDll('C')));
  EXPECT_EQ(Uninstall(second), Installed);
  EXPECT_TRUE(Entries().empty());
}

// A quoted /D= names the folder as an unquoted one does, after /BUILD= or
// alone, also when the player recorded another folder.
TEST_F(Installer, TakesAQuotedFolder) {
  const std::string recorded = FreshDir("quoted/recorded");
  SetRegString(HKEY_CURRENT_USER, PlayerUserKey, "", Native(recorded));
  const std::string player = FreshDir("quoted/My Player"), folder = Native(player);
  const std::pair<std::string, char> cases[] = {
      {"/BUILD=B /D=\"" + folder + "\"", 'B'},
      {"/BUILD=C \"/D=" + folder + "\"", 'C'},
      {"\"/D=" + folder + "\\Plugins\"", 'C'},
      {"/D=\"" + folder + "\"", 'C'},
  };
  for (const auto &[arguments, build] : cases) {
    const TestTrace trace(arguments);
    EXPECT_EQ(Install(arguments), Installed);
    EXPECT_EQ(FileBytes(player + "/Plugins/vis_qz.dll"), FileBytes(DistDll(build)));
    EXPECT_EQ(FilesIn(recorded), std::vector<std::string>{});
  }
}

// Holds a folder's vis_qz.dll loaded, as the running player does.
class LoadedDll {
public:
  explicit LoadedDll(const std::string &path) : module_(LoadLibraryW(WideFromUtf8(path).c_str())) {
    EXPECT_NE(module_, nullptr) << path;
  }
  ~LoadedDll() {
    if (module_)
      FreeLibrary(module_);
  }

private:
  HMODULE module_;
};

// Holds a file open for reading as an editor that shows it may, sharing it
// as `share` says: for reading only, it can be neither written nor deleted.
class HeldFile {
public:
  explicit HeldFile(const std::string &path, DWORD share)
      : file_(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                          0, nullptr)) {
    EXPECT_NE(file_, INVALID_HANDLE_VALUE) << path;
  }
  ~HeldFile() {
    if (file_ != INVALID_HANDLE_VALUE)
      CloseHandle(file_);
  }

private:
  HANDLE file_;
};

// What keeps both programs from their work, and the code it gives: the
// player's main window, or a file of the Plugins folder that a program holds.
struct Cause {
  const char *what;
  bool playerWindow;
  const char *loaded, *held; // a DLL loaded, a file held open; or null
  DWORD code;
  DWORD share = FILE_SHARE_READ; // how the held file is shared
};
const DWORD SharedForWriting = FILE_SHARE_READ | FILE_SHARE_WRITE;
const DWORD SharedForAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const Cause PlayerRuns = {"player running", true, nullptr, nullptr, PlayerRunning};
const Cause Causes[] = {
    PlayerRuns,
    {"DLL held by a program", false, "vis_qz.dll", nullptr, InUse},
    {"read-me held by a program", false, nullptr, ReadmeName, InUse},
    {"licence held by a program", false, nullptr, LicenseName, InUse},
    // A holder that lets others write, but not delete: a check that only
    // writes misses it.
    {"read-me held, shared for writing", false, nullptr, ReadmeName, InUse, SharedForWriting},
    {"licence held, shared for writing", false, nullptr, LicenseName, InUse, SharedForWriting},
    // One that lets others delete, but not read: the copy that puts a file
    // back reads it first.
    {"read-me held, shared for deleting", false, nullptr, ReadmeName, InUse, FILE_SHARE_DELETE},
};

// A cause in effect for a Plugins folder, as long as it lives.
class Provoked {
public:
  Provoked(const Cause &cause, const std::string &plugins)
      : window_(cause.playerWindow ? new PlayerWindow : nullptr),
        loaded_(cause.loaded ? new LoadedDll(plugins + "/" + cause.loaded) : nullptr),
        held_(cause.held ? new HeldFile(plugins + "/" + cause.held, cause.share) : nullptr) {}

private:
  std::unique_ptr<PlayerWindow> window_;
  std::unique_ptr<LoadedDll> loaded_;
  std::unique_ptr<HeldFile> held_;
};

// Whatever stops the install, the code says what, and build B and its entry
// stay as they were.
TEST_F(Installer, AFailedInstallSaysWhyAndChangesNothing) {
  struct Case {
    const char *arguments;
    Cause cause;
  };
  std::vector<Case> cases = {
      {"", PlayerRuns},
      {"/BUILD=D", {"unknown build", false, nullptr, nullptr, BadCommandLine}},
      // Only replacing it fails, after the DLL was replaced: the step finds
      // it and puts the DLL back.
      {"/BUILD=A",
       {"read-me held, shared for all", false, nullptr, ReadmeName, InUse, SharedForAll}},
      {"/BUILD=A",
       {"uninstaller held, shared for all", false, nullptr, Uninstaller, InUse, SharedForAll}}};
  for (const Cause &cause : Causes)
    cases.push_back({"/BUILD=A", cause});
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    const TestTrace trace(c.cause.what + " "s + c.arguments);
    const std::string player = FreshDir("failed/" + std::to_string(i)),
                      plugins = player + "/Plugins";
    ASSERT_EQ(Install("/BUILD=B /D=" + Native(player)), Installed);
    const Entry before = EntryOf(plugins);
    const std::vector<std::string> files = FilesIn(plugins);
    {
      const Provoked provoked(c.cause, plugins);
      EXPECT_EQ(Install(std::string(c.arguments) + " /D=" + Native(player)), c.cause.code);
    }
    EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('B')));
    EXPECT_EQ(FileBytes(plugins + "/" + ReadmeName), FileBytes(Readme('B')));
    EXPECT_EQ(EntryOf(plugins), before);
    EXPECT_EQ(FilesIn(plugins), files);
    EXPECT_EQ(Uninstall(plugins), Installed);
  }
}

// Whether the folder that the test's fixture prepared, with build B in its
// Plugins folder, cannot be written (the test program cannot take write
// rights away).
bool ReadOnlyFolderHolds() {
  const std::string plugins = VIS_READ_ONLY_DIR "/Plugins";
  EXPECT_TRUE(FileExists(plugins + "/vis_qz.dll")) << "the fixture prepares it";
  const HANDLE probe = CreateFileW(WideFromUtf8(plugins + "/probe").c_str(), GENERIC_WRITE, 0,
                                   nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE)
    return true;
  CloseHandle(probe);
  return false;
}

// A folder that cannot be written is refused by both programs.
TEST_F(Installer, AReadOnlyFolderIsRefused) {
  const std::string player = VIS_READ_ONLY_DIR, plugins = player + "/Plugins";
  if (!ReadOnlyFolderHolds())
    GTEST_SKIP() << "this machine let the fixture's folder stay writable";
  const std::vector<std::string> files = FilesIn(plugins);
  EXPECT_EQ(Install("/BUILD=A /D=" + Native(player)), NotWritable);
  EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('B')));
  EXPECT_EQ(FilesIn(plugins), files);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Uninstall(plugins), NotWritable);
  EXPECT_EQ(FilesIn(plugins), files);
}

// The uninstaller's exit code is its result, also through the entry's quiet
// command: it checks every file first and changes nothing while the player
// runs or a program holds one of them, plugin.ini among them, whose sections
// it would take out. A plugin.ini held by a program that shares it for all
// passes the check, yet cannot be replaced: the files removed before come
// back.
TEST_F(Installer, AFailedUninstallSaysWhyAndChangesNothing) {
  const std::string player = FreshDir("uninstall failed"), plugins = player + "/Plugins";
  ASSERT_EQ(Install("/BUILD=C /D=" + Native(player)), Installed);
  const std::string ini = "[QZVis 1.1 Analyzer]\r\nMode=1\r\n";
  ASSERT_TRUE(WriteFileBytes(plugins + "/plugin.ini", ini));
  const Entry entry = EntryOf(plugins);
  const std::vector<std::string> files = FilesIn(plugins);
  std::vector<Cause> causes(std::begin(Causes), std::end(Causes));
  for (const DWORD share : {DWORD(FILE_SHARE_READ), SharedForWriting, SharedForAll})
    causes.push_back({"plugin.ini held by a program", false, nullptr, "plugin.ini", InUse, share});
  for (const Cause &cause : causes) {
    const TestTrace trace(cause.what + ", sharing "s + std::to_string(cause.share));
    {
      const Provoked provoked(cause, plugins);
      EXPECT_EQ(Uninstall(plugins, entry.at("QuietUninstallString")), cause.code);
    }
    EXPECT_EQ(FilesIn(plugins), files);
    EXPECT_EQ(EntryOf(plugins), entry);
    EXPECT_EQ(FileBytes(plugins + "/plugin.ini"), ini);
  }
  EXPECT_EQ(Uninstall(plugins, entry.at("QuietUninstallString")), Installed);
  EXPECT_EQ(FilesIn(plugins), std::vector<std::string>{"plugin.ini"});
}

// The top-level dialogs of a process: the wizard (with its Back button, 3)
// and any message box above it.
struct ProcessDialogs {
  DWORD process;
  HWND wizard = nullptr, box = nullptr;
};

BOOL CALLBACK AddDialog(HWND window, LPARAM data) {
  auto &found = *reinterpret_cast<ProcessDialogs *>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (owner == found.process && IsWindowVisible(window) && std::string(name) == "#32770")
    (GetDlgItem(window, 3) && GetDlgItem(window, IDOK) ? found.wizard : found.box) = window;
  return TRUE;
}

ProcessDialogs DialogsOf(DWORD process) {
  ProcessDialogs dialogs{process};
  EnumWindows(AddDialog, LPARAM(&dialogs));
  return dialogs;
}

// The message box of a process, after waiting for one.
HWND BoxOf(DWORD process) {
  HWND box = nullptr;
  WaitUntil([&] { return (box = DialogsOf(process).box) != nullptr; }, 30000, [] { Sleep(50); });
  return box;
}

// A control's text. Another process's controls answer WM_GETTEXT;
// GetWindowText does not ask them.
std::string TextOf(HWND control) {
  char text[4096] = {};
  SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, LPARAM(text), SMTO_ABORTIFHUNG, 1000,
                      nullptr);
  return text;
}

BOOL CALLBACK AddText(HWND child, LPARAM data) {
  *reinterpret_cast<std::string *>(data) += TextOf(child) + "\n";
  return TRUE;
}

// All the texts of a window's controls, one after another.
std::string TextsOf(HWND window) {
  std::string texts;
  EnumChildWindows(window, AddText, LPARAM(&texts));
  return texts;
}

BOOL CALLBACK AddChild(HWND child, LPARAM data) {
  reinterpret_cast<std::vector<HWND> *>(data)->push_back(child);
  return TRUE;
}

// A wizard of the installer's (or of another program, the uninstaller), run
// as a user runs it.
class Wizard {
public:
  explicit Wizard(const std::string &arguments, const std::string &program = VIS_INSTALLER)
      : process_(StartProcess("\"" + Native(program) + "\" " + arguments)) {}
  // A wizard that a failed test left open is ended.
  ~Wizard() {
    if (process_) {
      TerminateProcess(process_, 1);
      CloseHandle(process_);
    }
  }
  DWORD Id() const { return GetProcessId(process_); }
  // The page on show: the wizard's inner dialog.
  HWND Page() const {
    HWND wizard = DialogsOf(Id()).wizard;
    return wizard ? FindWindowExA(wizard, nullptr, "#32770", nullptr) : nullptr;
  }
  // Waits for a page whose texts hold `text`.
  bool WaitForPage(const std::string &text) const {
    return WaitUntil([&] { return Page() && TextsOf(Page()).find(text) != std::string::npos; },
                     30000, [] { Sleep(50); });
  }
  // Waits for the wizard, its header among its texts, to hold `text`.
  bool WaitForText(const std::string &text) const {
    return WaitUntil(
        [&] {
          HWND wizard = DialogsOf(Id()).wizard;
          return wizard && TextsOf(wizard).find(text) != std::string::npos;
        },
        30000, [] { Sleep(50); });
  }
  // The wizard's own dialog, or null.
  HWND Window() const { return DialogsOf(Id()).wizard; }
  // The lines of the files page's log. A list view's items are not sent
  // across processes: each is read into memory of the wizard's process.
  std::string Log() const {
    std::string log;
    for (const LogLine &line : LogLines())
      log += line.text + "\n";
    return log;
  }
  // Each line of the log with the width in pixels that the list gives its
  // text, which the list cuts short ("...") when it does not fit beside its
  // margins; and the width of the list's column.
  struct LogLine {
    std::string text;
    int width;
  };
  std::vector<LogLine> LogLines(int *columnWidth = nullptr) const {
    HWND list = FindWindowExA(Page(), nullptr, "SysListView32", nullptr);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, Id());
    EXPECT_NE(list, nullptr) << "no log";
    EXPECT_NE(process, nullptr);
    wchar_t text[1024];
    LVITEMW item = {};
    auto *remote = static_cast<BYTE *>(
        VirtualAllocEx(process, nullptr, sizeof item + sizeof text, MEM_COMMIT, PAGE_READWRITE));
    item.pszText = reinterpret_cast<wchar_t *>(remote + sizeof item);
    item.cchTextMax = int(std::size(text));
    std::vector<LogLine> lines;
    const int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; remote && i < count; ++i) {
      text[0] = 0;
      WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
      SendMessageW(list, LVM_GETITEMTEXTW, i, LPARAM(remote));
      ReadProcessMemory(process, item.pszText, text, sizeof text, nullptr);
      text[std::size(text) - 1] = 0;
      const int width = int(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, LPARAM(item.pszText)));
      lines.push_back({Utf8FromWide(text), width});
    }
    if (columnWidth)
      *columnWidth = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return lines;
  }
  // Presses Next (also "I Agree" and "Finish") once it can be pressed.
  void Next() const {
    HWND wizard = DialogsOf(Id()).wizard, next = wizard ? GetDlgItem(wizard, IDOK) : nullptr;
    ASSERT_TRUE(WaitUntil([&] { return next && IsWindowEnabled(next); }, 30000));
    PostMessageA(wizard, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(next));
  }
  // The message box on show, after waiting for one.
  HWND Box() const { return BoxOf(Id()); }
  DWORD ExitCode() {
    const DWORD code = EndOf(process_);
    process_ = nullptr;
    return code;
  }

private:
  HANDLE process_;
};

// Every option is checked, silent or not: an unknown one, one after /D= or
// inside its folder, and /? end the program with 2 and its usage, and change
// nothing. NSIS itself takes the rest of the line after /D= for the folder.
TEST_F(Installer, ABadCommandLineShowsTheUsageAndChangesNothing) {
  const std::string base = FreshDir("options"), player = base + "/Q1",
                    plugins = player + "/Plugins";
  ASSERT_EQ(Install("/BUILD=B /D=" + Native(player)), Installed);
  const Entry entry = EntryOf(plugins);
  const std::vector<std::string> files = FilesIn(plugins), folders = FilesIn(base);
  const std::string folder = Native(player), installer = "\"" + Native(VIS_INSTALLER) + "\" ";
  const std::string uninstaller = "\"" + Native(plugins) + "\\" + Uninstaller + "\" ";
  const std::string installerUsage = "Usage: vis_qz-" VIS_VERSION "-setup.exe followed by";
  const std::string uninstallerUsage = "Usage: "s + Uninstaller + " followed by";
  const std::pair<std::string, std::string> silent[] = {
      {installer + "/S /D=" + folder + " /BUILD=C", installerUsage},
      {installer + "/S /FOO /D=" + folder, installerUsage},
      {installer + "/S /BUILD=C /D=\"" + folder + "\" /BUILD=A", installerUsage},
      {installer + "/S \"/D=" + folder + " /BUILD=C\"", installerUsage},
      {installer + "/S /D=\"" + folder + " /BUILD=C\"", installerUsage},
      {installer + "/S /BUILD=C now /D=" + folder, installerUsage},
      {installer + "/S /? /D=" + folder, installerUsage},
      {uninstaller + "/S /FOO", uninstallerUsage},
      {uninstaller + "/S /?", uninstallerUsage},
  };
  const auto unchanged = [&] {
    EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('B')));
    EXPECT_EQ(FilesIn(plugins), files);
    EXPECT_EQ(FilesIn(base), folders) << "no folder made of the options";
    EXPECT_EQ(EntryOf(plugins), entry);
    EXPECT_EQ(Entries().size(), 1u);
  };
  for (const auto &[command, usage] : silent) {
    const TestTrace trace(command);
    std::string errors;
    EXPECT_EQ(RunProcess(command, errors), BadCommandLine);
    EXPECT_NE(errors.find(usage), std::string::npos) << "on the error output: " << errors;
    unchanged();
  }
  // As wizards, ended should they not stop.
  const std::string uninstallerPath = plugins + "/" + Uninstaller;
  for (const auto &[arguments, program] :
       {std::pair("/?"s, VIS_INSTALLER), std::pair("/FOO /D=" + folder, VIS_INSTALLER),
        std::pair("/FOO"s, uninstallerPath.c_str())}) {
    const TestTrace trace(arguments);
    Wizard wizard(arguments, program);
    const HWND box = wizard.Box();
    ASSERT_NE(box, nullptr) << "no usage";
    EXPECT_NE(TextsOf(box).find("Usage: "), std::string::npos) << TextsOf(box);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(wizard.ExitCode(), BadCommandLine);
    unchanged();
  }
}

// The wizard as a user goes through it over build B, with the player
// running: the licence, the folder, the build page with B preselected as
// radio buttons, then a request to close the player with Retry and Cancel.
// Cancel ends it with 1 and nothing changed; Retry after closing the player
// installs and the finish page says how to start the plug-in.
TEST_F(Installer, TheWizardAsksToCloseThePlayer) {
  const std::string player = FreshDir("wizard"), plugins = player + "/Plugins";
  ASSERT_TRUE(WriteFileBytes(player + "/winamp.exe", ""));
  ASSERT_EQ(Install("/BUILD=B /D=" + Native(player)), Installed);
  const Entry entry = EntryOf(plugins);
  const std::string listed = Builds[1].description;
  for (const bool retry : {false, true}) {
    const TestTrace trace(retry ? "Retry" : "Cancel");
    PlayerWindow window;
    Wizard wizard("/D=" + Native(player));
    ASSERT_TRUE(wizard.WaitForPage("If you accept the terms of the agreement")) << "the licence";
    wizard.Next();
    ASSERT_TRUE(wizard.WaitForPage("Player folder"));
    wizard.Next();
    ASSERT_TRUE(wizard.WaitForPage("&"s + Builds[1].letter + ": " + Builds[1].skin));
    EXPECT_NE(TextsOf(wizard.Page()).find("Build B, installed in this folder, is preselected."),
              std::string::npos)
        << TextsOf(wizard.Page());
    for (int build = 0; build < int(std::size(Builds)); ++build) {
      HWND radio = FindWindowExA(wizard.Page(), nullptr, "Button",
                                 ("&"s + Builds[build].letter + ": " + Builds[build].skin).c_str());
      ASSERT_NE(radio, nullptr) << Builds[build].letter;
      EXPECT_EQ(GetWindowLongA(radio, GWL_STYLE) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
      EXPECT_EQ(SendMessageA(radio, BM_GETCHECK, 0, 0), build == 1 ? BST_CHECKED : BST_UNCHECKED);
    }
    wizard.Next();
    HWND box = wizard.Box();
    ASSERT_NE(box, nullptr) << "no request to close the player";
    EXPECT_NE(TextsOf(box).find("Close the player"), std::string::npos) << TextsOf(box);
    ASSERT_NE(GetDlgItem(box, IDRETRY), nullptr);
    ASSERT_NE(GetDlgItem(box, IDCANCEL), nullptr);
    if (!retry) {
      PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
      EXPECT_EQ(wizard.ExitCode(), Cancelled);
      EXPECT_EQ(EntryOf(plugins), entry);
      continue;
    }
    window.Close();
    PostMessageA(box, WM_COMMAND, IDRETRY, 0);
    ASSERT_TRUE(wizard.WaitForText("Installation Complete"));
    wizard.Next();
    ASSERT_TRUE(wizard.WaitForPage(listed))
        << "the finish page names the plug-in as the player lists it";
    EXPECT_NE(TextsOf(wizard.Page()).find("Show the read-me"), std::string::npos);
    wizard.Next();
    EXPECT_EQ(wizard.ExitCode(), Installed);
  }
  EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('B')));
  EXPECT_EQ(EntryOf(plugins), entry);
}

// Presses the wizard's Cancel and confirms it.
void Cancel(Wizard &wizard) {
  PostMessageA(DialogsOf(wizard.Id()).wizard, WM_COMMAND, IDCANCEL, 0);
  HWND box = wizard.Box();
  ASSERT_NE(box, nullptr) << "Cancel asks first";
  PostMessageA(box, WM_COMMAND, IDYES, 0);
  EXPECT_EQ(wizard.ExitCode(), Cancelled);
}

// A folder without the player's program is questioned; No keeps the folder
// page, and the wizard's Cancel, confirmed, ends it with 1. Without a record
// of the player the wizard proposes its usual place.
TEST_F(Installer, TheWizardWarnsOfAFolderWithoutThePlayer) {
  const std::string player = FreshDir("wizard without player"), missing = player + "/missing";
  // A folder that exists, and one that would be created.
  for (const auto &[folder, warning] :
       {std::pair(player, "holds no winamp.exe"), std::pair(missing, "does not exist")}) {
    const TestTrace trace(folder);
    Wizard wizard("/D=" + Native(folder));
    ASSERT_TRUE(wizard.WaitForPage("If you accept the terms of the agreement"));
    wizard.Next();
    ASSERT_TRUE(wizard.WaitForPage("Player folder"));
    const HWND folderPage = wizard.Page();
    wizard.Next();
    HWND box = wizard.Box();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(TextsOf(box).find(warning), std::string::npos) << TextsOf(box);
    PostMessageA(box, WM_COMMAND, IDNO, 0);
    ASSERT_TRUE(WaitUntil([&] { return !DialogsOf(wizard.Id()).box; }, 10000));
    EXPECT_EQ(wizard.Page(), folderPage);
    Cancel(wizard);
  }
  EXPECT_EQ(FilesIn(player), std::vector<std::string>{});
  EXPECT_TRUE(Entries().empty());

  Wizard wizard("");
  ASSERT_TRUE(wizard.WaitForPage("If you accept the terms of the agreement"));
  wizard.Next();
  EXPECT_TRUE(wizard.WaitForPage("C:\\Program Files\\Winamp\n")) << TextsOf(wizard.Page());
  Cancel(wizard);
}

// The uninstaller run by hand asks first; No ends it with 1 and removes
// nothing.
TEST_F(Installer, TheUninstallerAsksFirst) {
  const std::string player = FreshDir("uninstall asks"), plugins = player + "/Plugins";
  ASSERT_EQ(Install("/D=" + Native(player)), Installed);
  const std::vector<std::string> files = FilesIn(plugins);
  const HANDLE process = StartProcess("\"" + Native(plugins) + "\\" + Uninstaller + "\"");
  HWND box = BoxOf(GetProcessId(process));
  ASSERT_NE(box, nullptr);
  EXPECT_NE(TextsOf(box).find("Remove the QZ Analyzer plug-in"), std::string::npos);
  EXPECT_NE(TextsOf(box).find("takes two sections out of plugin.ini:\r\n[QZVis 1.1 Analyzer]\r\n"
                              "[QZVis 1.1 VU-Meter]\r\nThe rest of plugin.ini stays as it is."),
            std::string::npos)
      << "what it does to the file that all the player's plug-ins share: " << TextsOf(box);
  PostMessageA(box, WM_COMMAND, IDNO, 0);
  EXPECT_EQ(EndOf(process), Cancelled);
  EXPECT_EQ(FilesIn(plugins), files);
  EXPECT_FALSE(EntryOf(plugins).empty());
}

// The finish page's last line.
const char Finish[] = "4. Start \"Analyzer\" or \"VU-Meter\".";

// A log says what was done in the user's words: none of the programs' own
// work files (the probe of a folder's rights, the new files before they
// replace the old) nor the clean-up copy's command line.
void ExpectPlainLog(const Wizard &wizard, const std::string &done) {
  int column = 0;
  const std::vector<Wizard::LogLine> lines = wizard.LogLines(&column);
  const std::string log = wizard.Log();
  const TestTrace trace("the log:\n" + log);
  EXPECT_NE(log.find(done), std::string::npos);
  for (const char *internal : {"vis_qz.probe", ".new", "/CLEANUP="})
    EXPECT_EQ(log.find(internal), std::string::npos) << internal;
  // Every line is seen whole, long ones wrapped: the list keeps 12 pixels
  // beside a line's text.
  for (const Wizard::LogLine &line : lines)
    EXPECT_LE(line.width + 12, column) << "cut short in the log: " << line.text;
}

// The access key of a control's text: the letter after a single "&", in
// upper case, or 0.
char AccessKey(const std::string &text) {
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '&') {
      if (text[i + 1] != '&')
        return char(toupper(static_cast<unsigned char>(text[i + 1])));
      ++i;
    }
  return 0;
}

// No two controls of the wizard's page on show, the wizard's own buttons
// among them, take the same access key.
void ExpectUniqueAccessKeys(const Wizard &wizard) {
  std::vector<HWND> controls;
  EnumChildWindows(wizard.Window(), AddChild, LPARAM(&controls));
  std::map<char, std::string> keys;
  size_t checked = 0;
  for (HWND control : controls) {
    char name[16] = {};
    GetClassNameA(control, name, sizeof name);
    const bool button = std::string(name) == "Button", label = std::string(name) == "Static";
    if (!IsWindowVisible(control) ||
        !(button || (label && !(GetWindowLongA(control, GWL_STYLE) & SS_NOPREFIX))))
      continue;
    const std::string text = TextOf(control);
    const char key = AccessKey(text);
    checked += button;
    if (key && !keys.emplace(key, text).second)
      ADD_FAILURE() << "Alt+" << key << " is both \"" << keys[key] << "\" and \"" << text << "\"";
  }
  EXPECT_GE(checked, 2u) << "the wizard's buttons, at least";
}

// The logs of an install through the wizard and of an uninstall, as they
// stay on show at the end, and every page with an access key to a control.
TEST_F(Installer, TheLogsSayWhatWasDoneAndEveryPageHasItsOwnAccessKeys) {
  // A folder whose name alone is wider than the log's list, with no blank or
  // backslash to break after: its lines wrap all the same.
  const std::string player = FreshDir("logs" + std::string(70, 'x')), plugins = player + "/Plugins";
  ASSERT_TRUE(WriteFileBytes(player + "/winamp.exe", ""));
  {
    Wizard wizard("/BUILD=B /D=" + Native(player));
    for (const char *page :
         {"If you accept the terms of the agreement", "Player folder", "&B: ", "", Finish}) {
      const TestTrace trace(page);
      if (*page) {
        ASSERT_TRUE(wizard.WaitForPage(page));
      } else {
        ASSERT_TRUE(wizard.WaitForText("Installation Complete"));
        ExpectPlainLog(wizard, "Installed build B");
      }
      ExpectUniqueAccessKeys(wizard);
      wizard.Next();
    }
    EXPECT_EQ(wizard.ExitCode(), Installed);
  }
  Wizard uninstaller("", plugins + "/" + Uninstaller);
  HWND box = uninstaller.Box();
  ASSERT_NE(box, nullptr);
  PostMessageA(box, WM_COMMAND, IDYES, 0);
  ASSERT_TRUE(uninstaller.WaitForText("Uninstall complete"));
  ExpectPlainLog(uninstaller, "Removed vis_qz.dll");
  ExpectUniqueAccessKeys(uninstaller);
  uninstaller.Next();
  EXPECT_EQ(uninstaller.ExitCode(), Installed);
  EXPECT_FALSE(FileExists(plugins + "/vis_qz.dll"));
}

// A held file stops the wizards with a box that names it and says that
// another program, not the player, holds it: the installer's check, asking
// to free it; its replace step, for a holder that the check cannot see,
// after putting back the DLL; and the uninstaller's check, whose log says it
// too after Cancel.
TEST_F(Installer, TheBoxesNameTheHeldFile) {
  const std::string player = FreshDir("held"), plugins = player + "/Plugins";
  ASSERT_TRUE(WriteFileBytes(player + "/winamp.exe", ""));
  ASSERT_EQ(Install("/BUILD=B /D=" + Native(player)), Installed);
  const auto toTheBox = [&](Wizard &wizard) {
    ASSERT_TRUE(wizard.WaitForPage("If you accept the terms of the agreement"));
    wizard.Next();
    ASSERT_TRUE(wizard.WaitForPage("Player folder"));
    wizard.Next();
    ASSERT_TRUE(wizard.WaitForPage("&B: "));
    wizard.Next();
  };
  const std::string says = "Another program holds "s + ReadmeName;
  {
    const HeldFile held(plugins + "/" + ReadmeName, SharedForWriting);
    Wizard wizard("/D=" + Native(player));
    toTheBox(wizard);
    const HWND box = wizard.Box();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(TextsOf(box).find(says), std::string::npos) << TextsOf(box);
    EXPECT_NE(TextsOf(box).find("Close that program, then pick Retry."), std::string::npos);
    EXPECT_EQ(TextsOf(box).find("player is running"), std::string::npos);
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(wizard.ExitCode(), Cancelled);
  }
  {
    const HeldFile held(plugins + "/" + ReadmeName, SharedForAll);
    Wizard wizard("/BUILD=A /D=" + Native(player));
    toTheBox(wizard);
    const HWND box = wizard.Box();
    ASSERT_NE(box, nullptr) << "the replace step stops";
    EXPECT_NE(TextsOf(box).find(says + ", so it cannot be replaced"), std::string::npos)
        << TextsOf(box);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(wizard.WaitForText("Installation Aborted"));
    ExpectPlainLog(wizard, says + ", so it cannot be replaced");
    EXPECT_NE(wizard.Log().find("Put back the earlier vis_qz.dll"), std::string::npos)
        << wizard.Log();
    // Cancel ends it, after a question.
    PostMessageA(wizard.Window(), WM_COMMAND, IDCANCEL, 0);
    if (const HWND question = WaitUntil([&] { return DialogsOf(wizard.Id()).box != nullptr; }, 2000)
                                  ? DialogsOf(wizard.Id()).box
                                  : nullptr)
      PostMessageA(question, WM_COMMAND, IDYES, 0);
    EXPECT_EQ(wizard.ExitCode(), InUse);
    EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('B')));
  }
  // The uninstaller's box that names `held`, once it shows.
  const auto boxNaming = [](Wizard &uninstaller, const std::string &held) {
    return WaitUntil(
        [&] {
          const HWND box = DialogsOf(uninstaller.Id()).box;
          return box && TextsOf(box).find(held) != std::string::npos;
        },
        30000, [] { Sleep(50); });
  };
  {
    const HeldFile held(plugins + "/" + LicenseName, SharedForWriting);
    Wizard uninstaller("", plugins + "/" + Uninstaller);
    PostMessageA(uninstaller.Box(), WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(boxNaming(uninstaller, "Another program holds "s + LicenseName))
        << "no box names the licence";
    PostMessageA(uninstaller.Box(), WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(uninstaller.WaitForText("Uninstall not completed"));
    ExpectPlainLog(uninstaller, "Another program holds "s + LicenseName);
    PostMessageA(uninstaller.Window(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(uninstaller.ExitCode(), Cancelled);
    EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('B')));
  }
  // What only the removal step finds (a read-only file opens for deleting,
  // yet is not deleted): once it is freed, Retry removes everything.
  const std::wstring readme = WideFromUtf8(plugins + "/" + ReadmeName);
  ASSERT_TRUE(SetFileAttributesW(readme.c_str(), FILE_ATTRIBUTE_READONLY));
  Wizard uninstaller("", plugins + "/" + Uninstaller);
  PostMessageA(uninstaller.Box(), WM_COMMAND, IDYES, 0);
  ASSERT_TRUE(boxNaming(uninstaller, says + ", so it cannot be removed"))
      << "the removal step does not stop";
  ASSERT_TRUE(SetFileAttributesW(readme.c_str(), FILE_ATTRIBUTE_NORMAL));
  PostMessageA(uninstaller.Box(), WM_COMMAND, IDRETRY, 0);
  ASSERT_TRUE(uninstaller.WaitForText("Uninstall complete"));
  uninstaller.Next();
  EXPECT_EQ(uninstaller.ExitCode(), Installed);
  EXPECT_FALSE(FileExists(plugins + "/vis_qz.dll"));
  EXPECT_FALSE(FileExists(plugins + "/" + ReadmeName));
}

// The screen's pixels of a rectangle, once two readings a pump apart agree:
// another process draws it.
Image SettledPixels(const RECT &rect) {
  Image image, last;
  EXPECT_TRUE(WaitUntil(
      [&] {
        last = image;
        return CaptureScreen(rect, image) && image.rgb == last.rgb;
      },
      WaitMs, [] { Sleep(100); }))
      << "the window does not settle";
  return image;
}

// The screen's pixels of a window.
Image SettledPixels(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return SettledPixels(rect);
}

// The colour that most pixels have.
uint32_t Background(const Image &image) {
  std::map<uint32_t, int> counts;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      ++counts[PixelAt(image, x, y)];
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto &a, const auto &b) { return a.second < b.second; })
      ->first;
}

// A text control of a page shows its last line inside itself: made twice as
// high (a button, whose text does not wrap: twice as wide) within the page,
// and drawn again alone, the other controls hidden meanwhile, its ink ends
// within its own size.
void ExpectWholeText(HWND page, HWND control) {
  const std::string text = TextOf(control);
  char name[16] = {};
  GetClassNameA(control, name, sizeof name);
  const bool button = std::string(name) == "Button";
  RECT rect, pageRect;
  GetWindowRect(control, &rect);
  GetClientRect(page, &pageRect);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT *>(&rect), 2);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const TestTrace trace("\"" + text + "\", " + std::to_string(width) + " by " +
                        std::to_string(height));
  std::vector<HWND> others;
  EnumChildWindows(page, AddChild, LPARAM(&others));
  others.erase(
      std::remove_if(others.begin(), others.end(),
                     [&](HWND other) { return other == control || !IsWindowVisible(other); }),
      others.end());
  for (HWND other : others)
    ShowWindow(other, SW_HIDE);
  const int wider = button ? std::min(2 * width, int(pageRect.right - rect.left)) : width;
  const int higher = button ? height : std::min(2 * height, int(pageRect.bottom - rect.top));
  SetWindowPos(control, HWND_TOP, 0, 0, wider, higher, SWP_NOMOVE);
  RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  const Image image = SettledPixels(control);
  const uint32_t background = Background(image);
  int right = -1, bottom = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (PixelAt(image, x, y) != background) {
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
  EXPECT_GE(bottom, 0) << "no text to be seen";
  if (button)
    EXPECT_LT(right, width) << "the text runs out of its control";
  else
    EXPECT_LT(bottom, height) << "the last line lies below its control";
  SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  for (HWND other : others)
    ShowWindow(other, SW_SHOWNA);
}

// Every text of a page whole, or every one that holds `holding`.
void ExpectWholeTexts(HWND page, const std::string &holding = "") {
  std::vector<HWND> children;
  EnumChildWindows(page, AddChild, LPARAM(&children));
  size_t checked = 0;
  for (HWND child : children) {
    const std::string text = TextOf(child);
    if (IsWindowVisible(child) && !text.empty() && text.find(holding) != std::string::npos) {
      ExpectWholeText(page, child);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u) << "no text holds " << holding;
}

// The build page's pictures: the children that show a bitmap, in order.
std::vector<HWND> Pictures(HWND page) {
  std::vector<HWND> children, pictures;
  EnumChildWindows(page, AddChild, LPARAM(&children));
  for (HWND child : children)
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
      pictures.push_back(child);
  return pictures;
}

// The pixels of a BMP file.
Image BitmapPixels(const std::string &path) {
  Image image;
  HBITMAP bitmap = HBITMAP(LoadImageW(nullptr, WideFromUtf8(path).c_str(), IMAGE_BITMAP, 0, 0,
                                      LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  BITMAP info = {};
  GetObjectA(bitmap, sizeof info, &info);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  EXPECT_TRUE(CaptureDC(memory, 0, 0, info.bmWidth, info.bmHeight, image)) << path;
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return image;
}

// The finish page shows the plug-in's own picture, drawn for the screen's
// DPI (tools/skingen.cpp), from its top and unstretched, its drawing whole:
// the page may cut only the plain background below it.
void ExpectTheFinishPagesPicture(HWND page) {
  const std::vector<HWND> pictures = Pictures(page);
  ASSERT_EQ(pictures.size(), 1u);
  RECT control, shownRect;
  GetWindowRect(pictures[0], &control);
  GetWindowRect(page, &shownRect);
  IntersectRect(&shownRect, &shownRect, &control);
  const Image shown = SettledPixels(shownRect);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  const std::string path = std::string(VIS_SKINS_DIR) + "/" + Builds[0].letter + "/wizard_" +
                           std::to_string(dpi) + ".bmp";
  const TestTrace trace(path);
  const Image drawn = BitmapPixels(path);
  ASSERT_GT(drawn.height, 0);
  EXPECT_EQ(shown.width, drawn.width) << "stretched or cut";
  ASSERT_LE(shown.height, drawn.height) << "stretched";
  Image top = drawn;
  top.height = shown.height;
  top.rgb.resize(size_t(3) * top.width * top.height);
  EXPECT_EQ(Differences(shown, top), "");
  const uint32_t plain = PixelAt(drawn, 0, drawn.height - 1);
  int drawing = 0; // the rows down to the drawing's last
  for (int y = 0; y < drawn.height; ++y)
    for (int x = 0; x < drawn.width; ++x)
      if (PixelAt(drawn, x, y) != plain)
        drawing = y + 1;
  EXPECT_LE(drawing, shown.height) << "the page cuts the drawing";
}

// The licence page's text: its paragraphs, one a line, wrapped by the page.
std::string LicenceParagraphs() {
  std::string text = FileBytes(std::string(VIS_TEXTS_DIR) + "/LICENSE.txt"), out;
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  for (size_t i = 0; i < text.size(); ++i)
    out += text[i] == '\n' && i + 1 < text.size() && text[i + 1] != '\n' && out.back() != '\n'
               ? ' '
               : text[i];
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

int CALLBACK AddLine(HDC, HANDLETABLE *, const ENHMETARECORD *record, int, LPARAM data) {
  if (record->iType == EMR_EXTTEXTOUTW) {
    const auto *text = reinterpret_cast<const EMREXTTEXTOUTW *>(record);
    const auto *chars = reinterpret_cast<const wchar_t *>(reinterpret_cast<const BYTE *>(text) +
                                                          text->emrtext.offString);
    reinterpret_cast<std::vector<std::wstring> *>(data)->emplace_back(chars, text->emrtext.nChars);
  }
  return 1;
}

// A text control's text, wide.
std::wstring WideTextOf(HWND control) {
  wchar_t buffer[4096] = {};
  SendMessageTimeoutW(control, WM_GETTEXT, std::size(buffer), LPARAM(buffer), SMTO_ABORTIFHUNG,
                      1000, nullptr);
  return buffer;
}

// The lines of a static control's text as the platform's DrawText draws
// them with the control's width and style in `font`: drawn into a metafile,
// one text output a line. `height` := the height of the text so wrapped.
std::vector<std::wstring> DrawnLines(HWND label, HFONT font, int &height) {
  const std::wstring text = WideTextOf(label);
  const LONG style = GetWindowLongA(label, GWL_STYLE);
  const UINT format = DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS |
                      (style & SS_NOPREFIX ? DT_NOPREFIX : 0) |
                      (style & SS_EDITCONTROL ? DT_EDITCONTROL : 0);
  RECT client;
  GetClientRect(label, &client);
  const HDC screen = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(screen, font);
  RECT wrapped = {0, 0, client.right, 0};
  DrawTextW(screen, text.c_str(), -1, &wrapped, format | DT_CALCRECT);
  SelectObject(screen, old);
  height = wrapped.bottom;
  const HDC record = CreateEnhMetaFileW(screen, nullptr, nullptr, nullptr);
  SelectObject(record, font);
  DrawTextW(record, text.c_str(), -1, &client, format);
  const HENHMETAFILE drawn = CloseEnhMetaFile(record);
  ReleaseDC(nullptr, screen);
  std::vector<std::wstring> lines;
  EnumEnhMetaFile(nullptr, drawn, AddLine, &lines, nullptr);
  DeleteEnhMetaFile(drawn);
  return lines;
}

// Whether `at` lies inside a path that stands on a line of its own in
// `text`, as the boxes put every path: a folder is the user's, of any length,
// and the platform breaks one longer than a line wherever it must.
bool InsidePathLine(const std::wstring &text, size_t at) {
  const size_t start = at == 0 ? 0 : text.rfind(L'\n', at - 1) + 1; // npos + 1 is 0
  return text.size() > start + 2 && iswalpha(text[start]) &&
         text.compare(start + 1, 2, L":\\") == 0;
}

// The lines, one after another, are the whole text, and each breaks at a
// line end or a blank, or inside a path on a line of its own: none inside a
// word or after a hyphen. Returns whether `whole` lies within one line.
bool ExpectBrokenBetweenWords(const std::wstring &text, const std::vector<std::wstring> &lines,
                              const std::string &whole = "") {
  bool wholeOnALine = false;
  size_t at = 0;
  for (const std::wstring &line : lines) {
    while (at < text.size() && iswspace(text[at]))
      ++at;
    if (text.compare(at, line.size(), line) != 0) {
      ADD_FAILURE() << "a line not of the text: " << Utf8FromWide(line);
      return false;
    }
    at += line.size();
    EXPECT_TRUE(at == text.size() || iswspace(text[at]) || iswspace(text[at - 1]) ||
                InsidePathLine(text, at))
        << "a line breaks inside a word: \"" << Utf8FromWide(line) << "\" and then \""
        << Utf8FromWide(text.substr(at, 12)) << "\"";
    wholeOnALine = wholeOnALine || line.find(WideFromUtf8(whole)) != std::wstring::npos;
  }
  EXPECT_EQ(at, text.size()) << "not all of the text is drawn";
  return wholeOnALine;
}

// A message box breaks its text only where the text has a line end or a
// blank, and shows `whole` within one line. Its lines are drawn with the
// system's message font, which the box takes; that the text so wrapped fills
// the control's height tells that it is the box's own wrapping.
void ExpectLinesBrokenBetweenWords(HWND box, const std::string &whole) {
  HWND label = nullptr;
  for (HWND child = FindWindowExA(box, nullptr, "Static", nullptr); child && !label;
       child = FindWindowExA(box, child, "Static", nullptr))
    label = WideTextOf(child).empty() ? nullptr : child;
  ASSERT_NE(label, nullptr) << "no text in the box";
  const std::wstring text = WideTextOf(label);
  const TestTrace trace("the box \"" + Utf8FromWide(text) + "\"");
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  int height = 0;
  const std::vector<std::wstring> lines = DrawnLines(label, font, height);
  DeleteObject(font);
  RECT client;
  GetClientRect(label, &client);
  EXPECT_EQ(height, client.bottom) << "the box wraps its text otherwise";
  EXPECT_TRUE(ExpectBrokenBetweenWords(text, lines, whole)) << whole << " is not within one line";
}

// Every text label of a page, in the dialogs' font (8 points of "MS Shell
// Dlg" at the screen's DPI), breaks its lines only between words and has
// room for all of them.
void ExpectPageLinesBrokenBetweenWords(HWND page) {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const HFONT font = CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
  std::vector<HWND> children;
  EnumChildWindows(page, AddChild, LPARAM(&children));
  for (HWND child : children) {
    char name[16] = {};
    GetClassNameA(child, name, sizeof name);
    const LONG type = GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK;
    const std::wstring text = WideTextOf(child);
    if (std::string(name) != "Static" || !IsWindowVisible(child) || text.empty() ||
        type == SS_BITMAP || type == SS_ICON)
      continue;
    const TestTrace trace("the label \"" + Utf8FromWide(text) + "\"");
    int height = 0;
    const std::vector<std::wstring> lines = DrawnLines(child, font, height);
    ExpectBrokenBetweenWords(text, lines);
    RECT client;
    GetClientRect(child, &client);
    EXPECT_LE(height, client.bottom) << "the label has no room for its last line";
  }
  DeleteObject(font);
}

class WizardPages : public Installer, public ::testing::WithParamInterface<int> {};

// Through the wizard with each build, at each DPI that tests/CMakeLists.txt
// lists: the licence in paragraphs, one build's space, the folder page and
// its Browse dialog asking for the player's folder, the build page with
// every build's Analyzer skin beside its button, and the folder, build and
// finish pages with every text whole and broken between words, the finish
// page's own picture, and the install's and the uninstall's logs with every
// line whole.
TEST_P(WizardPages, ShowWholeTextsAndEachBuildsPicture) {
  const Build &build = Builds[GetParam()];
  const std::string player = FreshDir("pages"), plugins = player + "/Plugins";
  ASSERT_TRUE(WriteFileBytes(player + "/winamp.exe", ""));
  Wizard wizard("/BUILD="s + build.letter + " /D=" + Native(player));
  ASSERT_TRUE(wizard.WaitForPage("If you accept the terms of the agreement"));
  std::string licence = TextsOf(wizard.Page());
  licence.erase(std::remove(licence.begin(), licence.end(), '\r'), licence.end());
  EXPECT_NE(licence.find(LicenceParagraphs()), std::string::npos) << licence;
  wizard.Next();

  ASSERT_TRUE(wizard.WaitForPage("Space required: "));
  const std::string texts = TextsOf(wizard.Page());
  const int required = std::atoi(texts.c_str() + texts.find("Space required: ") + 16);
  const size_t bytes = FileBytes(DistDll(build.letter)).size() +
                       FileBytes(Readme(build.letter)).size() +
                       FileBytes(std::string(VIS_TEXTS_DIR) + "/LICENSE.txt").size() +
                       FileBytes(std::string(VIS_UNINSTALLER)).size();
  EXPECT_GE(required, int(bytes / 1024)) << texts;
  EXPECT_LE(required, int(bytes / 1024) + 4) << "one build, each file rounded up: " << texts;
  ExpectWholeTexts(wizard.Page(), "choose another one if the player lives elsewhere. You may "
                                  "also choose its Plugins folder.");
  ExpectPageLinesBrokenBetweenWords(wizard.Page());
  EXPECT_EQ(TextsOf(wizard.Window()).find("in which to install"), std::string::npos)
      << "the page asks for the player's folder";
  // The Browse dialog asks for it too.
  PostMessageA(wizard.Page(), WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED),
               LPARAM(GetDlgItem(wizard.Page(), 1001)));
  const HWND browse = wizard.Box();
  ASSERT_NE(browse, nullptr) << "no Browse dialog";
  EXPECT_NE(TextsOf(browse).find("Choose the player's folder"), std::string::npos)
      << TextsOf(browse);
  PostMessageA(browse, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitUntil([&] { return !DialogsOf(wizard.Id()).box; }, 10000));
  wizard.Next();

  ASSERT_TRUE(wizard.WaitForPage("&"s + build.letter + ": " + build.skin));
  const std::vector<HWND> pictures = Pictures(wizard.Page());
  ASSERT_EQ(pictures.size(), std::size(Builds));
  for (size_t i = 0; i < pictures.size(); ++i) {
    const TestTrace trace("the picture of build "s + Builds[i].letter);
    const Image shown = SettledPixels(pictures[i]);
    const Image skin =
        BitmapPixels(std::string(VIS_SKINS_DIR) + "/" + Builds[i].letter + "/skin_analyzer.bmp");
    EXPECT_EQ(shown.width, skin.width);
    EXPECT_EQ(shown.height, skin.height);
    EXPECT_TRUE(shown.rgb == skin.rgb);
  }
  ExpectWholeTexts(wizard.Page());
  ExpectPageLinesBrokenBetweenWords(wizard.Page());
  EXPECT_EQ(TextsOf(wizard.Page()).find("preselected"), std::string::npos)
      << "no build is installed in the folder yet";
  wizard.Next();
  ASSERT_TRUE(wizard.WaitForText("Installation Complete"));
  ExpectPlainLog(wizard, "Installed build "s + build.letter);
  wizard.Next();

  ASSERT_TRUE(wizard.WaitForPage(Finish));
  ExpectWholeTexts(wizard.Page());
  ExpectPageLinesBrokenBetweenWords(wizard.Page());
  EXPECT_EQ(TextsOf(wizard.Page()).find("restarted"), std::string::npos)
      << "Setup ran only while the player did not";
  ExpectTheFinishPagesPicture(wizard.Page());
  wizard.Next();
  EXPECT_EQ(wizard.ExitCode(), Installed);
  EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll(build.letter)));

  Wizard uninstaller("", plugins + "/" + Uninstaller);
  const HWND box = uninstaller.Box();
  ASSERT_NE(box, nullptr);
  PostMessageA(box, WM_COMMAND, IDYES, 0);
  ASSERT_TRUE(uninstaller.WaitForText("Uninstall complete"));
  ExpectPlainLog(uninstaller, "Removed vis_qz.dll");
  uninstaller.Next();
  EXPECT_EQ(uninstaller.ExitCode(), Installed);
}

INSTANTIATE_TEST_SUITE_P(Builds, WizardPages, ::testing::Range(0, int(std::size(Builds))),
                         BuildLetter);

// The uninstaller's pages speak of removing: its progress header while it
// asks to close the player, and after Cancel a log that says what to do
// rather than a Retry that is no longer there.
TEST_F(Installer, TheUninstallerSaysItRemoves) {
  const std::string player = FreshDir("uninstall pages"), plugins = player + "/Plugins";
  ASSERT_EQ(Install("/D=" + Native(player)), Installed);
  PlayerWindow window;
  const HANDLE process = StartProcess("\"" + Native(plugins) + "\\" + Uninstaller + "\"");
  const auto boxSays = [&](const char *text) {
    HWND box = nullptr;
    WaitUntil(
        [&] {
          box = DialogsOf(GetProcessId(process)).box;
          return box && TextsOf(box).find(text) != std::string::npos;
        },
        30000, [] { Sleep(50); });
    return box;
  };
  PostMessageA(boxSays("Remove the QZ Analyzer plug-in"), WM_COMMAND, IDYES, 0);
  HWND box = boxSays("Close the player, then pick Retry.");
  ASSERT_NE(box, nullptr);
  HWND wizard = DialogsOf(GetProcessId(process)).wizard;
  EXPECT_NE(TextsOf(wizard).find("Removing\n"), std::string::npos) << TextsOf(wizard);
  EXPECT_EQ(TextsOf(wizard).find("Installing"), std::string::npos) << TextsOf(wizard);
  PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(WaitUntil(
      [&] { return TextsOf(wizard).find("Uninstall not completed") != std::string::npos; }, 30000,
      [] { Sleep(50); }))
      << TextsOf(wizard);
  PostMessageA(wizard, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(EndOf(process), Cancelled);
  EXPECT_TRUE(FileExists(plugins + "/vis_qz.dll"));
}

class MessageBoxes : public Installer {};

// The installer's and the uninstaller's message boxes, at each DPI that
// tests/CMakeLists.txt lists, break no line inside a path or a word and show
// all of their text: an unknown build, a folder without the player, the
// running player, the usage, a held file, a folder that cannot be written,
// and the uninstaller's question and its request to close the player, with
// the player's usual folder.
TEST_F(MessageBoxes, BreakLinesOnlyBetweenWords) {
  const std::string player = "C:\\Program Files\\Winamp", plugins = player + "\\Plugins";
  const HANDLE unknown = StartProcess("\"" + Native(VIS_INSTALLER) + "\" /BUILD=D");
  HWND box = BoxOf(GetProcessId(unknown));
  ASSERT_NE(box, nullptr);
  ExpectLinesBrokenBetweenWords(box, "/BUILD=C");
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(EndOf(unknown), BadCommandLine);

  {
    Wizard wizard("/D=" + player);
    ASSERT_TRUE(wizard.WaitForPage("If you accept the terms of the agreement"));
    wizard.Next();
    ASSERT_TRUE(wizard.WaitForPage("Player folder"));
    wizard.Next();
    box = wizard.Box();
    ASSERT_NE(box, nullptr) << "no warning of a folder without the player";
    ExpectLinesBrokenBetweenWords(box, player);
    PostMessageA(box, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(wizard.WaitForPage("&A: "));
    PlayerWindow window;
    wizard.Next();
    box = wizard.Box();
    ASSERT_NE(box, nullptr) << "no request to close the player";
    ExpectLinesBrokenBetweenWords(box, plugins);
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(wizard.ExitCode(), Cancelled);
  }

  {
    Wizard usage("/?");
    box = usage.Box();
    ASSERT_NE(box, nullptr) << "no usage";
    ExpectLinesBrokenBetweenWords(box, "/D=<folder>:");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(usage.ExitCode(), BadCommandLine);
  }

  // The wizard up to the build page, Next there and the box that follows.
  const auto boxAfterBuildPage = [](Wizard &wizard) -> HWND {
    if (!wizard.WaitForPage("If you accept the terms of the agreement"))
      return nullptr;
    wizard.Next();
    if (!wizard.WaitForPage("Player folder"))
      return nullptr;
    wizard.Next();
    const auto buildPage = [&] {
      return wizard.Page() && TextsOf(wizard.Page()).find("&A: ") != std::string::npos;
    };
    WaitUntil([&] { return DialogsOf(wizard.Id()).box || buildPage(); }, 30000, [] { Sleep(50); });
    if (HWND warning = DialogsOf(wizard.Id()).box) // a folder without the player
      PostMessageA(warning, WM_COMMAND, IDYES, 0);
    if (!wizard.WaitForPage("&A: "))
      return nullptr;
    wizard.Next();
    return wizard.Box();
  };
  ASSERT_EQ(Install("/D=" + player), Installed);
  {
    const HeldFile held(plugins + "\\" + ReadmeName, SharedForWriting);
    Wizard wizard("/D=" + player);
    box = boxAfterBuildPage(wizard);
    ASSERT_NE(box, nullptr) << "no box for the held read-me";
    ExpectLinesBrokenBetweenWords(box, plugins);
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(wizard.ExitCode(), Cancelled);
  }
  if (ReadOnlyFolderHolds()) {
    Wizard wizard("/D=" + Native(VIS_READ_ONLY_DIR));
    box = boxAfterBuildPage(wizard);
    ASSERT_NE(box, nullptr) << "no box for the folder that cannot be written";
    // The build's folder may be too long for a line of the box.
    ExpectLinesBrokenBetweenWords(box, "rights to write there.");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !DialogsOf(wizard.Id()).box; }, 10000));
    Cancel(wizard);
  }

  PlayerWindow window;
  const HANDLE uninstaller = StartProcess("\"" + plugins + "\\" + Uninstaller + "\"");
  box = BoxOf(GetProcessId(uninstaller));
  ASSERT_NE(box, nullptr);
  ExpectLinesBrokenBetweenWords(box, plugins);
  PostMessageA(box, WM_COMMAND, IDYES, 0);
  ASSERT_TRUE(WaitUntil(
      [&] {
        box = DialogsOf(GetProcessId(uninstaller)).box;
        return box && TextsOf(box).find("Close the player") != std::string::npos;
      },
      30000, [] { Sleep(50); }))
      << "no request to close the player";
  ExpectLinesBrokenBetweenWords(box, plugins);
  PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
  const HWND wizard = DialogsOf(GetProcessId(uninstaller)).wizard;
  EXPECT_TRUE(WaitUntil(
      [&] { return TextsOf(wizard).find("Uninstall not completed") != std::string::npos; }, 30000,
      [] { Sleep(50); }));
  PostMessageA(wizard, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(EndOf(uninstaller), Cancelled);
}

// A string of a file's version resource, in its first language.
std::string VersionString(const std::vector<char> &info, const char *name) {
  struct Translation {
    WORD language, codePage;
  } *translation = nullptr;
  char *value = nullptr;
  UINT size = 0;
  if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<void **>(&translation), &size) ||
      size < sizeof *translation)
    return "<no translation>";
  char path[64];
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation->language,
                translation->codePage, name);
  if (!VerQueryValueA(info.data(), path, reinterpret_cast<void **>(&value), &size))
    return "<none>";
  return value;
}

// The version resource of a file, and its numeric file and product versions
// as "1.1.0.6".
std::vector<char> VersionInfo(const std::string &path, std::string &fileVersion,
                              std::string &productVersion) {
  const std::wstring wide = WideFromUtf8(path);
  std::vector<char> info(GetFileVersionInfoSizeW(wide.c_str(), nullptr));
  if (info.empty() || !GetFileVersionInfoW(wide.c_str(), 0, DWORD(info.size()), info.data())) {
    ADD_FAILURE() << "no version resource in " << path;
    return {};
  }
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT size = 0;
  EXPECT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &size));
  auto dotted = [](DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
           std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
  };
  fileVersion = dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  productVersion = dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  return info;
}

// The release's version, and its numbers as "1.1.0.6".
const std::string Version = VIS_VERSION;
const int VersionNumbers[] = {VIS_FILE_VERSION};
const std::string NumericVersion =
    std::to_string(VersionNumbers[0]) + "." + std::to_string(VersionNumbers[1]) + "." +
    std::to_string(VersionNumbers[2]) + "." + std::to_string(VersionNumbers[3]);

INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The About box's line that starts with "version ", or "".
std::string AboutVersionLine(const Plugin &plugin) {
  HWND about = CreateDialogParamA(plugin.dll, VIS_ABOUT_DIALOG, nullptr, QuietDialog, 0);
  std::string line;
  for (HWND child = GetWindow(about, GW_CHILD); child && line.empty();
       child = GetWindow(child, GW_HWNDNEXT)) {
    char text[128] = {};
    GetWindowTextA(child, text, sizeof text);
    if (std::string(text).rfind("version ", 0) == 0)
      line = text;
  }
  DestroyWindow(about);
  return line;
}

// The release's version reaches every artefact: each DLL's version resource
// and the description its header returns, and the installer's file name and
// its own version resource, and the About box. The letter of "1.1f" counts
// the releases: 1.1.0.6.
TEST(Version, IsTheSameInTheDllsTheirHeadersAndTheInstaller) {
  EXPECT_EQ(std::to_string(VersionNumbers[0]) + "." + std::to_string(VersionNumbers[1]) +
                char('a' + VersionNumbers[3] - 1),
            Version);
  EXPECT_EQ(VersionNumbers[2], 0);
  for (const Build &build : Builds) {
    const char variant = build.letter;
    const TestTrace trace(std::string("build ") + variant);
    std::string fileVersion, productVersion;
    const std::vector<char> info = VersionInfo(DistDll(variant), fileVersion, productVersion);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(fileVersion, NumericVersion);
    EXPECT_EQ(productVersion, NumericVersion);
    EXPECT_EQ(VersionString(info, "FileVersion"), Version);
    EXPECT_EQ(VersionString(info, "ProductVersion"), Version);

    Plugin plugin;
    std::string error;
    ASSERT_TRUE(LoadPlugin(DistDll(variant).c_str(), plugin, &error)) << error;
    const std::string description = plugin.header->description;
    EXPECT_EQ(AboutVersionLine(plugin), "version " + Version + " released " VIS_RELEASE_DATE);
    UnloadPlugin(plugin);
    EXPECT_EQ(description.substr(0, 24 + Version.size()),
              "QZ Analyzer Library v" + Version + " - ");
    EXPECT_EQ(description, build.description);
    EXPECT_EQ(VersionString(info, "FileDescription"), description);
  }

  const std::string installer = VIS_INSTALLER;
  EXPECT_EQ(installer.substr(installer.find_last_of('/') + 1), "vis_qz-" + Version + "-setup.exe");
  std::string fileVersion, productVersion;
  const std::vector<char> info = VersionInfo(installer, fileVersion, productVersion);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(fileVersion, NumericVersion);
  EXPECT_EQ(VersionString(info, "ProductVersion"), Version);
  EXPECT_EQ(VersionString(info, "FileVersion"), Version);
}

// The icon file that the build made from the first build's skin: each image's
// size and bytes.
std::map<int, std::string> IconImages(const std::string &path) {
  const std::string file = FileBytes(path);
  const auto word = [&](size_t at) { return unsigned(BYTE(file[at])) | BYTE(file[at + 1]) << 8; };
  std::map<int, std::string> images;
  for (unsigned i = 0; file.size() >= 6 && i < word(4); ++i) {
    const size_t entry = 6 + 16 * i;
    const size_t size = word(entry + 8) | word(entry + 10) << 16;
    const size_t offset = word(entry + 12) | word(entry + 14) << 16;
    images[BYTE(file[entry])] = file.substr(offset, size);
  }
  return images;
}

#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

BOOL CALLBACK FirstName(HMODULE, LPCSTR, LPSTR name, LONG_PTR data) {
  *reinterpret_cast<LPSTR *>(data) = name;
  return FALSE;
}

// The installer and the uninstaller, whose file the installed programs'
// entry shows (DisplayIcon), carry the plug-in's own icon, made from the
// skins: every image of it, drawn for its size, among them the small and
// large icons at 96 and 144 DPI (16, 24, 32 and 48 pixels).
TEST(Icon, IsThePluginsOwnInBothPrograms) {
  const std::map<int, std::string> images =
      IconImages(std::string(VIS_SKINS_DIR) + "/" + Builds[0].letter + "/vis_qz.ico");
  for (const int size : {16, 24, 32, 48})
    EXPECT_EQ(images.count(size), 1u) << size << " pixels";
  for (const char *program : {VIS_INSTALLER, VIS_UNINSTALLER}) {
    const TestTrace trace(program);
    const HMODULE module =
        LoadLibraryExW(WideFromUtf8(program).c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    LPSTR group = nullptr;
    EnumResourceNamesA(module, RT_GROUP_ICON, FirstName, LONG_PTR(&group));
    const HRSRC found = group ? FindResourceA(module, group, RT_GROUP_ICON) : nullptr;
    ASSERT_NE(found, nullptr) << "no icon";
    const auto *directory = static_cast<const WORD *>(LockResource(LoadResource(module, found)));
    const auto *entries = reinterpret_cast<const GroupIconEntry *>(directory + 3);
    std::map<int, std::string> carried;
    for (WORD i = 0; i < directory[2]; ++i) {
      const HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(entries[i].id), RT_ICON);
      ASSERT_NE(image, nullptr);
      carried[entries[i].width] =
          std::string(static_cast<const char *>(LockResource(LoadResource(module, image))),
                      SizeofResource(module, image));
    }
    FreeLibrary(module);
    EXPECT_EQ(carried.size(), images.size());
    for (const auto &[size, bytes] : images)
      EXPECT_TRUE(carried[size] == bytes) << "the image of " << size << " pixels";
  }
}

} // namespace

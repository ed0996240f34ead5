// The installer as the player's users run it, under Wine: silent installs of
// each build into fresh folders and over an install, the plug-in's own
// sections removed from the shared plugin.ini by the uninstaller and every
// other byte kept, the player's folder found from what the player recorded,
// and one version across the DLLs, their headers and the installer.
#include "checks.h"
#include "vis_version.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

const char UninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vis_qz";
const char PlayerUserKey[] = "Software\\Winamp";
const char PlayerUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Winamp";
const char Variants[] = {'A', 'B', 'C'};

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

// A fresh, empty folder of the test's own.
std::string FreshDir(const std::string &name) {
  const std::string dir = TestDir() + "/installer/" + name;
  std::error_code error;
  std::filesystem::remove_all(dir, error);
  std::filesystem::create_directories(dir, error);
  EXPECT_FALSE(error) << dir;
  return dir;
}

// Runs a command line to its end and returns the exit code; a process still
// running at the deadline is ended and fails the test.
DWORD RunProcess(const std::string &commandLine, DWORD timeoutMs = 60000) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    ADD_FAILURE() << "cannot start " << commandLine;
    return DWORD(-1);
  }
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "still running after " << timeoutMs << " ms: " << commandLine;
    TerminateProcess(process.hProcess, 1);
  } else {
    GetExitCodeProcess(process.hProcess, &code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

DWORD Install(const std::string &arguments) {
  return RunProcess("\"" + Native(VIS_INSTALLER) + "\" /S " + arguments);
}

// A string value, or "<none>" when the key or value is missing.
std::string RegString(HKEY root, const char *key, const char *name) {
  char value[1024] = {};
  DWORD size = sizeof value - 1, type = 0;
  HKEY handle;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return "<none>";
  LONG result =
      RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
  RegCloseKey(handle);
  return result == ERROR_SUCCESS && type == REG_SZ ? value : "<none>";
}

bool KeyExists(HKEY root, const char *key) {
  HKEY handle;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return false;
  RegCloseKey(handle);
  return true;
}

void SetRegString(HKEY root, const char *key, const char *name, const std::string &value) {
  HKEY handle;
  ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                           DWORD(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

void WriteFileBytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(FileBytes(path), bytes) << path;
}

std::vector<std::string> FilesIn(const std::string &dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(dir, error))
    names.push_back(entry.path().filename().string());
  return names;
}

// The uninstaller copies itself to the temporary folder, starts the copy and
// returns at once; the copy deletes the original as its last step.
void Uninstall(const std::string &plugins) {
  const std::string uninstaller = plugins + "/uninstall_vis_qz.exe";
  ASSERT_TRUE(FileExists(uninstaller));
  ASSERT_EQ(RunProcess("\"" + Native(uninstaller) + "\" /S"), 0u);
  const DWORD deadline = GetTickCount() + 30000;
  while (FileExists(uninstaller) && GetTickCount() < deadline)
    Sleep(20);
  ASSERT_FALSE(FileExists(uninstaller)) << "the uninstaller did not finish in 30 s";
}

class Installer : public ::testing::Test {
protected:
  // Every test starts and ends without the entries that it checks.
  void SetUp() override { ClearRegistry(); }
  void TearDown() override { ClearRegistry(); }
  static void ClearRegistry() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, UninstallKey);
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
  const char variant = Variants[GetParam()];
  const char next = Variants[(GetParam() + 1) % std::size(Variants)];
  const SharedIni &ini = SharedInis[GetParam() % std::size(SharedInis)];
  SCOPED_TRACE(std::string("build ") + variant + ", then " + next + "; plugin.ini: " + ini.what);
  const std::string player = FreshDir(std::string("build_") + variant + "/My Player");
  const std::string plugins = player + "/Plugins", dll = plugins + "/vis_qz.dll";
  const std::string pluginIni = plugins + "/plugin.ini";

  ASSERT_EQ(Install(std::string("/BUILD=") + variant + " /D=" + Native(player)), 0u);
  EXPECT_EQ(FileBytes(dll), FileBytes(DistDll(variant)));
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, UninstallKey, "DisplayName"),
            "QZ Analyzer visualization plug-in (vis_qz)");
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, UninstallKey, "DisplayVersion"), VIS_VERSION);
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, UninstallKey, "Publisher"), "The vis_qz developers");
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString"),
            "\"" + Native(plugins) + "\\uninstall_vis_qz.exe\"");

  // The installed DLL runs, and keeps its settings next to itself.
  EXPECT_EQ(
      RunProcess("\"" + Native(VIS_REFHOST) + "\" \"" + Native(dll) + "\" --module 0 --frames 10"),
      0u);
  EXPECT_EQ(FileBytes(pluginIni).substr(0, 30), "[QZVis 1.1 Analyzer]\r\nMode=1\r\n");

  WriteFileBytes(pluginIni, ini.before);
  ASSERT_EQ(Install(std::string("/BUILD=") + next + " /D=" + Native(player)), 0u);
  EXPECT_EQ(FileBytes(dll), FileBytes(DistDll(next)));
  EXPECT_EQ(FileBytes(pluginIni), ini.before);

  Uninstall(plugins);
  EXPECT_FALSE(FileExists(dll));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKey));
  EXPECT_EQ(FileBytes(pluginIni), ini.after);
  EXPECT_EQ(FilesIn(plugins), std::vector<std::string>{"plugin.ini"});
}

INSTANTIATE_TEST_SUITE_P(Builds, InstallerBuild, ::testing::Range(0, int(std::size(Variants))),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(1, Variants[info.param]);
                         });

// A plugin.ini without the plug-in's sections is not written at all.
TEST_F(Installer, UninstallLeavesAFileWithoutItsSectionsUntouched) {
  const std::string player = FreshDir("untouched"), plugins = player + "/Plugins";
  ASSERT_EQ(Install("/D=" + Native(player)), 0u);
  EXPECT_EQ(FileBytes(plugins + "/vis_qz.dll"), FileBytes(DistDll('A'))) << "A is the default";
  const std::string pluginIni = plugins + "/plugin.ini";
  const std::string bytes = "[gen_other]\r\nkey=value\r\n[QZVis 1.0 Analyzer]\r\nMode=0\r\n";
  WriteFileBytes(pluginIni, bytes);
  HANDLE file =
      CreateFileA(pluginIni.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const FILETIME old = {0x12345600, 0x01C00000};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &old));
  CloseHandle(file);

  Uninstall(plugins);
  EXPECT_EQ(FileBytes(pluginIni), bytes);
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  ASSERT_TRUE(GetFileAttributesExA(pluginIni.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, old.dwLowDateTime);
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, old.dwHighDateTime);
}

// Without /D= the installer takes the player's folder from the user's record,
// then from the player's uninstall entry (an unquoted path with blanks and
// arguments here), passing over a recorded folder that no longer exists.
TEST_F(Installer, FindsThePlayerFolderThePlayerRecorded) {
  const std::string user = FreshDir("found/user player");
  SetRegString(HKEY_CURRENT_USER, PlayerUserKey, "", Native(user) + "\\");
  ASSERT_EQ(Install("/BUILD=C"), 0u);
  EXPECT_EQ(FileBytes(user + "/Plugins/vis_qz.dll"), FileBytes(DistDll('C')));

  const std::string machine = FreshDir("found/machine player");
  SetRegString(HKEY_CURRENT_USER, PlayerUserKey, "", Native(user) + " (removed)");
  SetRegString(HKEY_LOCAL_MACHINE, PlayerUninstallKey, "UninstallString",
               Native(machine) + "\\UninstWA.exe /silent");
  ASSERT_EQ(Install("/BUILD=b"), 0u);
  EXPECT_EQ(FileBytes(machine + "/Plugins/vis_qz.dll"), FileBytes(DistDll('B')));
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, UninstallKey, "InstallLocation"),
            Native(machine) + "\\Plugins");
}

TEST_F(Installer, RefusesAnUnknownBuild) {
  const std::string player = FreshDir("unknown");
  EXPECT_EQ(Install("/BUILD=D /D=" + Native(player)), 2u);
  EXPECT_EQ(FilesIn(player), std::vector<std::string>{});
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, UninstallKey));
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
  std::vector<char> info(GetFileVersionInfoSizeA(path.c_str(), nullptr));
  if (info.empty() || !GetFileVersionInfoA(path.c_str(), 0, DWORD(info.size()), info.data())) {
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

// The release's version reaches every artefact: each DLL's version resource
// and the description its header returns, and the installer's file name and
// its own version resource. The letter of "1.1f" counts the releases: 1.1.0.6.
TEST(Version, IsTheSameInTheDllsTheirHeadersAndTheInstaller) {
  EXPECT_EQ(std::to_string(VersionNumbers[0]) + "." + std::to_string(VersionNumbers[1]) +
                char('a' + VersionNumbers[3] - 1),
            Version);
  EXPECT_EQ(VersionNumbers[2], 0);
  for (char variant : Variants) {
    SCOPED_TRACE(std::string("build ") + variant);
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
    UnloadPlugin(plugin);
    EXPECT_EQ(description.substr(0, 24 + Version.size()),
              "QZ Analyzer Library v" + Version + " - ");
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

} // namespace

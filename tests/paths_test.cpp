// Where a built DLL keeps its settings when the file or its folder cannot be
// used: a settings file that cannot be written, a library folder that is
// gone while the library runs, and library paths of 255 to 300 characters,
// around the 260 that the settings path may take. Each run is a whole
// session of both modules. Nothing may fault, and nothing may be written
// where it does not belong: not into the file that cannot be written, not
// into a folder along a cut-off path, not into the current or the Windows
// folder (where the platform puts a settings file named without a folder).
//
// Paths of 260 characters and more need the platform's wide-character calls:
// the 8-bit ones stop at 260.
#include "checks.h"
#include "process_watch.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The length of a path as the platform counts it, in wide characters.
size_t Characters(const std::string &path) { return WideFromUtf8(path).size(); }

std::string Backslashes(std::string s) {
  for (char &c : s)
    if (c == '/')
      c = '\\';
  return s;
}

const std::string Base = Backslashes(TestDir()) + "\\paths";

std::string ReadBytes(const std::string &path) { return ReadFileBytes(WideFromUtf8(path)); }

void RemoveTree(const std::wstring &dir) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..")
        continue;
      const std::wstring path = dir + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path);
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

// Every file under `dir` with its bytes.
void ListTree(const std::string &dir, std::map<std::string, std::string> &files) {
  WIN32_FIND_DATAW wide;
  HANDLE find = FindFirstFileW(WideFromUtf8(dir + "\\*").c_str(), &wide);
  if (find == INVALID_HANDLE_VALUE)
    return;
  do {
    const std::string name = Utf8FromWide(wide.cFileName);
    if (name == "." || name == "..")
      continue;
    const std::string path = dir + "\\" + name;
    if (wide.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ListTree(path, files);
    else
      files[path] = ReadBytes(path);
  } while (FindNextFileW(find, &wide));
  FindClose(find);
}

// What a run could wrongly write to: the test's own tree, and a settings
// file in the current folder, the Windows folder, the test program's folder
// and the drives' roots.
std::map<std::string, std::string> Watched() {
  std::map<std::string, std::string> files;
  ListTree(Base, files);
  wchar_t windows[MAX_PATH] = {}, current[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  GetCurrentDirectoryW(MAX_PATH, current);
  for (const std::string &dir : {Utf8FromWide(windows), Utf8FromWide(current),
                                 Backslashes(TestDir()), std::string("C:"), std::string("Z:")})
    files[dir + "\\plugin.ini"] = ReadBytes(dir + "\\plugin.ini");
  return files;
}

void ExpectSame(const std::map<std::string, std::string> &before,
                const std::map<std::string, std::string> &after) {
  for (const auto &[path, bytes] : after) {
    const auto was = before.find(path);
    if (was == before.end())
      ADD_FAILURE() << "written: " << path << " (" << bytes.size() << " bytes)";
    else
      EXPECT_EQ(bytes, was->second) << "changed: " << path;
  }
  for (const auto &[path, bytes] : before)
    EXPECT_TRUE(after.count(path)) << "removed: " << path;
}

// A folder of exactly `length` characters, final backslash included, under
// `root`, made of segments of at most 60 characters.
std::string DeepFolder(const std::string &root, size_t length) {
  std::string dir = root;
  char letter = 'a';
  while (Characters(dir) + 1 < length) {
    size_t add = length - 1 - Characters(dir); // backslash and name still to come
    size_t name = std::min<size_t>(60, add - 1);
    if (add - 1 - name == 1)
      --name; // the next segment needs a backslash and one letter at least
    dir += "\\" + std::string(name, letter++);
  }
  return dir + "\\";
}

// `dir` and the folders above it, up to Base.
bool MakeFolders(const std::string &dir) {
  const std::string path = dir + "\\";
  for (size_t at = Base.size(); (at = path.find('\\', at + 1)) != std::string::npos;)
    CreateDirectoryW(WideFromUtf8(path.substr(0, at)).c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(dir).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool LoadWide(const std::string &path, Plugin &plugin, std::string &error) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  plugin.dll = LoadLibraryW(WideFromUtf8(path).c_str());
  if (!plugin.dll) {
    error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  auto getHeader = reinterpret_cast<winampVisGetHeaderType>(
      reinterpret_cast<void *>(GetProcAddress(plugin.dll, "winampVisGetHeader")));
  plugin.header = getHeader ? getHeader() : nullptr;
  return plugin.header != nullptr;
}

const char AnalyzerFree[] = "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=300\r\nY=200\r\n";
// What the VU-Meter, which has no section, writes after that Analyzer's run:
// the settings in memory, which the two modules share.
const char VuAfterAnalyzer[] = "[QZVis 1.1 VU-Meter]\r\nMode=0\r\nX=300\r\nY=200\r\n";
const POINT Stored = {300, 200}, Docked = {100, 216}; // docked below the host window

class SettingsPaths : public ::testing::Test {
protected:
  FaultWatch faults;
  Host host;
  Plugin plugin;

  void SetUp() override {
    RemoveTree(WideFromUtf8(Base));
    CreateDirectoryW(WideFromUtf8(Base).c_str(), nullptr);
    ASSERT_TRUE(CreateHost(host, HostOptions{}));
  }
  void TearDown() override {
    DestroyHost(host);
    UnloadPlugin(plugin);
    RemoveTree(WideFromUtf8(Base));
    EXPECT_EQ(faults.Count(), 0) << "first fault: " << faults.FirstFault();
  }

  // Copies build A's DLL to `dll` and plants `settings` next to it.
  void Stage(const std::string &dll, const std::string &settings) {
    const std::string dir = dll.substr(0, dll.rfind('\\'));
    ASSERT_TRUE(MakeFolders(dir)) << dir;
    ASSERT_TRUE(CopyFileW(WideFromUtf8(Backslashes(VIS_DIST_DIR "/A/vis_qz.dll")).c_str(),
                          WideFromUtf8(dll).c_str(), FALSE))
        << dll;
    ASSERT_TRUE(WriteFileBytes(dir + "\\plugin.ini", settings));
  }

  // The Analyzer and then the VU-Meter, each for a few frames; both windows
  // open at `place`.
  void Session(POINT place) {
    for (int index : {0, 1}) {
      const TestTrace trace(index ? "VU-Meter" : "Analyzer");
      ASSERT_TRUE(StartModule(host, plugin, index)) << "Init returned " << host.initResult;
      RECT r = {};
      GetWindowRect(FindPluginWindow(host), &r);
      EXPECT_EQ(r.left, place.x);
      EXPECT_EQ(r.top, place.y);
      RunFrames(host, 3);
      StopModule(host);
    }
  }
};

TEST_F(SettingsPaths, LongLibraryPaths) {
  const struct Case {
    size_t length;    // characters of the library's path
    const char *name; // the library's file name
    bool fits;        // its folder and "plugin.ini" fit the 260 characters
  } cases[] = {
      {255, "vis_qz.dll", true},
      {259, "vis_qz.dll", true},  // folder of 249: the settings path takes 259 and its end
      {259, "vis_q.dll", false},  // a name that fits, a settings path one too long
      {260, "vis_qz.dll", false}, // the library's name itself is cut
      {280, "vis_qz.dll", false},
      {300, "vis_qz.dll", false},
  };
  for (const Case &c : cases) {
    const TestTrace trace(std::to_string(c.length) + " characters, " + c.name);
    const size_t folder = c.length - std::string(c.name).size();
    const std::string root = Base + "\\case" + std::to_string(&c - cases);
    ASSERT_LT(Characters(root) + 3, folder) << "the build folder's path is too long for this test";
    const std::string dir = DeepFolder(root, folder), dll = dir + c.name;
    ASSERT_EQ(Characters(dll), c.length);
    Stage(dll, AnalyzerFree);
    std::string error;
    ASSERT_TRUE(LoadWide(dll, plugin, error)) << error;
    auto before = Watched();

    // Without a settings path nothing is read: the first run docks.
    Session(c.fits ? Stored : Docked);
    UnloadPlugin(plugin);
    if (c.fits)
      before[dir + "plugin.ini"] = std::string(AnalyzerFree) + VuAfterAnalyzer;
    ExpectSame(before, Watched());
  }
}

// Read-only, and held open without write sharing as an editor would: under
// Wine a process running as root writes through the read-only attribute.
TEST_F(SettingsPaths, FileThatCannotBeWrittenKeepsItsBytes) {
  const std::string dir = Base + "\\locked", ini = dir + "\\plugin.ini";
  Stage(dir + "\\vis_qz.dll", AnalyzerFree);
  ASSERT_TRUE(SetFileAttributesW(WideFromUtf8(ini).c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE lock = CreateFileW(WideFromUtf8(ini).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  std::string error;
  ASSERT_TRUE(LoadPlugin((dir + "\\vis_qz.dll").c_str(), plugin, &error)) << error;
  const auto before = Watched();

  Session(Stored); // the file is still read
  ExpectSame(before, Watched());
  CloseHandle(lock);
}

TEST_F(SettingsPaths, LibraryFolderGoneWhileRunning) {
  const std::string dir = Base + "\\gone", moved = Base + "\\moved";
  Stage(dir + "\\vis_qz.dll", AnalyzerFree);
  std::string error;
  ASSERT_TRUE(LoadPlugin((dir + "\\vis_qz.dll").c_str(), plugin, &error)) << error;
  ASSERT_TRUE(MoveFileW(WideFromUtf8(dir).c_str(), WideFromUtf8(moved).c_str()));
  const auto before = Watched();

  Session(Docked); // nothing to read
  ExpectSame(before, Watched());
  EXPECT_FALSE(FileExists(dir)) << "the folder is made again";
  UnloadPlugin(plugin);
}

} // namespace

// The settings file as the user finds it: the path next to the library, what
// LoadSettings takes from the file, and the bytes SaveSettings leaves there.
#include "entry_internal.h"
#include "plugin_fixture.h"
#include "settings_internal.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Checks how settings travel between the placement globals and the ini file, and the named lock
// around that traffic. The usual course is to place the file's bytes, set the globals to different
// values, call the load or the save, and compare the globals or the whole file. Globals and file
// outlive a single test, so the fixture puts the globals back and deletes the file. The plain
// tests do without the fixture and compare paths and lock names as text.
class Settings : public ::testing::Test {
protected:
  // The ini path is derived from the module's instance, so both descriptors get the running
  // program's own. They are copies, which leaves the real module descriptors untouched. A file
  // left by an aborted run would change what a load finds, hence the removal.
  void SetUp() override {
    analyzer.hDllInstance = GetModuleHandleA(nullptr);
    vuMeter.hDllInstance = GetModuleHandleA(nullptr);
    RemoveFile(path);
  }
  void TearDown() override {
    RemoveFile(path);
    Placement.Mode = savedMode;
    Placement.WindowX = savedX;
    Placement.WindowY = savedY;
  }

  // A failed ASSERT returns from this helper only; the calling test runs on, already marked as
  // failed.
  void WriteFile(const std::string &bytes) const { ASSERT_TRUE(WriteFileBytes(path, bytes)); }
  std::string ReadFile() const { return FileBytes(path); }

  static void SetGlobals(uint8_t mode, int32_t x, int32_t y) {
    Placement.Mode = mode;
    Placement.WindowX = x;
    Placement.WindowY = y;
  }

  const std::string path = testing_host::IniPath();
  winampVisModule analyzer = AnalyzerModule, vuMeter = VUMeterModule;
  // Taken when the fixture is constructed, which gtest does anew for each test, so before SetUp or
  // a test body can change the globals.
  const uint8_t savedMode = Placement.Mode;
  const int32_t savedX = Placement.WindowX, savedY = Placement.WindowY;
};

// A path that gets no lock name yields a text without the "Local\" prefix, which the prefix check
// below rejects.
std::wstring LockName(const std::wstring &path) {
  wchar_t name[SettingsLockNameSize];
  return SettingsLockName(path.c_str(), name) ? name : L"(none)";
}

TEST_F(Settings, PathIsPluginIniNextToTheLibrary) {
  wchar_t path[IniPathSize];
  ASSERT_TRUE(GetIniPath(&analyzer, path));
  EXPECT_EQ(std::wstring(path), WideFromUtf8(testing_host::IniPath()));
}

TEST(IniPath, CutsTheFileNameAndRefusesWhatDoesNotFit) {
  // 249 characters of directory, final backslash included, plus
  // "plugin.ini" and its terminator fill the 260 exactly.
  const std::wstring longest = L"C:\\" + std::wstring(245, L'd') + L"\\";
  ASSERT_EQ(longest.size(), 249u);
  const struct Case {
    std::wstring library;
    bool fits;
    std::wstring expected;
  } cases[] = {
      {L"C:\\Player\\Plugins\\vis_qz.dll", true, L"C:\\Player\\Plugins\\plugin.ini"},
      // Letters of any script, whatever the system's code page.
      {L"C:\\\u041f\u043b\u0435\u0435\u0440\\\u97f3\u4e50\\vis_qz.dll", true,
       L"C:\\\u041f\u043b\u0435\u0435\u0440\\\u97f3\u4e50\\plugin.ini"},
      {L"vis_qz.dll", true, L"plugin.ini"},
      {L"\\vis_qz.dll", true, L"\\plugin.ini"},
      {L"", true, L"plugin.ini"},
      {longest + L"vis_qz.dll", true, longest + L"plugin.ini"},
      {L"C:\\" + std::wstring(246, L'd') + L"\\v.dll", false, L""},
      {L"C:\\" + std::wstring(252, L'd') + L"\\v", false, L""},
  };
  // The first refused path has 3 + 246 + 1 = 250 characters of directory; with 10 for "plugin.ini"
  // and the terminator that makes 261, one too many. Both refused library paths fit the buffer
  // themselves (255 and 257 characters), so it is the longer file name that fails.
  for (const Case &c : cases) {
    const TestTrace trace(testing::Message() << c.library.size() << " characters");
    ASSERT_LT(c.library.size(), size_t(IniPathSize));
    wchar_t path[IniPathSize];
    // copy() writes no terminator, so the next line adds it; the check above leaves room for it.
    c.library.copy(path, c.library.size());
    path[c.library.size()] = 0;
    // The path is rewritten in place, and a refusal must leave an empty string rather than the
    // library's path.
    EXPECT_EQ(IniPathFromLibraryPath(path), c.fits);
    EXPECT_TRUE(std::wstring(path) == c.expected);
  }
}

TEST_F(Settings, LoadReadsTheModulesOwnSection) {
  const std::string both = "[QZVis 1.1 Analyzer]\r\nMode=2\r\n"
                           "[QZVis 1.1 VU-Meter]\r\nMode=0\r\nX=-20\r\nY=15\r\n";
  // Bit 0 of the mode in effect, from the file or kept from memory, decides whether the position
  // is read. 256 is ignored, memory's 4 has the bit clear, and X becomes -20; -1 is ignored too,
  // but memory's 1 has it set, so X stays 0. Likewise 13 = 8 + 4 + 1 leaves X unread. Mode
  // therefore has to be settled before the position.
  const struct Case {
    const char *name;
    std::string file;
    bool vuMeter;
    uint8_t mode;
    int32_t x, y; // globals before
    uint8_t expectMode;
    int32_t expectX, expectY; // globals after
  } cases[] = {
      {"free window", "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=-20\r\nY=15\r\n", false, 1, 0, 0, 0, -20,
       15},
      {"docked: position not read", "[QZVis 1.1 Analyzer]\r\nMode=1\r\nX=500\r\nY=600\r\n", false,
       0, 3, 4, 1, 3, 4},
      {"missing X keeps memory", "[QZVis 1.1 Analyzer]\r\nMode=0\r\nY=15\r\n", false, 1, 33, 0, 0,
       33, 15},
      {"missing Mode keeps memory", "[QZVis 1.1 Analyzer]\r\nX=-20\r\nY=15\r\n", false, 4, 0, 0, 4,
       -20, 15},
      {"no section keeps memory", "[Other]\r\nMode=0\r\n", false, 5, 8, 9, 5, 8, 9},
      {"meaningless bit kept", "[QZVis 1.1 Analyzer]\r\nMode=13\r\nX=1\r\n", false, 0, 0, 0, 13, 0,
       0},
      {"255 fits", "[QZVis 1.1 Analyzer]\r\nMode=255\r\n", false, 0, 0, 0, 255, 0, 0},
      {"256 ignored", "[QZVis 1.1 Analyzer]\r\nMode=256\r\nX=-20\r\nY=15\r\n", false, 4, 0, 0, 4,
       -20, 15},
      {"-1 ignored", "[QZVis 1.1 Analyzer]\r\nMode=-1\r\nX=-20\r\n", false, 1, 0, 0, 1, 0, 0},
      {"other module's section ignored", "[QZVis 1.1 VU-Meter]\r\nMode=0\r\nX=-20\r\n", false, 1, 0,
       0, 1, 0, 0},
      {"Analyzer from both", both, false, 0, 0, 0, 2, 0, 0},
      {"VU-Meter from both", both, true, 1, 0, 0, 0, -20, 15},
      {"extreme positions", "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=-2147483648\r\nY=2147483647\r\n",
       false, 1, 0, 0, 0, INT32_MIN, INT32_MAX},
  };
  for (const Case &c : cases) {
    const TestTrace trace(c.name);
    WriteFile(c.file);
    SetGlobals(c.mode, c.x, c.y);
    LoadSettings(c.vuMeter ? &vuMeter : &analyzer);
    EXPECT_EQ(Placement.Mode, c.expectMode);
    EXPECT_EQ(Placement.WindowX, c.expectX);
    EXPECT_EQ(Placement.WindowY, c.expectY);
  }
}

TEST_F(Settings, LoadWithoutFileKeepsMemory) {
  SetGlobals(0, -7, 8);
  LoadSettings(&analyzer);
  EXPECT_EQ(Placement.Mode, 0);
  EXPECT_EQ(Placement.WindowX, -7);
  EXPECT_EQ(Placement.WindowY, 8);
  // A load must not create the file as a side effect.
  EXPECT_FALSE(FileExists(path));
}

TEST_F(Settings, SaveCreatesTheFile) {
  SetGlobals(0, -20, 15);
  SaveSettings(&analyzer);
  EXPECT_EQ(ReadFile(), "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=-20\r\nY=15\r\n");
}

TEST_F(Settings, SaveLeavesEverythingElseAsItWas) {
  WriteFile("[Other]\r\nkey=value\r\n"
            "[QZVis 1.1 Analyzer]\r\nY=2\r\nExtra=yes\r\nMode=1\r\n"
            "[QZVis 1.1 VU-Meter]\r\nMode=4\r\nX=9\r\nY=9\r\n");
  // Mode 13 has bit 0 set, yet the position is written all the same, although a load would then
  // skip it.
  SetGlobals(13, INT32_MIN, INT32_MAX);
  SaveSettings(&analyzer);
  // Keys already there change in place and keep their order, here Y before Mode. The missing X
  // goes to the end of its own section, ahead of the next header.
  EXPECT_EQ(ReadFile(), "[Other]\r\nkey=value\r\n"
                        "[QZVis 1.1 Analyzer]\r\nY=2147483647\r\nExtra=yes\r\nMode=13\r\n"
                        "X=-2147483648\r\n"
                        "[QZVis 1.1 VU-Meter]\r\nMode=4\r\nX=9\r\nY=9\r\n");
}

TEST_F(Settings, SaveThenLoadGivesTheSameValues) {
  // The sum is 134, with bit 0 clear; otherwise the load would not read the position back.
  SetGlobals(2 | 4 | 128, -1, 0);
  SaveSettings(&vuMeter);
  // Different values in between, so that a load that does nothing cannot pass.
  SetGlobals(1, 77, 78);
  LoadSettings(&vuMeter);
  EXPECT_EQ(Placement.Mode, 2 | 4 | 128);
  EXPECT_EQ(Placement.WindowX, -1);
  EXPECT_EQ(Placement.WindowY, 0);
}

TEST_F(Settings, OverlongDescriptionIsCutToTheSectionBuffer) {
  winampVisModule odd = analyzer;
  odd.description = "A description far longer than any module's";
  SetGlobals(1, 2, 3);
  SaveSettings(&odd);
  // "QZVis 1.1 " takes 10 characters and leaves 10 for the description, 20 in all.
  EXPECT_EQ(ReadFile(), "[QZVis 1.1 A descript]\r\nMode=1\r\nX=2\r\nY=3\r\n");
  SetGlobals(0, 0, 0);
  // The load has to cut the description at the same place, or it would not find the section the
  // save wrote. Mode alone is compared, since 1 leaves the position unread.
  LoadSettings(&odd);
  EXPECT_EQ(Placement.Mode, 1);
}

TEST_F(Settings, LibraryWithoutFileNameNeitherReadsNorWrites) {
  winampVisModule unknown = analyzer;
  unknown.hDllInstance = reinterpret_cast<HINSTANCE>(0x10000); // no module there
  wchar_t iniPath[IniPathSize];
  EXPECT_FALSE(GetIniPath(&unknown, iniPath));
  EXPECT_EQ(iniPath[0], 0);

  const std::string stored = "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=-20\r\nY=15\r\n";
  WriteFile(stored);
  // Each value differs from the stored one, so either a read or a write would show.
  SetGlobals(1, 5, 6);
  LoadSettings(&unknown);
  EXPECT_EQ(Placement.Mode, 1);
  EXPECT_EQ(Placement.WindowX, 5);
  EXPECT_EQ(Placement.WindowY, 6);
  SaveSettings(&unknown);
  EXPECT_EQ(ReadFile(), stored);
}

// ---- The file's lock ----------------------------------------------------------

std::wstring Cased(std::wstring text, bool capitals) {
  // Both calls change the characters in place, here in the by-value copy, so the caller's string
  // keeps its case.
  capitals ? CharUpperW(text.data()) : CharLowerW(text.data());
  return text;
}

// Players reach one file by many forms of its path; each must find the same
// lock, and another file another one.
TEST(SettingsLock, OneNameForEveryFormOfThePath) {
  const std::wstring folder = WideFromUtf8(TestDir()) + L"\\Shared Plugins";
  // The folder must exist, because GetShortPathNameW fails for a path that does not. Its name is
  // too long for 8.3, so the short form can differ.
  CreateDirectoryW(folder.c_str(), nullptr);
  wchar_t shortFolder[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameW(folder.c_str(), shortFolder, MAX_PATH), 0u);
  ASSERT_TRUE(folder != shortFolder) << "no short form to try";
  const std::wstring file = folder + L"\\plugin.ini"; // not there yet
  const std::wstring name = LockName(file);
  // A namespace, and no other backslash.
  EXPECT_EQ(name.rfind(L"Local\\", 0), 0u);
  // The search starts at 6, just behind the six characters of "Local\"; a kernel object's name may
  // hold no backslash after its namespace.
  EXPECT_EQ(name.find(L'\\', 6), std::wstring::npos);
  EXPECT_LT(name.size(), size_t(MAX_PATH));

  std::wstring slashes = file;
  for (wchar_t &c : slashes)
    if (c == L'\\')
      c = L'/';
  // This folder is never created, so there is no directory entry to look up, and the name must
  // still come out the same in either case.
  const std::wstring gone = WideFromUtf8(TestDir()) + L"\\Gone Folder\\plugin.ini";
  const struct Case {
    const char *what;
    std::wstring path, sameAs;
    bool same;
  } cases[] = {
      {"capitals", Cased(file, true), file, true},
      {"small letters", Cased(file, false), file, true},
      {"short form", std::wstring(shortFolder) + L"\\plugin.ini", file, true},
      {"short form in small letters", Cased(std::wstring(shortFolder) + L"\\plugin.ini", false),
       file, true},
      {"relative parts", folder + L"\\.\\..\\Shared Plugins\\plugin.ini", file, true},
      {"slashes", slashes, file, true},
      {"a folder that is gone, in capitals", Cased(gone, true), gone, true},
      {"another folder", WideFromUtf8(TestDir()) + L"\\Other Plugins\\plugin.ini", file, false},
      {"another file", folder + L"\\plugin2.ini", file, false},
  };
  for (const Case &c : cases) {
    const TestTrace trace(c.what);
    EXPECT_EQ(LockName(c.path) == LockName(c.sameAs), c.same);
  }
}

// Another player holds the lock and hangs, or died holding it (a third
// process keeps the lock alive), or nobody holds it. A read or a write waits
// at most its bound, always goes ahead, and leaves the lock free and no
// handle of it behind.
TEST_F(Settings, ALockHeldElsewhereNeverStopsAReadOrWrite) {
  enum class Holder { Nobody, Hangs, Died };
  const std::string stored = "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=-20\r\nY=15\r\n";
  wchar_t name[SettingsLockNameSize];
  ASSERT_TRUE(SettingsLockName(WideFromUtf8(path).c_str(), name));
  for (const Holder holder : {Holder::Nobody, Holder::Hangs, Holder::Died}) {
    for (const bool save : {false, true}) {
      const TestTrace trace(testing::Message()
                            << (save ? "save" : "load") << ", holder " << int(holder));
      WriteFile(stored);
      SetGlobals(4, 7, 8);
      // Created without owning it. This handle keeps the mutex in existence after the dying thread
      // has closed its own; without it the abandoned state would vanish with the object.
      HANDLE third = CreateMutexW(nullptr, FALSE, name);
      ASSERT_NE(third, nullptr);
      HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      // A mutex belongs to a thread, not a process, so a second thread can play the other player.
      std::thread other([&] {
        if (holder == Holder::Nobody)
          return;
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name); // the third one's
        if (WaitForSingleObject(mutex, WaitMs) == WAIT_OBJECT_0)
          SetEvent(held);
        if (holder == Holder::Hangs) {
          // The bound exceeds the WaitMs the test gives the call, so the lock stays held
          // throughout, yet a failed run still ends.
          WaitForSingleObject(release, 3 * WaitMs); // set once the call returned
          ReleaseMutex(mutex);
        }
        CloseHandle(mutex); // Died: the thread ends owning it
      });
      if (holder != Holder::Nobody) {
        // EXPECT, not ASSERT: returning here would destroy a joinable std::thread, which
        // terminates the program.
        EXPECT_EQ(WaitForSingleObject(held, WaitMs), WAIT_OBJECT_0);
      }
      // Only once the thread has ended is the mutex abandoned; without this join the call could
      // meet one that is merely held.
      if (holder == Holder::Died)
        other.join();

      HANDLE finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      // On a thread of its own, so that the wait below can time a call that hangs.
      std::thread call([&] {
        save ? SaveSettings(&analyzer) : LoadSettings(&analyzer);
        SetEvent(finished);
      });
      EXPECT_EQ(WaitForSingleObject(finished, WaitMs), WAIT_OBJECT_0)
          << "the call is still waiting";
      // Set before the joins: a call stuck on the hanging holder then gets the lock and can end.
      SetEvent(release);
      call.join();
      if (other.joinable())
        other.join();
      if (save) {
        EXPECT_EQ(ReadFile(), "[QZVis 1.1 Analyzer]\r\nMode=4\r\nX=7\r\nY=8\r\n");
      } else {
        EXPECT_EQ(Placement.Mode, 0);
        EXPECT_EQ(Placement.WindowX, -20);
        EXPECT_EQ(Placement.WindowY, 15);
      }

      bool free = false;
      // A fresh thread owns nothing, so its wait cannot succeed as a repeated lock by the owner.
      // Had the call's thread ended with the lock, the wait would return WAIT_ABANDONED, which
      // does not count as free.
      std::thread([&] {
        free = WaitForSingleObject(third, 0) == WAIT_OBJECT_0;
        if (free)
          ReleaseMutex(third);
      }).join();
      EXPECT_TRUE(free) << "the lock is still owned";
      // A named mutex lives until its last handle is closed, so the test's own must go before the
      // name is tried again.
      for (HANDLE h : {third, held, release, finished})
        CloseHandle(h);
      HANDLE left = OpenMutexW(SYNCHRONIZE, FALSE, name);
      EXPECT_EQ(left, nullptr) << "a handle of the lock is left";
      if (left)
        CloseHandle(left);
    }
  }
}

} // namespace

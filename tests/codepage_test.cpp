// The player installed in a folder named outside the system's code page.
// This program runs once per code page, each time started with the locale
// that gives it (VIS_CODEPAGE names the one expected). Each build's DLL is
// copied into such a folder: its settings must be read from and written to
// the plugin.ini beside it, byte for byte as ever, and never to the folder
// that the 8-bit form of the name would give, another installation's.
#include "builds.h"
#include "checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A player folder, and the folder that the 8-bit calls' best fit of its
// name gives, where there is one.
struct Folder {
  const wchar_t *name;
  const wchar_t *bestFit;
};

struct CodePage {
  UINT id;
  std::vector<Folder> folders;
};

// Names outside each code page, and one inside it, which must work as well.
const CodePage CodePages[] = {
    {1252,
     {{L"\u041f\u043b\u0435\u0435\u0440", nullptr}, // Cyrillic
      {L"\u97f3\u4e50", nullptr},                   // Chinese
      {L"P\u0142ayer", L"Player"},                  // Polish l with stroke
      {L"M\u00fcsik", nullptr}}},
    {1251,
     {{L"M\u00fcsik", L"Musik"},
      {L"\u97f3\u4e50", nullptr},
      {L"\u041f\u043b\u0435\u0435\u0440", nullptr}}},
    {936,
     {{L"P\u0142ayer", nullptr},
      {L"\u05de\u05d5\u05d6\u05d9\u05e7\u05d4", nullptr}, // Hebrew
      {L"\u97f3\u4e50", nullptr}}},
};

const std::string Docked = "[QZVis 1.1 Analyzer]\r\nMode=1\r\nX=100\r\nY=216\r\n";
// What an 8-bit reader would take from the other installation's file.
const std::string Elsewhere = "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=7\r\nY=7\r\n";
// A free window's place, with another plug-in's section around it, which
// holds a byte above 127 and must be left as it is.
const std::string Stored = "[Other]\r\nName=caf\xe9\r\n"
                           "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=321\r\nY=123\r\n"
                           "[Last]\r\nKey=1\r\n";

class InAnyFolder : public ::testing::Test {
protected:
  const CodePage *page = nullptr;
  std::wstring base;

  void SetUp() override {
    const char *expected = std::getenv("VIS_CODEPAGE");
    ASSERT_NE(expected, nullptr) << "VIS_CODEPAGE names the code page this run is for";
    ASSERT_EQ(GetACP(), UINT(std::atoi(expected))) << "the locale did not give the code page";
    for (const CodePage &p : CodePages)
      if (p.id == GetACP())
        page = &p;
    ASSERT_NE(page, nullptr);
    base = WideFromUtf8(TestDir()) + L"\\codepage_" + std::to_wstring(page->id);
    CreateDirectoryW(base.c_str(), nullptr);
  }

  // <base>\<name>\Plugins, made afresh with `settings` as its plugin.ini.
  std::wstring Plugins(const wchar_t *name, const std::string &settings) {
    const std::wstring folder = base + L"\\" + name;
    const std::wstring plugins = folder + L"\\Plugins";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(plugins.c_str(), nullptr);
    DeleteFileW((plugins + L"\\plugin.ini").c_str());
    if (!settings.empty()) {
      EXPECT_TRUE(WriteFileBytes(plugins + L"\\plugin.ini", settings));
    }
    return plugins;
  }

  // Runs the Analyzer of the DLL in `plugins` for a few frames; its
  // window's rectangle while it ran.
  RECT Run(const std::wstring &plugins) {
    RECT rect = {};
    Plugin plugin;
    std::string error;
    EXPECT_TRUE(LoadPlugin(Utf8FromWide(plugins + L"\\vis_qz.dll").c_str(), plugin, &error))
        << error;
    if (!plugin.dll)
      return rect;
    Host host;
    EXPECT_TRUE(CreateHost(host, HostOptions{}));
    EXPECT_TRUE(StartModule(host, plugin, 0)) << "Init returned " << host.initResult;
    RunFrames(host, 3);
    GetWindowRect(FindPluginWindow(host), &rect);
    DestroyHost(host);
    UnloadPlugin(plugin);
    return rect;
  }
};

TEST_F(InAnyFolder, SettingsStayBesideTheLibrary) {
  for (const Folder &folder : page->folders) {
    for (const Build &each : Builds) {
      const char build = each.letter;
      const TestTrace trace(testing::Message() << Utf8FromWide(folder.name) << ", build " << build);
      const std::wstring plugins = Plugins(folder.name, "");
      const std::wstring dll =
          WideFromUtf8(std::string(VIS_DIST_DIR) + "/" + build + "/vis_qz.dll");
      ASSERT_TRUE(CopyFileW(dll.c_str(), (plugins + L"\\vis_qz.dll").c_str(), FALSE));
      std::wstring other;
      if (folder.bestFit)
        other = Plugins(folder.bestFit, Elsewhere) + L"\\plugin.ini";

      // The first run docks and Quit writes the file beside the library.
      RECT r = Run(plugins);
      ExpectRect(r, {100, 216, 100 + r.right - r.left, 216 + r.bottom - r.top});
      EXPECT_EQ(ReadFileBytes(plugins + L"\\plugin.ini"), Docked);

      // A stored free place is read from it, and the file keeps every byte.
      ASSERT_TRUE(WriteFileBytes(plugins + L"\\plugin.ini", Stored));
      r = Run(plugins);
      EXPECT_EQ(r.left, 321);
      EXPECT_EQ(r.top, 123);
      EXPECT_EQ(ReadFileBytes(plugins + L"\\plugin.ini"), Stored);

      if (folder.bestFit) {
        EXPECT_EQ(ReadFileBytes(other), Elsewhere) << "the other installation's file changed";
      }
    }
  }
}

} // namespace

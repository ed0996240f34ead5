// The built DLLs as the player sees them, driven through the reference host:
// the listing, what each build's window shows, where it sits on the screen,
// and how it reacts to the player's window and input.
#include "checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Variant {
  char name;
  const char *description;
  uint32_t background; // 0xRRGGBB
  int barAreaTop, barAreaBottom, levelBarTop, levelBarBottom;
  const char *aboutLine;
  RECT aboutPlace; // x, y, width, height of that line in dialog units
};

const Variant Variants[] = {
    {'A',
     "QZ Analyzer Library v1.1f - Morrow Tonbox gui",
     0xC0D8B8,
     7,
     32,
     33,
     39,
     "Morrow Tonbox gui remake released 03/13/98",
     {6, 67, 149, 8}},
    {'B',
     "QZ Analyzer Library v1.1f - Morrow Tonbox Cinder gui",
     0x000000,
     7,
     32,
     33,
     39,
     "Morrow Tonbox Cinder remake released 03/15/98",
     {0, 67, 160, 8}},
    {'C',
     "QZ Analyzer Library v1.1f - TailDeck gui",
     0x000000,
     5,
     30,
     34,
     40,
     "TailDeck gui remake released 03/11/98",
     {15, 67, 131, 8}},
};

// Every narrow bar of the skin, 14-15 ... 266-267, after the wide bar 7-9.
std::string AllBarColumns() {
  std::string s = "7-9";
  for (int k = 1; k <= 85; ++k)
    s += " " + std::to_string(11 + 3 * k) + "-" + std::to_string(12 + 3 * k);
  return s;
}

std::string Dir(char variant) { return std::string(VIS_TEST_DIR) + "/e2e_" + variant; }

std::string ReadSettings(char variant) { return FileBytes(Dir(variant) + "/plugin.ini"); }

std::string StageDll(char variant, const std::string &settings = "") {
  return StageDllIn(Dir(variant), variant, settings);
}

class EndToEnd : public ::testing::Test {
protected:
  Host host;
  Plugin plugin;

  void Run(char variant, HostOptions options, int module, const std::string &settings = "") {
    std::string error;
    ASSERT_TRUE(LoadPlugin(StageDll(variant, settings).c_str(), plugin, &error)) << error;
    ASSERT_TRUE(CreateHost(host, options));
    ASSERT_TRUE(StartModule(host, plugin, module)) << "Init returned " << host.initResult;
  }

  void TearDown() override {
    DestroyHost(host);
    UnloadPlugin(plugin);
  }

  RECT PluginRect() {
    RECT r = {};
    GetWindowRect(FindPluginWindow(host), &r);
    return r;
  }
};

TEST_F(EndToEnd, EachBuildListsItsModules) {
  for (const Variant &v : Variants) {
    SCOPED_TRACE(v.name);
    Plugin p;
    std::string error;
    ASSERT_TRUE(LoadPlugin(StageDll(v.name).c_str(), p, &error)) << error;
    EXPECT_EQ(p.header->version, 0x101);
    EXPECT_STREQ(p.header->description, v.description);
    auto getHeader = reinterpret_cast<winampVisGetHeaderType>(
        reinterpret_cast<void *>(GetProcAddress(p.dll, "winampVisGetHeader")));
    EXPECT_EQ(getHeader(), p.header) << "the same header at every call";
    const auto modules = ListModules(p);
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].description, "Analyzer");
    EXPECT_EQ(modules[1].description, "VU-Meter");
    UnloadPlugin(p);
  }
}

INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The About box's last line names the build, at the build's own place.
TEST_F(EndToEnd, EachBuildsAboutLine) {
  for (const Variant &v : Variants) {
    SCOPED_TRACE(v.name);
    std::string error;
    ASSERT_TRUE(LoadPlugin(StageDll(v.name).c_str(), plugin, &error)) << error;
    HWND about = CreateDialogParamA(plugin.dll, "ABOUT", nullptr, QuietDialog, 0);
    ASSERT_NE(about, nullptr);
    HWND last = GetWindow(GetWindow(about, GW_CHILD), GW_HWNDLAST);
    char text[64] = {};
    GetWindowTextA(last, text, sizeof text);
    EXPECT_STREQ(text, v.aboutLine);
    const RECT &place = v.aboutPlace;
    RECT actual;
    GetWindowRect(last, &actual);
    MapWindowPoints(nullptr, about, reinterpret_cast<POINT *>(&actual), 2);
    ExpectRect(actual, DialogUnits(about, place.left, place.top, place.right, place.bottom));
    DestroyWindow(about);
    UnloadPlugin(plugin);
  }
}

// The skin pictures show every bar and segment lit and every gap in exactly
// the build's background colour, on the build's own rows.
TEST_F(EndToEnd, EachBuildsSkinMatchesItsGeometry) {
  for (const Variant &v : Variants) {
    SCOPED_TRACE(v.name);
    std::string error;
    ASSERT_TRUE(LoadPlugin(StageDll(v.name).c_str(), plugin, &error)) << error;
    struct Picture {
      const char *name;
      int height;
    } pictures[] = {{"BITMAP_1", 46}, {"BITMAP_2", 17}};
    for (const Picture &p : pictures) {
      SCOPED_TRACE(p.name);
      HBITMAP bitmap = static_cast<HBITMAP>(
          LoadImageA(plugin.dll, p.name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
      ASSERT_NE(bitmap, nullptr);
      DIBSECTION dib;
      ASSERT_EQ(GetObjectA(bitmap, sizeof dib, &dib), int(sizeof dib));
      EXPECT_EQ(dib.dsBm.bmWidth, 275);
      EXPECT_EQ(dib.dsBm.bmHeight, p.height);
      EXPECT_EQ(dib.dsBm.bmBitsPixel, 24);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, bitmap);
      Image image;
      ASSERT_TRUE(CaptureDC(dc, 0, 0, 275, p.height, image));
      SelectObject(dc, old);
      DeleteDC(dc);
      DeleteObject(bitmap);

      const std::string levels = "7-135 139-267";
      if (p.height == 17) {
        for (int y = 5; y <= 10; ++y)
          EXPECT_EQ(LitColumns(image, v.background, y, 7, 267), levels) << "row " << y;
        continue;
      }
      for (int y = v.barAreaTop; y < v.barAreaBottom; ++y)
        EXPECT_EQ(LitColumns(image, v.background, y, 7, 267), AllBarColumns()) << "row " << y;
      for (int y = v.levelBarTop; y < v.levelBarBottom; ++y)
        EXPECT_EQ(LitColumns(image, v.background, y, 7, 267), levels) << "row " << y;
    }
    UnloadPlugin(plugin);
  }
}

// Silence brings every display to rest: only the bottom row of the bar area
// and the level markers next to the middle are lit, on each build's rows.
TEST_F(EndToEnd, EachBuildDrawsOnItsOwnRows) {
  for (const Variant &v : Variants) {
    SCOPED_TRACE(v.name);
    HostOptions options;
    options.signal.kind = SignalKind::Silence;
    Run(v.name, options, 0);
    RunFrames(host, 30);
    Image image;
    ASSERT_TRUE(CaptureWindow(FindPluginWindow(host), image));
    ASSERT_EQ(image.width, 275);
    ASSERT_EQ(image.height, 46);
    for (int y = v.barAreaTop; y < v.barAreaBottom - 1; ++y)
      EXPECT_EQ(LitColumns(image, v.background, y, 7, 267), "") << "row " << y;
    EXPECT_EQ(LitColumns(image, v.background, v.barAreaBottom - 1, 7, 267), AllBarColumns());
    for (int y = v.levelBarTop; y < v.levelBarBottom; ++y)
      EXPECT_EQ(LitColumns(image, v.background, y, 7, 267), "133-135 139-141") << "row " << y;
    TearDown();
  }
}

TEST_F(EndToEnd, EachBuildsVUMeter) {
  for (const Variant &v : Variants) {
    SCOPED_TRACE(v.name);
    HostOptions options;
    options.signal.kind = SignalKind::Constant;
    options.signal.constant = 128;
    Run(v.name, options, 1);
    RunFrames(host, 4);
    Image image;
    ASSERT_TRUE(CaptureWindow(FindPluginWindow(host), image));
    ASSERT_EQ(image.height, 17);
    for (int y = 5; y <= 10; ++y)
      EXPECT_EQ(LitColumns(image, v.background, y, 7, 267), "7-135 139-266") << "row " << y;
    TearDown();
  }
}

// What the screen shows: the window docked below a wide player window, every
// skin pixel as a 2x2 block.
TEST_F(EndToEnd, DoubleSizeOnTheScreen) {
  HostOptions options;
  options.mainRect = {60, 80, 60 + 401, 80 + 116};
  options.signal.kind = SignalKind::Silence;
  Run('A', options, 0);
  RunFrames(host, 5);
  PumpMessages(host, 50);
  const RECT r = PluginRect();
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.top, 196);
  EXPECT_EQ(r.right - r.left, 550);
  EXPECT_EQ(r.bottom - r.top, 92);
  Image screen;
  ASSERT_TRUE(CaptureScreen(r, screen));
  for (int y = 2 * 33; y < 2 * 39; ++y) {
    EXPECT_EQ(LitColumns(screen, 0xC0D8B8, y, 14, 535), "266-271 278-283") << "row " << y;
  }
  Image window;
  ASSERT_TRUE(CaptureWindow(FindPluginWindow(host), window));
  EXPECT_EQ(window.rgb, screen.rgb);
}

TEST_F(EndToEnd, StoredSettingsDockAboveThePlayer) {
  HostOptions options;
  options.mainRect = {60, 100, 60 + 275, 100 + 116};
  Run('A', options, 0, "[QZVis 1.1 Analyzer]\r\nMode=3\r\n");
  EXPECT_EQ(PluginRect().top, 54);
  MoveHostWindow(host, {90, 150, 90 + 401, 150 + 116});
  RunFrames(host, 1);
  const RECT r = PluginRect();
  EXPECT_EQ(r.left, 90);
  EXPECT_EQ(r.top, 150 - 92);
}

TEST_F(EndToEnd, IdlePlayerLetsThePluginsTimerDraw) {
  HostOptions options;
  options.playingAnswer = 0;
  options.signal.kind = SignalKind::Manual;
  Run('A', options, 1);
  memset(host.module->waveformData, 128, sizeof host.module->waveformData);
  RunFrames(host, 20); // half a second: plenty of timer ticks even on a busy machine
  EXPECT_EQ(host.hostRenders, 0);
  EXPECT_GE(host.playingQueries, 3);
  Image image;
  ASSERT_TRUE(CaptureWindow(FindPluginWindow(host), image));
  EXPECT_EQ(LitColumns(image, 0xC0D8B8, 7, 7, 267), "7-135 139-266");
}

TEST_F(EndToEnd, KeysReachThePlayer) {
  Run('B', HostOptions{}, 0);
  HWND window = FindPluginWindow(host);
  const LPARAM down = PostKey(window, WM_KEYDOWN, 'X');
  const LPARAM up = PostKey(window, WM_KEYUP, 'X');
  PumpMessages(host, 50);
  ASSERT_EQ(host.keys.size(), 2u);
  EXPECT_EQ(host.keys[0].message, UINT(WM_KEYDOWN));
  EXPECT_EQ(host.keys[0].wParam, WPARAM('X'));
  EXPECT_EQ(host.keys[0].lParam, down);
  EXPECT_EQ(host.keys[1].message, UINT(WM_KEYUP));
  EXPECT_EQ(host.keys[1].lParam, up);
}

TEST_F(EndToEnd, CloseFromTheMenuEndsTheRun) {
  Run('C', HostOptions{}, 0);
  PostMessageA(FindPluginWindow(host), WM_COMMAND, 3, 0);
  RunFrames(host, 3);
  EXPECT_TRUE(host.pluginClosed);
  EXPECT_EQ(FindPluginWindow(host), nullptr);
  // The player's late Quit and Render find nothing to use.
  EXPECT_EQ(host.module->Render(host.module), 0);
  host.module->Quit(host.module);
}

// A whole run as the user has it: the stored settings place the window, and
// Quit leaves the file with what the run ended with.
TEST_F(EndToEnd, ARunReadsAndWritesTheSettingsFile) {
  struct Case {
    const char *stored;
    RECT window;
    bool topmost;
    const char *written;
  } cases[] = {
      {"", {100, 216, 375, 262}, false, "[QZVis 1.1 Analyzer]\r\nMode=1\r\nX=100\r\nY=216\r\n"},
      {"[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=-20\r\nY=15\r\n",
       {-20, 15, 255, 61},
       false,
       "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=-20\r\nY=15\r\n"},
      {"[QZVis 1.1 Analyzer]\r\nMode=1\r\nX=500\r\nY=7\r\n",
       {100, 216, 375, 262},
       false,
       "[QZVis 1.1 Analyzer]\r\nMode=1\r\nX=100\r\nY=216\r\n"},
      {"[QZVis 1.1 Analyzer]\r\nMode=13\r\n",
       {100, 216, 375, 262},
       true,
       "[QZVis 1.1 Analyzer]\r\nMode=13\r\nX=100\r\nY=216\r\n"},
      {"[QZVis 1.1 VU-Meter]\r\nMode=0\r\nX=1\r\nY=2\r\n",
       {100, 216, 375, 262},
       false,
       "[QZVis 1.1 VU-Meter]\r\nMode=0\r\nX=1\r\nY=2\r\n"
       "[QZVis 1.1 Analyzer]\r\nMode=1\r\nX=100\r\nY=216\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    Run('A', HostOptions{}, 0, c.stored);
    ExpectRect(PluginRect(), c.window);
    EXPECT_EQ((GetWindowLongA(FindPluginWindow(host), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0,
              c.topmost);
    RunFrames(host, 2);
    StopModule(host);
    EXPECT_EQ(ReadSettings('A'), c.written);
    TearDown();
  }
}

TEST_F(EndToEnd, DraggingAFloatingWindow) {
  Run('A', HostOptions{}, 0, "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=300\r\nY=200\r\n");
  HWND window = FindPluginWindow(host);
  SendMouse(window, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  SendMouse(window, WM_MOUSEMOVE, 30, 15, MK_LBUTTON);
  // Positions are relative to the window, which has moved by now: the grabbed
  // point follows the cursor, 30 and 20 pixels from the start in all.
  SendMouse(window, WM_MOUSEMOVE, 40, 30, MK_LBUTTON);
  SendMouse(window, WM_LBUTTONUP, 40, 30, 0);
  RunFrames(host, 2);
  RECT r = PluginRect();
  EXPECT_EQ(r.left, 350);
  EXPECT_EQ(r.top, 225);
  StopModule(host);
  EXPECT_EQ(ReadSettings('A'), "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=350\r\nY=225\r\n");
}

// The user double-clicks the spectrum: from the next frame on it is dark.
TEST_F(EndToEnd, DoubleClickSwitchesTheSpectrumOff) {
  HostOptions options;
  options.signal.kind = SignalKind::Silence;
  Run('B', options, 0);
  RunFrames(host, 2);
  HWND window = FindPluginWindow(host);
  PostMouse(window, WM_LBUTTONDBLCLK, 100, 20, MK_LBUTTON);
  RunFrames(host, 2);
  Image image;
  ASSERT_TRUE(CaptureWindow(window, image));
  EXPECT_EQ(LitColumns(image, 0, 31, 7, 267), "");
  EXPECT_EQ(LitColumns(image, 0, 35, 7, 267), "133-135 139-141");
  PostMouse(window, WM_LBUTTONDBLCLK, 100, 20, MK_LBUTTON);
  RunFrames(host, 2);
  ASSERT_TRUE(CaptureWindow(window, image));
  // The narrow bars at rest; the wide bar's marker is still on its way down.
  EXPECT_EQ(LitColumns(image, 0, 31, 10, 267), AllBarColumns().substr(4));
}

// The player's Config entry on a floating window: the user ticks the attach
// box, picks "at top" and confirms; the window docks above at once.
TEST_F(EndToEnd, ConfigureDocksAFloatingWindowAtOnce) {
  Run('A', HostOptions{}, 0, "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=300\r\nY=200\r\n");
  bool clicked = false;
  CallConfig(
      host, plugin, host.module,
      [&] {
        HWND dialog = FindWindowA("#32770", "Configure Analyzer");
        if (!dialog || clicked)
          return;
        clicked = true;
        for (int id : {110, 111, 101})
          SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
      },
      5000);
  EXPECT_TRUE(clicked);
  RECT r = PluginRect();
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 100 - 46);
  EXPECT_EQ(ReadSettings('A'), "[QZVis 1.1 Analyzer]\r\nMode=0\r\nX=300\r\nY=200\r\n")
      << "a running window's settings are written at Quit";
  StopModule(host);
  EXPECT_EQ(ReadSettings('A'), "[QZVis 1.1 Analyzer]\r\nMode=3\r\nX=100\r\nY=54\r\n");
}

} // namespace

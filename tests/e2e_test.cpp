// The built DLLs as the player sees them, driven through the reference host:
// the listing, what each build's window shows, where it sits on the screen,
// and how it reacts to the player's window and input.
#include "builds.h"
#include "checks.h"
#include "resource.h"
#include "skin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const Build &BuildA = Builds[0];

// Every narrow bar of the skin, 14-15 ... 266-267, after the wide bar 7-9.
std::string AllBarColumns() {
  std::string s = std::to_string(WideBarLeft) + "-" + std::to_string(WideBarRight - 1);
  for (int k = 1; k <= NarrowBarCount; ++k)
    s += " " + std::to_string(NarrowBarLeft(k)) + "-" +
         std::to_string(NarrowBarLeft(k) + NarrowBarWidth - 1);
  return s;
}

// Lit columns of a row across the whole display.
std::string DisplayRow(const Image &image, const Build &v, int y) {
  return LitColumns(image, v.background, y, LeftLevelLeft, RightLevelRight - 1);
}

std::string Dir(char variant) { return TestDir() + "/e2e_" + variant; }

std::string ReadSettings(char variant) { return FileBytes(Dir(variant) + "/plugin.ini"); }

class EndToEnd : public ::testing::Test {
protected:
  Host host;
  Plugin plugin;

  // Stages a build's DLL with `settings` and starts `module` under a host
  // with `options`.
  void Run(char variant, const HostOptions &options, int module, const std::string &settings = "") {
    std::string error;
    ASSERT_TRUE(LoadPlugin(StageDllIn(Dir(variant), variant, settings).c_str(), plugin, &error))
        << error;
    ASSERT_TRUE(CreateHost(host, options));
    ASSERT_TRUE(StartModule(host, plugin, module)) << "Init returned " << host.initResult;
  }

  // Run, then `frames` frames of the host, then the plug-in's window read back.
  void RunAndCapture(Image &image, char variant, const HostOptions &options, int module,
                     int frames) {
    RETURN_IF_FATAL(Run(variant, options, module));
    ASSERT_EQ(RunFrames(host, frames), frames) << "the run ended early";
    ASSERT_TRUE(CaptureWindow(FindPluginWindow(host), image)) << "no window to read back";
  }

  // Ends the run and unloads the library; a test may run again afterwards.
  void End() {
    DestroyHost(host);
    UnloadPlugin(plugin);
  }

  void TearDown() override { End(); }

  RECT PluginRect() { return WindowRect(FindPluginWindow(host)); }
};

HostOptions WithSignal(SignalKind kind, uint8_t constant = 0) {
  HostOptions options;
  options.signal.kind = kind;
  options.signal.constant = constant;
  return options;
}

// ---- Each build on its own ---------------------------------------------------

class EachBuild : public EndToEnd, public ::testing::WithParamInterface<Build> {};

INSTANTIATE_TEST_SUITE_P(ABC, EachBuild, ::testing::ValuesIn(Builds), BuildLetter);

TEST_P(EachBuild, ListsItsModules) {
  const Build &v = GetParam();
  std::string error;
  ASSERT_TRUE(LoadPlugin(StageDllIn(Dir(v.letter), v.letter).c_str(), plugin, &error)) << error;
  EXPECT_EQ(plugin.header->version, 0x101);
  EXPECT_STREQ(plugin.header->description, v.description);
  auto getHeader = reinterpret_cast<winampVisGetHeaderType>(
      reinterpret_cast<void *>(GetProcAddress(plugin.dll, "winampVisGetHeader")));
  EXPECT_EQ(getHeader(), plugin.header) << "the same header at every call";
  const auto modules = ListModules(plugin);
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(modules[0].description, "Analyzer");
  EXPECT_EQ(modules[1].description, "VU-Meter");
}

INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The About box's last line names the build, at the build's own place.
TEST_P(EachBuild, AboutLine) {
  const Build &v = GetParam();
  std::string error;
  ASSERT_TRUE(LoadPlugin(StageDllIn(Dir(v.letter), v.letter).c_str(), plugin, &error)) << error;
  HWND about = CreateDialogParamA(plugin.dll, VIS_ABOUT_DIALOG, nullptr, QuietDialog, 0);
  ASSERT_NE(about, nullptr);
  HWND last = GetWindow(GetWindow(about, GW_CHILD), GW_HWNDLAST);
  char text[64] = {};
  GetWindowTextA(last, text, sizeof text);
  EXPECT_STREQ(text, v.aboutLine);
  RECT actual;
  GetWindowRect(last, &actual);
  MapWindowPoints(nullptr, about, reinterpret_cast<POINT *>(&actual), 2);
  const RECT columns = DialogUnits(about, v.aboutX, 0, v.aboutWidth, 0);
  EXPECT_EQ(actual.left, columns.left);
  EXPECT_EQ(actual.right, columns.right);
  DestroyWindow(about);
}

// The skin pictures show every bar and segment lit and every gap in exactly
// the build's background colour, on the build's own rows.
TEST_P(EachBuild, SkinMatchesItsGeometry) {
  const Build &v = GetParam();
  std::string error;
  ASSERT_TRUE(LoadPlugin(StageDllIn(Dir(v.letter), v.letter).c_str(), plugin, &error)) << error;
  struct Picture {
    const char *name;
    int height;
  } pictures[] = {{VIS_ANALYZER_SKIN, AnalyzerHeight}, {VIS_VUMETER_SKIN, VUMeterHeight}};
  for (const Picture &p : pictures) {
    const TestTrace trace(p.name);
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(plugin.dll, p.name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION dib;
    ASSERT_EQ(GetObjectA(bitmap, sizeof dib, &dib), int(sizeof dib));
    EXPECT_EQ(dib.dsBm.bmWidth, SkinWidth);
    EXPECT_EQ(dib.dsBm.bmHeight, p.height);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 24);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    Image image;
    ASSERT_TRUE(CaptureDC(dc, 0, 0, SkinWidth, p.height, image));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);

    const std::string levels = "7-135 139-267";
    if (p.height == VUMeterHeight) {
      for (int y = VUMeterLevelTop; y < VUMeterLevelBottom; ++y)
        EXPECT_EQ(DisplayRow(image, v, y), levels) << "row " << y;
      continue;
    }
    for (int y = v.barAreaTop; y < v.barAreaBottom; ++y)
      EXPECT_EQ(DisplayRow(image, v, y), AllBarColumns()) << "row " << y;
    for (int y = v.levelBarTop; y < v.levelBarBottom; ++y)
      EXPECT_EQ(DisplayRow(image, v, y), levels) << "row " << y;
  }
}

// Silence brings every display to rest: only the bottom row of the bar area
// and the level markers next to the middle are lit, on each build's rows.
TEST_P(EachBuild, DrawsOnItsOwnRows) {
  const Build &v = GetParam();
  Image image;
  RETURN_IF_FATAL(RunAndCapture(image, v.letter, WithSignal(SignalKind::Silence), 0, 30));
  ASSERT_EQ(image.width, SkinWidth);
  ASSERT_EQ(image.height, AnalyzerHeight);
  for (int y = v.barAreaTop; y < v.barAreaBottom - 1; ++y)
    EXPECT_EQ(DisplayRow(image, v, y), "") << "row " << y;
  EXPECT_EQ(DisplayRow(image, v, v.barAreaBottom - 1), AllBarColumns());
  for (int y = v.levelBarTop; y < v.levelBarBottom; ++y)
    EXPECT_EQ(DisplayRow(image, v, y), "133-135 139-141") << "row " << y;
}

TEST_P(EachBuild, VUMeter) {
  const Build &v = GetParam();
  Image image;
  RETURN_IF_FATAL(RunAndCapture(image, v.letter, WithSignal(SignalKind::Constant, 128), 1, 4));
  ASSERT_EQ(image.height, VUMeterHeight);
  for (int y = VUMeterLevelTop; y < VUMeterLevelBottom; ++y)
    EXPECT_EQ(DisplayRow(image, v, y), "7-135 139-266") << "row " << y;
}

// ---- Placement ---------------------------------------------------------------

// What the screen shows: the window docked below a wide player window, every
// skin pixel as a 2x2 block.
TEST_F(EndToEnd, DoubleSizeOnTheScreen) {
  HostOptions options = WithSignal(SignalKind::Silence);
  options.mainRect = {60, 80, 60 + 401, 80 + 116};
  Image window;
  RETURN_IF_FATAL(RunAndCapture(window, 'A', options, 0, 5));
  const RECT r = PluginRect();
  ExpectRect(r, {60, 196, 60 + 2 * SkinWidth, 196 + 2 * AnalyzerHeight});
  // The screen shows the window's pixels once the thread has dispatched.
  Image screen;
  EXPECT_TRUE(PumpUntil(
      host, [&] { return CaptureScreen(r, screen) && screen.rgb == window.rgb; }, WaitMs))
      << "the screen did not show the window's frame within " << WaitMs << " ms";
  for (int y = 2 * BuildA.levelBarTop; y < 2 * BuildA.levelBarBottom; ++y)
    EXPECT_EQ(LitColumns(screen, BuildA.background, y, 2 * LeftLevelLeft, 2 * RightLevelRight - 1),
              "266-271 278-283")
        << "row " << y;
}

// Stored settings dock either module above the player's window, its bottom
// edge on the player's top edge, at either size.
class DockedAbove : public EndToEnd, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(BothModules, DockedAbove, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(info.param == 1 ? "VUMeter" : "Analyzer");
                         });

TEST_P(DockedAbove, FromStoredSettings) {
  const bool vuMeter = GetParam() == 1;
  const int height = vuMeter ? VUMeterHeight : AnalyzerHeight;
  HostOptions options;
  options.mainRect = {60, 100, 60 + 275, 100 + 116};
  RETURN_IF_FATAL(Run('A', options, GetParam(), SettingsSection(ModuleNames[GetParam()], 3, 0, 0)));
  ExpectRect(PluginRect(), {60, 100 - height, 60 + SkinWidth, 100});
  MoveHostWindow(host, {90, 150, 90 + 401, 150 + 116});
  RunFrames(host, 1);
  ExpectRect(PluginRect(), {90, 150 - 2 * height, 90 + 2 * SkinWidth, 150});
}

// A whole run as the user has it: the stored settings place the window, and
// Quit leaves the file with what the run ended with.
TEST_F(EndToEnd, ARunReadsAndWritesTheSettingsFile) {
  struct Case {
    std::string stored;
    RECT window;
    bool topmost;
    std::string written;
  } cases[] = {
      {"", {100, 216, 375, 262}, false, SettingsSection("Analyzer", 1, 100, 216)},
      {SettingsSection("Analyzer", 0, -20, 15),
       {-20, 15, 255, 61},
       false,
       SettingsSection("Analyzer", 0, -20, 15)},
      {SettingsSection("Analyzer", 1, 500, 7),
       {100, 216, 375, 262},
       false,
       SettingsSection("Analyzer", 1, 100, 216)},
      {"[QZVis 1.1 Analyzer]\r\nMode=13\r\n",
       {100, 216, 375, 262},
       true,
       SettingsSection("Analyzer", 13, 100, 216)},
      {SettingsSection("VU-Meter", 0, 1, 2),
       {100, 216, 375, 262},
       false,
       SettingsSection("VU-Meter", 0, 1, 2) + SettingsSection("Analyzer", 1, 100, 216)},
  };
  for (const Case &c : cases) {
    const TestTrace trace(c.stored);
    RETURN_IF_FATAL(Run('A', HostOptions{}, 0, c.stored));
    ExpectRect(PluginRect(), c.window);
    EXPECT_EQ((GetWindowLongA(FindPluginWindow(host), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0,
              c.topmost);
    RunFrames(host, 2);
    StopModule(host);
    EXPECT_EQ(ReadSettings('A'), c.written);
    End();
  }
}

// ---- The player's timer and input ----------------------------------------------

TEST_F(EndToEnd, IdlePlayerLetsThePluginsTimerDraw) {
  HostOptions options = WithSignal(SignalKind::Manual);
  options.playingAnswer = 0;
  RETURN_IF_FATAL(Run('A', options, 1));
  memset(host.module->waveformData, 128, sizeof host.module->waveformData);
  // Three ticks draw the full level, each after its question to the player.
  EXPECT_TRUE(PumpUntil(
      host, [&] { return host.playingQueries >= 3; }, WaitMs))
      << "only " << host.playingQueries << " timer ticks in " << WaitMs << " ms";
  EXPECT_EQ(host.hostRenders, 0);
  Image image;
  ASSERT_TRUE(CaptureWindow(FindPluginWindow(host), image));
  EXPECT_EQ(DisplayRow(image, BuildA, VUMeterLevelTop + 2), "7-135 139-266");
}

TEST_F(EndToEnd, KeysReachThePlayer) {
  RETURN_IF_FATAL(Run('B', HostOptions{}, 0));
  HWND window = FindPluginWindow(host);
  const LPARAM down = PostKey(window, WM_KEYDOWN, 'X');
  const LPARAM up = PostKey(window, WM_KEYUP, 'X');
  EXPECT_TRUE(PumpUntil(
      host, [&] { return host.keys.size() >= 2; }, WaitMs))
      << host.keys.size() << " of 2 keys reached the player";
  ASSERT_EQ(host.keys.size(), 2u);
  EXPECT_EQ(host.keys[0].message, UINT(WM_KEYDOWN));
  EXPECT_EQ(host.keys[0].wParam, WPARAM('X'));
  EXPECT_EQ(host.keys[0].lParam, down);
  EXPECT_EQ(host.keys[1].message, UINT(WM_KEYUP));
  EXPECT_EQ(host.keys[1].lParam, up);
}

TEST_F(EndToEnd, CloseFromTheMenuEndsTheRun) {
  RETURN_IF_FATAL(Run('C', HostOptions{}, 0));
  PostMessageA(FindPluginWindow(host), WM_COMMAND, IDM_CLOSE, 0);
  EXPECT_TRUE(PumpUntil(
      host, [&] { return host.pluginClosed; }, WaitMs))
      << "the plug-in did not end its run within " << WaitMs << " ms";
  EXPECT_EQ(FindPluginWindow(host), nullptr);
  // The player's late Quit and Render find nothing to use.
  EXPECT_EQ(host.module->Render(host.module), 0);
  host.module->Quit(host.module);
}

// The user drags a floating window, at either size: the grabbed point follows
// the cursor, and Quit stores where the window was left.
class Dragging : public EndToEnd, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(BothSizes, Dragging, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "DoubleSize" : "NormalSize");
                         });

TEST_P(Dragging, AFloatingWindow) {
  const int scale = GetParam() ? 2 : 1;
  HostOptions options;
  options.mainRect = {100, 100, 100 + (GetParam() ? 401 : 275), 216};
  RETURN_IF_FATAL(Run('A', options, 0, SettingsSection("Analyzer", 0, 300, 200)));
  HWND window = FindPluginWindow(host);
  ExpectRect(PluginRect(), {300, 200, 300 + scale * SkinWidth, 200 + scale * AnalyzerHeight});
  SendMouse(window, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  SendMouse(window, WM_MOUSEMOVE, 30, 15, MK_LBUTTON);
  // Positions are relative to the window, which has moved by now: the grabbed
  // point follows the cursor, 50 and 25 pixels from the start in all.
  SendMouse(window, WM_MOUSEMOVE, 40, 30, MK_LBUTTON);
  SendMouse(window, WM_LBUTTONUP, 40, 30, 0);
  RunFrames(host, 2);
  ExpectRect(PluginRect(), {350, 225, 350 + scale * SkinWidth, 225 + scale * AnalyzerHeight});
  StopModule(host);
  EXPECT_EQ(ReadSettings('A'), SettingsSection("Analyzer", 0, 350, 225));
}

// The user double-clicks the spectrum: from the next frame on it is dark.
TEST_F(EndToEnd, DoubleClickSwitchesTheSpectrumOff) {
  const Build &b = Builds[1];
  const int bottom = b.barAreaBottom - 1;
  RETURN_IF_FATAL(Run(b.letter, WithSignal(SignalKind::Silence), 0));
  RunFrames(host, 2);
  HWND window = FindPluginWindow(host);
  SendMouse(window, WM_LBUTTONDBLCLK, 100, 20, MK_LBUTTON);
  RunFrames(host, 2);
  Image image;
  ASSERT_TRUE(CaptureWindow(window, image));
  EXPECT_EQ(DisplayRow(image, b, bottom), "");
  EXPECT_EQ(DisplayRow(image, b, b.levelBarTop + 2), "133-135 139-141");
  SendMouse(window, WM_LBUTTONDBLCLK, 100, 20, MK_LBUTTON);
  RunFrames(host, 2);
  ASSERT_TRUE(CaptureWindow(window, image));
  // The narrow bars at rest; the wide bar's marker is still on its way down.
  EXPECT_EQ(LitColumns(image, b.background, bottom, WideBarRight, NarrowBarsRight - 1),
            AllBarColumns().substr(4));
}

// ---- Menu and dialogs --------------------------------------------------------------

// The user right-clicks the window and picks "About ..." with the keyboard:
// the About box opens, owned by the plug-in's window.
TEST_F(EndToEnd, AboutFromTheContextMenu) {
  RETURN_IF_FATAL(Run('A', HostOptions{}, 0));
  HWND window = FindPluginWindow(host);
  bool picked = false;
  HWND owner = nullptr;
  const bool inTime = CallGuarded(
      [&] {
        SendMouse(window, WM_RBUTTONDOWN, 20, 10, MK_RBUTTON);
        // The chosen item arrives as a command once the menu has closed.
        PumpUntil(
            host, [&] { return owner != nullptr; }, WaitMs);
      },
      [&] {
        HWND menu = FindWindowA("#32768", nullptr);
        if (!picked && menu && IsWindowVisible(menu)) {
          picked = true;
          PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
          PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
        }
        HWND about = FindWindowA("#32770", VIS_ABOUT_CAPTION);
        if (about && IsWindowVisible(about) && !owner) {
          owner = GetWindow(about, GW_OWNER);
          PostMessageA(about, WM_COMMAND, IDC_OK, 0);
        }
      },
      WaitMs);
  EXPECT_TRUE(inTime) << "the menu or the About box was still open after " << WaitMs << " ms";
  EXPECT_TRUE(picked) << "no menu was shown";
  EXPECT_EQ(owner, window);
}

// The player's Config entry on a floating window: the user ticks the attach
// box, picks "at top" and confirms; the window docks above at once.
TEST_F(EndToEnd, ConfigureDocksAFloatingWindowAtOnce) {
  RETURN_IF_FATAL(Run('A', HostOptions{}, 0, SettingsSection("Analyzer", 0, 300, 200)));
  bool clicked = false;
  const bool inTime = CallConfig(
      host, plugin, host.module,
      [&] {
        HWND dialog = FindWindowA("#32770", VIS_CONFIG_CAPTION);
        if (!dialog || clicked)
          return;
        clicked = true;
        for (int id : {IDC_ATTACH, IDC_AT_TOP, IDC_OK})
          SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
      },
      WaitMs);
  EXPECT_TRUE(inTime) << "the dialog was still open after " << WaitMs << " ms";
  EXPECT_TRUE(clicked);
  ExpectRect(PluginRect(), {100, 100 - AnalyzerHeight, 100 + SkinWidth, 100});
  EXPECT_EQ(ReadSettings('A'), SettingsSection("Analyzer", 0, 300, 200))
      << "a running window's settings are written at Quit";
  StopModule(host);
  EXPECT_EQ(ReadSettings('A'), SettingsSection("Analyzer", 3, 100, 54));
}

} // namespace

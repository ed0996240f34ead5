// The Configure and About templates of every build's DLL as the user meets
// them: caption, frame and font; the controls in tab and template order with
// their kinds, texts and tab stops; every control inside the dialog with its
// text shown whole, no two controls on top of each other, the dialog on the
// screen. The plug-in's own dialog code runs each template, taken from the
// built DLL's resources. The dialog's font, and with it every size, follows
// the screen's DPI, and text widths do not grow in step with the dialog
// units, so CTest runs every case at each DPI that tests/CMakeLists.txt
// lists (VIS_DPI, which the test launcher sets in the run's registry).
#include "builds.h"
#include "dialog_driver.h"
#include "dialogs.h"
#include "entry_internal.h"
#include "resource.h"
#include "vis_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct ExpectedControl {
  int id; // -1: none
  const char *className;
  DWORD kind; // button or static type bits
  bool border;
  const char *text;
  bool tabStop;
};

bool IsFrame(const ExpectedControl &c) { return c.border && !*c.text; }

// The control's rectangle in the dialog's client coordinates.
RECT ClientRectOf(HWND dialog, HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

bool Contains(const RECT &outer, const RECT &inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Size(const RECT &r) {
  return std::to_string(r.right - r.left) + " by " + std::to_string(r.bottom - r.top);
}

HFONT DialogFont(HWND dialog) {
  return reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
}

// Where the static control's text goes: with `format` DT_WORDBREAK as the
// control lays it out in its client area, broken at word breaks (a word
// longer than a line runs past the edge, and what is below the first lines
// that fit is out of sight); with DT_SINGLELINE on one line.
RECT StaticTextRect(HWND dialog, HWND control, const RECT &client, UINT format) {
  char text[128];
  GetWindowTextA(control, text, sizeof text);
  RECT r = {0, 0, client.right, 0};
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, DialogFont(dialog));
  const UINT prefix = (GetWindowLongA(control, GWL_STYLE) & SS_NOPREFIX) ? DT_NOPREFIX : 0;
  DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_EXPANDTABS | prefix | format);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return r;
}

// A button draws one line, clipped: after its mark on the left for a check
// box or radio button, centred for a push button, always centred from top to
// bottom. Where that line leaves ink is seen on a copy of the control three
// times as wide and as high, drawn with the text and without: the control's
// own rectangle lies in the copy where the text keeps its place (at the left
// or in the middle column, in the middle row).
RECT ButtonInk(HWND dialog, HWND control, const RECT &client, bool centred, RECT *place) {
  const int width = client.right, height = client.bottom;
  *place = {centred ? width : 0, height, (centred ? 2 : 1) * width, 2 * height};
  char text[128];
  GetWindowTextA(control, text, sizeof text);
  // A parent of this thread's own, so that the copy is drawn here.
  HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 3 * width, 3 * height, nullptr,
                                nullptr, nullptr, nullptr);
  HWND copy = CreateWindowExA(GetWindowLongA(control, GWL_EXSTYLE), "BUTTON", text,
                              (GetWindowLongA(control, GWL_STYLE) & ~WS_VISIBLE) | WS_CHILD, 0, 0,
                              3 * width, 3 * height, parent, nullptr, nullptr, nullptr);
  SendMessageA(copy, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont(dialog)), FALSE);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 3 * width, 3 * height);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  // Drawn a second time with a blank in place of the text: with no text at
  // all the platform puts a check box's mark elsewhere.
  Image drawn[2];
  for (Image &image : drawn) {
    PatBlt(dc, 0, 0, 3 * width, 3 * height, BLACKNESS);
    SendMessageA(copy, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    CaptureDC(dc, 0, 0, 3 * width, 3 * height, image);
    SetWindowTextA(copy, " ");
  }
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  DestroyWindow(parent);

  RECT ink = {3 * width, 3 * height, 0, 0};
  for (int y = 0; y < 3 * height; ++y)
    for (int x = 0; x < 3 * width; ++x)
      if (PixelAt(drawn[0], x, y) != PixelAt(drawn[1], x, y)) {
        ink.left = std::min<LONG>(ink.left, x);
        ink.top = std::min<LONG>(ink.top, y);
        ink.right = std::max<LONG>(ink.right, x + 1);
        ink.bottom = std::max<LONG>(ink.bottom, y + 1);
      }
  return ink;
}

// Fails the test when the control's text does not show whole, saying what it
// takes.
void ExpectTextWhole(HWND dialog, HWND control, const ExpectedControl &c) {
  if (!*c.text)
    return;
  RECT client;
  GetClientRect(control, &client);
  if (!strcmp(c.className, "Static")) {
    const RECT laidOut = StaticTextRect(dialog, control, client, DT_WORDBREAK);
    EXPECT_TRUE(Contains(client, laidOut))
        << "the text is cut off: it takes " << Size(laidOut) << " pixels, the control has "
        << Size(client) << "; on one line it takes "
        << Size(StaticTextRect(dialog, control, client, DT_SINGLELINE));
    return;
  }
  const bool centred = c.kind == BS_PUSHBUTTON || c.kind == BS_DEFPUSHBUTTON;
  RECT place;
  const RECT ink = ButtonInk(dialog, control, client, centred, &place);
  EXPECT_LT(ink.left, ink.right) << "the text leaves no ink";
  EXPECT_TRUE(Contains(place, ink))
      << "the text is cut off: its ink spans columns " << ink.left - place.left << " to "
      << ink.right - place.left << " and rows " << ink.top - place.top << " to "
      << ink.bottom - place.top << " of a control " << Size(client) << " pixels";
}

// The dialog as the user meets it: its caption, frame and font, wholly on
// the screen; the controls in tab and template order with their kinds, texts
// and tab stops; every control inside the dialog, its text shown whole, and
// no two controls on top of each other but for the frames drawn around others.
void ExpectDialog(HWND dialog, const char *caption, const std::vector<ExpectedControl> &controls) {
  char text[128];
  GetWindowTextA(dialog, text, sizeof text);
  EXPECT_STREQ(text, caption);
  const DWORD frame = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  EXPECT_EQ(GetWindowLongA(dialog, GWL_STYLE) & frame, frame);

  LOGFONTA font = {};
  GetObjectA(DialogFont(dialog), sizeof font, &font);
  EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72));
  ReleaseDC(nullptr, screen);

  RECT outer, client;
  GetWindowRect(dialog, &outer);
  EXPECT_TRUE(Contains(WorkArea(), outer)) << "the dialog reaches off the screen";
  GetClientRect(dialog, &client);

  std::vector<RECT> rects;
  HWND child = GetWindow(dialog, GW_CHILD);
  for (const ExpectedControl &c : controls) {
    const TestTrace trace(c.text[0] ? c.text : "frame");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(LOWORD(GetDlgCtrlID(child)), LOWORD(c.id));
    char className[32];
    GetClassNameA(child, className, sizeof className);
    EXPECT_STREQ(className, c.className);
    GetWindowTextA(child, text, sizeof text);
    EXPECT_STREQ(text, c.text);
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    EXPECT_EQ(DWORD(style & 0x1F), c.kind);
    // The platform draws a control's thin border as a client edge.
    const bool border =
        (style & WS_BORDER) || (GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(border, c.border);
    // The marked radio button carries its group's tab stop.
    const bool markedRadio = c.kind == BS_AUTORADIOBUTTON && !strcmp(c.className, "Button") &&
                             SendMessageA(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
    EXPECT_EQ((style & WS_TABSTOP) != 0, c.tabStop || markedRadio);
    EXPECT_EQ(style & WS_GROUP, 0);
    EXPECT_TRUE(style & WS_VISIBLE);
    const RECT r = ClientRectOf(dialog, child);
    EXPECT_TRUE(Contains(client, r)) << "reaches out of the dialog";
    ExpectTextWhole(dialog, child, c);
    rects.push_back(r);
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr) << "more controls than listed";

  // The platform turns a control's position and its size into pixels each
  // rounded on its own, so two controls that meet in dialog units can share
  // one row or column of pixels; more than that is one over the other. (A
  // dialog unit is three pixels at 192 dots per inch.)
  for (size_t i = 0; i < rects.size(); ++i)
    for (size_t j = i + 1; j < rects.size(); ++j) {
      RECT both;
      const bool framed = (IsFrame(controls[i]) && Contains(rects[i], rects[j])) ||
                          (IsFrame(controls[j]) && Contains(rects[j], rects[i]));
      const bool apart = !IntersectRect(&both, &rects[i], &rects[j]) ||
                         both.right - both.left == 1 || both.bottom - both.top == 1;
      EXPECT_TRUE(apart || framed)
          << "\"" << controls[i].text << "\" and \"" << controls[j].text << "\" overlap";
    }

  // The platform puts the focus on the first tab stop, the Ok button.
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
  EXPECT_EQ(info.hwndFocus, GetDlgItem(dialog, IDC_OK));
}

class Templates : public ::testing::TestWithParam<Build> {
protected:
  void SetUp() override {
    // A run whose DPI was not set would pass at 96 every time.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(dpi, EnvNumber("VIS_DPI", 96)) << "the screen is not at the DPI the run asked for";
    const std::string dll = std::string(VIS_DIST_DIR) + "/" + GetParam().letter + "/vis_qz.dll";
    resources = LoadLibraryExW(WideFromUtf8(dll).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources, nullptr) << dll;
    module.hDllInstance = resources;
  }
  void TearDown() override {
    if (resources)
      FreeLibrary(resources);
  }

  HMODULE resources = nullptr; // the build's DLL, for its templates
  winampVisModule module = AnalyzerModule;
};

INSTANTIATE_TEST_SUITE_P(ABC, Templates, ::testing::ValuesIn(Builds), BuildLetter);

TEST_P(Templates, ConfigDialog) {
  const std::vector<ExpectedControl> controls = {
      {IDC_OK, "Button", BS_DEFPUSHBUTTON, false, "Ok", true},
      {-1, "Static", SS_LEFT, true, "", false},
      {IDC_CANCEL, "Button", BS_PUSHBUTTON, false, "Cancel", true},
      {IDC_ATTACH, "Button", BS_AUTOCHECKBOX, false, "&attach window", true},
      {IDC_AT_TOP, "Button", BS_AUTORADIOBUTTON, false, "at &top", false},
      {IDC_AT_BOTTOM, "Button", BS_AUTORADIOBUTTON, false, "at &bottom", false},
      {IDC_ALWAYS_ON_TOP, "Button", BS_AUTOCHECKBOX, false, "always on t&op", true},
  };
  // A fresh load's Mode: docked, below.
  RunDialog(
      VIS_CONFIG_CAPTION, [&] { ShowConfig(&module, nullptr); },
      [&](HWND dialog) {
        ExpectDialog(dialog, VIS_CONFIG_CAPTION, controls);
        // Tab goes Ok, Cancel, attach, the marked side, always on top, Ok.
        const int tabOrder[] = {IDC_CANCEL, IDC_ATTACH, IDC_AT_BOTTOM, IDC_ALWAYS_ON_TOP, IDC_OK};
        HWND at = GetDlgItem(dialog, IDC_OK);
        for (int id : tabOrder) {
          at = GetNextDlgTabItem(dialog, at, FALSE);
          EXPECT_EQ(GetDlgCtrlID(at), id);
        }
        Click(dialog, IDC_CANCEL);
      });
}

TEST_P(Templates, AboutBoxShowsTheBuildsReleaseLine) {
  const std::vector<ExpectedControl> controls = {
      {IDC_OK, "Button", BS_DEFPUSHBUTTON, false, "Ok", true},
      {-1, "Static", SS_CENTER, false, "skins drawn by the vis_qz team", false},
      {-1, "Static", SS_CENTER, false, "thanks to everyone who tested it", false},
      {-1, "Static", SS_LEFT, true, "", false},
      {-1, "Static", SS_CENTER, false, "coded by the vis_qz team", false},
      {-1, "Static", SS_CENTER, false, "ANALYZER - the visualization Plugin", false},
      {-1, "Static", SS_CENTER, false, "version " VIS_VERSION " released " VIS_RELEASE_DATE, false},
      {-1, "Static", SS_CENTER, false, GetParam().aboutLine, false},
  };
  RunDialog(
      VIS_ABOUT_CAPTION, [&] { ShowAbout(&module, nullptr); },
      [&](HWND dialog) {
        ExpectDialog(dialog, VIS_ABOUT_CAPTION, controls);
        Click(dialog, IDC_OK);
      });
}

} // namespace

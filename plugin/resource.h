// Names and ids shared by the resource script (vis_qz.rc) and the code that
// loads the resources or talks to the dialogs. Plain #defines: the resource
// compiler reads this file too.
#pragma once

// The plug-in's window class.
#define VIS_WINDOW_CLASS "QZAmpVis"

// Skin pictures, one per module.
#define VIS_ANALYZER_SKIN "BITMAP_1"
#define VIS_VUMETER_SKIN "BITMAP_2"

// Dialog templates and their captions; the Configure dialog is found by its caption.
#define VIS_CONFIG_DIALOG "CONFIG"
#define VIS_CONFIG_CAPTION "Configure Analyzer"
#define VIS_ABOUT_DIALOG "ABOUT"
#define VIS_ABOUT_CAPTION "About Analyzer"

// Controls. The About box has the Ok button alone.
#define IDC_OK 101
#define IDC_CANCEL 102
#define IDC_ATTACH 110
#define IDC_AT_TOP 111
#define IDC_AT_BOTTOM 112
#define IDC_ALWAYS_ON_TOP 115

// The window's context menu.
#define IDM_ABOUT 1
#define IDM_CONFIG 2
#define IDM_CLOSE 3

// The window's timer, which draws the frames while the player does not play.
#define IDT_FRAMES 1001

// The private messages. A Configure dialog confirmed on another thread posts
// WM_APPLY_MODE (lParam: the module record) to the window so that the mode is
// applied on the window's own thread; a Quit on another thread sends the
// window WM_DESTROY_VIS, as only the window's thread can destroy it, and an
// open About or Configure dialog of another thread WM_END_DIALOG, for the same
// reason.
#define WM_APPLY_MODE (WM_APP + 1)
#define WM_DESTROY_VIS (WM_APP + 2)
#define WM_END_DIALOG (WM_APP + 3)

// Configure and About dialogs, and what every modal loop of the plug-in's
// needs. The dialogs and the context menu run the platform's loops on their
// caller's thread, which dispatch the host's messages too: the host may call
// Quit from inside one, or from another thread meanwhile, and unload the
// library next. Quit ends every one of them.
#include "dialogs_internal.h"
#include "frame.h"
#include "placement.h"
#include "resource.h"
#include "settings.h"

#include <initializer_list>

DialogRecord OpenDialogs;

namespace {

// Quit's end of a dialog, on its own thread: its result, 0, applies nothing.
void EndForQuit(HWND dialog) {
  EndDialog(dialog, 0);  // gives the owner its input back
  DestroyWindow(dialog); // gone now, not only when its loop next looks
  // The loop looks after its next message; the one EndDialog posts went with
  // the window.
  PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
}

// What both dialog procedures do alike: keep `open`, the record of the open
// dialog, and end the dialog when a Quit on another thread asks. A Quit that
// came after the dialog was asked for but found it not yet made (`lParam` of
// WM_INITDIALOG holds the count of Quits at the request) is answered as the
// dialog opens. True when the message is done with.
bool OnLoopMessage(std::atomic<HWND> &open, HWND dialog, UINT message, LPARAM lParam) {
  switch (message) {
  case WM_INITDIALOG:
    open = dialog; // before the count is read: a Quit reads them the other way round
    if (OpenDialogs.QuitCount != static_cast<uint32_t>(lParam)) {
      EndDialog(dialog, 0);
      return true;
    }
    break;
  case WM_DESTROY: {
    HWND self = dialog; // the record may hold another one by now
    open.compare_exchange_strong(self, nullptr);
    break;
  }
  case WM_END_DIALOG:
    EndForQuit(dialog);
    return true;
  }
  return false;
}

// The side choice only means something for a docked window; greying it out
// keeps its marks, so the last choice comes back with the attach box.
void EnableSides(HWND dialog, bool enable) {
  EnableWindow(GetDlgItem(dialog, IDC_AT_TOP), enable);
  EnableWindow(GetDlgItem(dialog, IDC_AT_BOTTOM), enable);
}

void InitConfigControls(HWND dialog) {
  const uint8_t mode = OpenDialogs.DialogMode;
  if (mode & ModeAttached)
    CheckDlgButton(dialog, IDC_ATTACH, BST_CHECKED);
  EnableSides(dialog, mode & ModeAttached);
  CheckDlgButton(dialog, (mode & ModeAtTop) ? IDC_AT_TOP : IDC_AT_BOTTOM, BST_CHECKED);
  if (mode & ModeAlwaysOnTop)
    CheckDlgButton(dialog, IDC_ALWAYS_ON_TOP, BST_CHECKED);
}

INT_PTR CALLBACK ConfigDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace

// Runs on the window's thread. The lock is not held across SetWindowPos: it
// may activate the window and so wait for the host window's thread.
void ApplyMode(winampVisModule *module) {
  // Posted from another thread, the request can arrive after Quit released
  // the window; there is nothing left to apply to then.
  if (!ModuleLife.RunUnderWay || !ModuleLife.VisWindow)
    return;
  const uint8_t mode = Placement.Mode;
  int32_t x, y, width, height;
  {
    const FrameLock lock(FrameLock::Wait); // frames elsewhere move the window too
    PlaceForNewMode(lock, mode);
    x = Placement.WindowX, y = Placement.WindowY, width = Placement.WindowWidth,
    height = Placement.WindowHeight;
  }
  SetWindowPos(ModuleLife.VisWindow, (mode & ModeAlwaysOnTop) ? HWND_TOPMOST : HWND_NOTOPMOST, x, y,
               width, height, SWP_SHOWWINDOW);
  module->Render(module);
}

// A modal loop dispatches the host's messages, and a host closing meanwhile
// calls Quit and unloads the library from inside one, or from another thread
// while it runs; the loop then returns into the library. So the first loop,
// or a Quit on another thread, takes a reference to the library, one for
// good: letting it go from the library's own code would return into unmapped
// pages as well. From then on the library stays mapped until the process
// ends, and a later LoadLibrary gets this same instance, which starts as a
// fresh load would (see ResetRun in module.cpp).
void KeepLibraryLoaded() {
  HMODULE self;
  if (!Library.Held.exchange(1))
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&Library.Held), &self);
}

void ShowConfig(winampVisModule *module, HWND owner) {
  // One Configure dialog at a time, for both modules: the first call claims
  // it, and any other brings it to the front (once it is made) and returns.
  if (OpenDialogs.ConfigClaimed.exchange(1)) {
    if (HWND open = OpenDialogs.ConfigDialog)
      SetForegroundWindow(open);
    return;
  }
  // One of another copy of the plug-in, in this player or another: the
  // copies share the caption.
  if (HWND open = FindWindowA("#32770", VIS_CONFIG_CAPTION)) {
    OpenDialogs.ConfigClaimed = 0;
    SetForegroundWindow(open);
    return;
  }
  // Without a window the dialog edits the record's own stored settings: what
  // an earlier run, of either module, left in memory only stands in for what
  // the file lacks. Between runs of a library that holds itself, which cannot
  // tell this call from a reload's, a fresh load's values do, as at Init (see
  // ResetRun in module.cpp).
  const bool windowless = !ModuleLife.VisWindow;
  const PlacementRecord atLoad;
  const PlacementRecord &standIn =
      Library.Held && !ModuleLife.RunUnderWay && windowless ? atLoad : Placement;
  StoredSettings own = {standIn.Mode, standIn.WindowX, standIn.WindowY};
  if (windowless)
    ReadSettings(module, own);
  OpenDialogs.DialogMode = own.Mode;
  KeepLibraryLoaded();
  const INT_PTR result = DialogBoxParamA(module->hDllInstance, VIS_CONFIG_DIALOG, owner,
                                         ConfigDlgProc, OpenDialogs.QuitCount);
  const uint8_t mode = OpenDialogs.DialogMode;
  OpenDialogs.ConfigClaimed = 0;
  if (result != IDOK)
    return;
  Placement.Mode = mode;

  if (!ModuleLife.VisWindow) {
    own.Mode = mode;
    if (windowless)
      WriteSettings(module, own);
    else
      SaveSettings(module); // the run's window went with its host: its place
    return;
  }
  // The host may configure from a thread of its own. The window belongs to the
  // thread that created it, so the change is made there; posted, not sent,
  // so that this thread does not wait until that one dispatches.
  if (OnWindowThread())
    ApplyMode(module);
  else
    PostMessageA(ModuleLife.VisWindow, WM_APPLY_MODE, 0, reinterpret_cast<LPARAM>(module));
}

void ShowAbout(winampVisModule *module, HWND owner) {
  KeepLibraryLoaded();
  DialogBoxParamA(module->hDllInstance, VIS_ABOUT_DIALOG, owner, AboutDlgProc,
                  OpenDialogs.QuitCount);
}

void EndDialogs(bool others, DWORD unanswered) {
  if (others) // Quit's: counted before the dialogs are looked at, see OnLoopMessage
    ++OpenDialogs.QuitCount;
  for (std::atomic<HWND> *open : {&OpenDialogs.ConfigDialog, &OpenDialogs.AboutDialog}) {
    HWND dialog = *open;
    if (!dialog)
      continue;
    const DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
    DWORD_PTR answer;
    if (thread == GetCurrentThreadId())
      EndForQuit(dialog);
    else if (others &&
             (thread == unanswered || !SendMessageTimeoutA(dialog, WM_END_DIALOG, 0, 0, SMTO_NORMAL,
                                                           OtherThreadWaitMs, &answer)))
      PostMessageA(dialog, WM_END_DIALOG, 0, 0); // ends it once that thread dispatches again
  }
}

namespace {

INT_PTR CALLBACK ConfigDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  uint8_t &mode = OpenDialogs.DialogMode;
  if (OnLoopMessage(OpenDialogs.ConfigDialog, dialog, message, lParam))
    return TRUE;
  switch (message) {
  case WM_INITDIALOG:
    InitConfigControls(dialog);
    return TRUE; // focus to the first tab stop
  case WM_COMMAND:
    // The boxes are automatic: each click notification is mirrored into
    // DialogMode, the marks are never read back.
    switch (wParam) {
    case IDC_OK:
      EndDialog(dialog, IDOK);
      break;
    case IDC_CANCEL:
    case IDCANCEL: // Esc key or close box
      EndDialog(dialog, 0);
      break;
    case IDC_ATTACH:
      mode ^= ModeAttached;
      EnableSides(dialog, mode & ModeAttached);
      break;
    case IDC_AT_TOP:
      mode |= ModeAtTop;
      break;
    case IDC_AT_BOTTOM:
      mode &= ~ModeAtTop;
      break;
    case IDC_ALWAYS_ON_TOP:
      mode ^= ModeAlwaysOnTop;
      break;
    }
    return FALSE;
  }
  return FALSE;
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (OnLoopMessage(OpenDialogs.AboutDialog, dialog, message, lParam))
    return TRUE;
  if (message == WM_INITDIALOG)
    return TRUE;
  if (message == WM_COMMAND) {
    if (wParam == IDC_OK)
      EndDialog(dialog, 1);
    else if (wParam == IDCANCEL)
      EndDialog(dialog, 0);
  }
  return FALSE;
}

} // namespace

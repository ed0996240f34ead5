// The dialogs' record, for the tests that work the open dialogs from another
// thread.
#pragma once

#include "dialogs.h"

// The dialogs' state. Each dialog's procedure keeps its own entry, on the
// dialog's own thread, and any thread reads them. Nothing restores it: a
// dialog that a Quit asked to end by a message may still be on its way out,
// and each one puts back what it set as it ends.
struct DialogRecord {
  // The open Configure dialog (one for both modules) and About box, or null:
  // set at WM_INITDIALOG, cleared at WM_DESTROY. A dialog's thread is the one
  // that created it, as the platform keeps it (GetWindowThreadProcessId).
  std::atomic<HWND> ConfigDialog{nullptr}, AboutDialog{nullptr};
  // A ShowConfig runs the Configure dialog: claimed before the dialog is
  // made and released once it has ended, so that there is one at a time.
  std::atomic<uint8_t> ConfigClaimed{0};
  // The Configure dialog's working copy of Mode, copied back only at OK;
  // the thread that holds the claim.
  uint8_t DialogMode = 0;
  // Quits so far: a dialog shown before a Quit that found it not yet made
  // ends itself as it opens.
  std::atomic<uint32_t> QuitCount{0};
};
extern DialogRecord OpenDialogs;

; What the installer and the uninstaller share: the exit codes, the files
; that lie beside the DLL, the look for a running player and the uninstall
; entry of one Plugins folder.

!include LogicLib.nsh

; Exit codes, the same for both programs.
!define EXIT_DONE 0
!define EXIT_CANCELLED 1
!define EXIT_BAD_BUILD 2
!define EXIT_PLAYER_RUNNING 3
!define EXIT_IN_USE 4
!define EXIT_NOT_WRITABLE 5
!define EXIT_NO_PLAYER 6

!define PUBLISHER "The vis_qz developers"
!define UNINSTALL_ROOT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define ENTRY_PREFIX "vis_qz"
!define UNINSTALLER "uninstall_vis_qz.exe"
!define README_NAME "vis_qz.txt"
!define LICENSE_NAME "vis_qz_license.txt"
; The player's main window, which exists exactly while the player runs.
!define PLAYER_WINDOW_CLASS "Winamp v1.x"

; Sets $R0 to 1 when the player's main window exists, else 0.
!macro PlayerRunning
  FindWindow $R0 "${PLAYER_WINDOW_CLASS}"
  ${If} $R0 <> 0
    StrCpy $R0 1
  ${EndIf}
!macroend

; Sets $R0 to 1 when the file exists and another program holds it so that it
; cannot be written (the running player holds a loaded DLL), else 0.
!macro FileInUse PATH
  StrCpy $R0 0
  ${If} ${FileExists} "${PATH}"
    ClearErrors
    FileOpen $R1 "${PATH}" a
    ${If} ${Errors}
      StrCpy $R0 1
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
!macroend

; The name of the uninstall entry of a Plugins folder, in $R0: the existing
; one whose InstallLocation is that folder (compared without regard to case),
; else "" with the first free name in $R1 ("vis_qz", then "vis_qz-2", ...).
; Each folder has its own entry, so that uninstalling one leaves the others
; listed.
!macro EntryOf PLUGINS
  StrCpy $R0 ""
  StrCpy $R2 0
  ${Do}
    EnumRegKey $R3 HKLM "${UNINSTALL_ROOT}" $R2
    ${IfThen} $R3 == "" ${|} ${ExitDo} ${|}
    IntOp $R2 $R2 + 1
    StrCpy $R4 $R3 6
    ${If} $R4 == "${ENTRY_PREFIX}"
      ReadRegStr $R4 HKLM "${UNINSTALL_ROOT}\$R3" "InstallLocation"
      ${If} $R4 == "${PLUGINS}"
        StrCpy $R0 $R3
        ${ExitDo}
      ${EndIf}
    ${EndIf}
  ${Loop}
  StrCpy $R1 "${ENTRY_PREFIX}"
  StrCpy $R2 1
  ${Do}
    ClearErrors
    EnumRegValue $R3 HKLM "${UNINSTALL_ROOT}\$R1" 0
    ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
    IntOp $R2 $R2 + 1
    StrCpy $R1 "${ENTRY_PREFIX}-$R2"
  ${Loop}
!macroend

; What the installer and the uninstaller share: the exit codes, the files
; that lie beside the DLL, the look for a running player and the uninstall
; entry of one Plugins folder.

!include LogicLib.nsh
!include FileFunc.nsh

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
; cannot be written (the running player holds a loaded DLL, an editor an open
; read-me), else 0.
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

!macro TargetInUse PLUGINS NAME
  !insertmacro FileInUse "${PLUGINS}\${NAME}"
  ${If} $R0 = 1
    StrCpy $R0 ${EXIT_IN_USE}
    Return
  ${EndIf}
!macroend

; The body of a function that tells, in $R0, whether the plug-in's files in
; PLUGINS can be replaced or removed now: 0, or the exit code that says why
; not. Every file is checked before anything changes, so that a failure
; leaves all of them. A DLL that the running player holds cannot be
; replaced; the player's main window says that it runs even when the DLL is
; not loaded. EXTRA is one more file to check, or "". FOLDER, the nearest
; folder that exists, must take a new file.
!macro CheckTarget PLUGINS EXTRA FOLDER
  !insertmacro PlayerRunning
  ${If} $R0 = 1
    StrCpy $R0 ${EXIT_PLAYER_RUNNING}
    Return
  ${EndIf}
  !insertmacro TargetInUse "${PLUGINS}" vis_qz.dll
  !insertmacro TargetInUse "${PLUGINS}" ${README_NAME}
  !insertmacro TargetInUse "${PLUGINS}" ${LICENSE_NAME}
  !if "${EXTRA}" != ""
    !insertmacro TargetInUse "${PLUGINS}" "${EXTRA}"
  !endif
  StrCpy $R0 0
  ClearErrors
  FileOpen $R2 "${FOLDER}\vis_qz.probe" w
  ${If} ${Errors}
    StrCpy $R0 ${EXIT_NOT_WRITABLE}
  ${Else}
    FileClose $R2
    Delete "${FOLDER}\vis_qz.probe"
  ${EndIf}
!macroend

; A line of the log. The programs' own steps print nothing (each section
; starts with SetDetailsPrint none), so that the log says what was done in
; the user's words, without the names of the programs' own work files.
!macro Log TEXT
  SetDetailsPrint both
  DetailPrint "${TEXT}"
  SetDetailsPrint none
!macroend

; Stops the program with CODE: a silent run ends at once, the user sees the
; reason and "not completed". WHAT and TODO frame the folder, which stands on
; a line of its own in the message box, so that no line breaks inside it.
!macro Fail CODE WHAT FOLDER TODO
  SetErrorLevel ${CODE}
  !insertmacro Log "${WHAT} ${FOLDER}"
  !insertmacro Log "${TODO}"
  MessageBox MB_ICONSTOP "${WHAT}$\r$\n$\r$\n${FOLDER}$\r$\n$\r$\n${TODO}" /SD IDOK
  Abort
!macroend

; Removes up to COUNT folders that the installer created, DIR first and then
; its parents, as long as each is empty.
!macro RemoveCreatedFolders DIR COUNT
  StrCpy $R1 "${DIR}"
  ${For} $R2 1 ${COUNT}
    ClearErrors
    RMDir $R1
    ${IfThen} ${Errors} ${|} ${ExitFor} ${|}
    ${GetParent} $R1 $R1
  ${Next}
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

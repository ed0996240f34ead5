; What the installer and the uninstaller share: the exit codes, the files
; that lie beside the DLL, the look for a running player and the uninstall
; entry of one Plugins folder.

!include LogicLib.nsh
!include FileFunc.nsh

; Exit codes, the same for both programs.
!define EXIT_DONE 0
!define EXIT_CANCELLED 1
!define EXIT_BAD_COMMAND_LINE 2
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
; The file that a program holds, named in the messages.
Var Held

; What both programs are: their name and version resource, the latter with
; the program's own WHAT ("setup", "uninstaller"); settings.nsh holds their
; settings.
!macro ProgramSettings WHAT
  Name "QZ Analyzer ${VERSION}"
  BrandingText "vis_qz ${VERSION}"
  ShowInstDetails show
  VIProductVersion "${FILE_VERSION}"
  VIAddVersionKey /LANG=1033 "ProductName" "QZ Analyzer"
  VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
  VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
  VIAddVersionKey /LANG=1033 "FileDescription" "QZ Analyzer ${VERSION} ${WHAT}"
  VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
  VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}"
!macroend

; The player's main window, which exists exactly while the player runs.
!define PLAYER_WINDOW_CLASS "Winamp v1.x"

; Sets $R0 to 1 when the player's main window exists, else 0.
!macro PlayerRunning
  FindWindow $R0 "${PLAYER_WINDOW_CLASS}"
  ${If} $R0 <> 0
    StrCpy $R0 1
  ${EndIf}
!macroend

; The access that a change needs to a file, asked for with every sharing
; allowed, so that only what a holder shares decides: every file is read (a
; copy of it puts it back should a later step fail) and then replaced or
; deleted, which needs delete access. A loaded DLL allows such an open, yet
; cannot be replaced or deleted: it refuses writing, which the check of the
; DLL asks for too.
!define ACCESS_REPLACE 0x80010000
!define ACCESS_REPLACE_DLL 0x80010002

; Sets $R0 to 1 when the file exists and cannot be opened with ACCESS now,
; as another program holds it, else 0.
!macro FileHeld PATH ACCESS
  StrCpy $R0 0
  ${If} ${FileExists} "${PATH}"
    System::Call 'kernel32::CreateFileW(w "${PATH}", i ${ACCESS}, i 7, p 0, i 3, i 0, p 0) i.R1'
    ${If} $R1 = -1
      StrCpy $R0 1
    ${Else}
      System::Call 'kernel32::CloseHandle(i R1)'
    ${EndIf}
  ${EndIf}
!macroend

; $R0 := EXIT_IN_USE and $Held := NAME, returning, when a program holds it.
!macro TargetHeld PLUGINS NAME ACCESS
  !insertmacro FileHeld "${PLUGINS}\${NAME}" ${ACCESS}
  ${If} $R0 = 1
    StrCpy $Held "${NAME}"
    StrCpy $R0 ${EXIT_IN_USE}
    Return
  ${EndIf}
!macroend

; The body of a function that tells, in $R0, whether the plug-in's files in
; PLUGINS can be replaced or removed now: 0, or the exit code that says why
; not, with the file that a program holds in $Held. Every file is checked
; before anything changes, so that a failure leaves all of them. The
; player's main window says that it runs even when the DLL is not loaded.
; EXTRA is one more file that is replaced, INI one that is rewritten, or "".
; FOLDER, the nearest folder that exists, must take a new file.
!macro CheckTarget PLUGINS EXTRA INI FOLDER
  StrCpy $Held ""
  !insertmacro PlayerRunning
  ${If} $R0 = 1
    StrCpy $R0 ${EXIT_PLAYER_RUNNING}
    Return
  ${EndIf}
  !insertmacro TargetHeld "${PLUGINS}" vis_qz.dll ${ACCESS_REPLACE_DLL}
  !insertmacro TargetHeld "${PLUGINS}" ${README_NAME} ${ACCESS_REPLACE}
  !insertmacro TargetHeld "${PLUGINS}" ${LICENSE_NAME} ${ACCESS_REPLACE}
  !if "${EXTRA}" != ""
    !insertmacro TargetHeld "${PLUGINS}" "${EXTRA}" ${ACCESS_REPLACE}
  !endif
  !if "${INI}" != ""
    !insertmacro TargetHeld "${PLUGINS}" "${INI}" ${ACCESS_REPLACE}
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
  Push "${TEXT}"
  Call LogLine
!macroend

; LVM_GETCOLUMNWIDTH and LVM_GETSTRINGWIDTHW; the room that the log's list
; keeps beside a line's text, which it cuts short with "..." when wider.
!define LVM_GETCOLUMNWIDTH 0x101D
!define LVM_GETSTRINGWIDTHW 0x1057
!define LOG_MARGIN 16

; Prints the text on the stack into the log. Where the log is on show, a line
; wider than its list is wrapped after the last blank or backslash that lets
; the head fit, else after as many characters as fit (a folder's name may be
; wider than the list), the rest indented, so that every line is seen whole.
; A break is sought only after a line's indent, so that every head takes text
; along.
Function LogLine
  Exch $0 ; the text still to print
  Push $1 ; the log's list
  Push $2
  Push $3 ; the width a line may have
  Push $4
  Push $5 ; the head that fits
  Push $6
  Push $7 ; the line's indent: no break at or before it
  SetDetailsPrint both
  StrCpy $7 0
  StrCpy $1 0
  ${If} $HWNDPARENT <> 0
    FindWindow $1 "#32770" "" $HWNDPARENT
    GetDlgItem $1 $1 1016
  ${EndIf}
  ${If} $1 <> 0
    SendMessage $1 ${LVM_GETCOLUMNWIDTH} 0 0 $3
    IntOp $3 $3 - ${LOG_MARGIN}
    ${Do}
      SendMessage $1 ${LVM_GETSTRINGWIDTHW} 0 "STR:$0" $2
      ${IfThen} $2 <= $3 ${|} ${ExitDo} ${|}
      StrLen $2 $0
      StrCpy $5 ""
      ${Do}
        IntOp $2 $2 - 1
        ${IfThen} $2 <= $7 ${|} ${ExitDo} ${|}
        StrCpy $4 $0 1 $2
        ${If} $4 == " "
        ${OrIf} $4 == "\"
          IntOp $6 $2 + 1
          StrCpy $5 $0 $6
          SendMessage $1 ${LVM_GETSTRINGWIDTHW} 0 "STR:$5" $6
          ${IfThen} $6 <= $3 ${|} ${ExitDo} ${|}
          StrCpy $5 ""
        ${EndIf}
      ${Loop}
      ; No blank or backslash to break after: as many characters as fit.
      ${If} $5 == ""
        StrLen $2 $0
        ${Do}
          IntOp $2 $2 - 1
          ${IfThen} $2 <= $7 ${|} ${ExitDo} ${|}
          StrCpy $5 $0 $2
          SendMessage $1 ${LVM_GETSTRINGWIDTHW} 0 "STR:$5" $6
          ${IfThen} $6 <= $3 ${|} ${ExitDo} ${|}
          StrCpy $5 ""
        ${Loop}
      ${EndIf}
      ; Not even one character beside the indent fits: the line as it is.
      ${IfThen} $5 == "" ${|} ${ExitDo} ${|}
      DetailPrint $5
      StrLen $6 $5
      StrCpy $0 $0 "" $6
      StrCpy $0 "    $0"
      StrCpy $7 4
    ${Loop}
  ${EndIf}
  DetailPrint $0
  SetDetailsPrint none
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $R4 := $R4 without its leading blanks.
!macro SkipBlanks
  ${Do}
    StrCpy $R3 $R4 1
    ${IfThen} $R3 != " " ${|} ${ExitDo} ${|}
    StrCpy $R4 $R4 "" 1
  ${Loop}
!macroend

; $R3 := the text of $R4 up to the first CHAR (all of it without one), and
; $R4 := what follows that CHAR.
!macro SplitAt CHAR
  StrCpy $R2 0
  ${Do}
    StrCpy $R3 $R4 1 $R2
    ${IfThen} $R3 == "" ${|} ${ExitDo} ${|}
    ${IfThen} $R3 == '${CHAR}' ${|} ${ExitDo} ${|}
    IntOp $R2 $R2 + 1
  ${Loop}
  StrCpy $R3 $R4 $R2
  IntOp $R2 $R2 + 1
  StrCpy $R4 $R4 "" $R2
!macroend

; Checks every option of the process's own command line (NSIS reads /D= from
; it, quoted or not, and takes the rest of the line for the folder). On the
; stack: the usage text, then 1 when /BUILD= and /D= are options of this
; program. $R5 := the folder of /D=, or "", and $R6 := the last /BUILD=
; option, or "" ($R1 on the way). A bad command line ends the
; program with EXIT_BAD_COMMAND_LINE and the usage text, in a box or, for a
; silent run, on the standard error output where there is one: an unknown
; option, anything after /D=, a /D= folder that holds an option (" /") or is
; empty, and /?.
Function CheckOptions
  Exch $R8
  Exch
  Exch $R7
  Push $R4 ; the line still to read
  Push $R3
  Push $R2
  StrCpy $R5 ""
  StrCpy $R1 ""
  System::Call 'kernel32::GetCommandLineW() w .R4'
  StrCpy $R3 $R4 1
  ${If} $R3 == '"'
    StrCpy $R4 $R4 "" 1
    !insertmacro SplitAt '"'
  ${Else}
    !insertmacro SplitAt " "
  ${EndIf}
  ${Do}
    !insertmacro SkipBlanks
    ${IfThen} $R4 == "" ${|} ${ExitDo} ${|}
    StrCpy $R3 $R4 4
    StrCpy $R2 $R4 3
    StrCpy $R6 0
    ${If} $R2 S== "/D="
    ${OrIf} $R3 S== '"/D='
      StrCpy $R6 $R8
    ${EndIf}
    ${If} $R6 = 1
      ${If} $R2 S== "/D="
        StrCpy $R4 $R4 "" 3
        StrCpy $R3 $R4 1
      ${Else}
        StrCpy $R4 $R4 "" 4
        StrCpy $R3 '"'
      ${EndIf}
      ${If} $R3 == '"'
        ${IfThen} $R2 S== "/D=" ${|} StrCpy $R4 $R4 "" 1 ${|}
        !insertmacro SplitAt '"'
        StrCpy $R5 $R3
        !insertmacro SkipBlanks
      ${Else}
        StrCpy $R5 $R4
        StrCpy $R4 ""
        ${Do}
          StrCpy $R3 $R5 1 -1
          ${IfThen} $R3 != " " ${|} ${ExitDo} ${|}
          StrCpy $R5 $R5 -1
        ${Loop}
      ${EndIf}
      StrCpy $R6 "/D= must come last, with a folder that holds no option:$\r$\n/D=$R5 $R4"
      ${IfThen} $R4 != "" ${|} Goto bad ${|}
      ${IfThen} $R5 == "" ${|} Goto bad ${|}
      StrCpy $R2 0
      ${Do}
        StrCpy $R3 $R5 2 $R2
        ${IfThen} $R3 == " /" ${|} Goto bad ${|}
        ${IfThen} $R3 == "" ${|} ${ExitDo} ${|}
        IntOp $R2 $R2 + 1
      ${Loop}
      ${ExitDo}
    ${EndIf}
    !insertmacro SplitAt " "
    StrCpy $R2 $R3 7
    ${If} $R3 S== "/S"
    ${OrIf} $R3 S== "/NCRC"
      ${Continue}
    ${ElseIf} $R8 = 1
    ${AndIf} $R2 == "/BUILD="
      StrCpy $R1 $R3
      ${Continue}
    ${EndIf}
    StrCpy $R6 "Unknown option: $R3"
    ${IfThen} $R3 == "/?" ${|} StrCpy $R6 "" ${|}
    Goto bad
  ${Loop}
  StrCpy $R6 $R1
  Pop $R2
  Pop $R3
  Pop $R4
  Pop $R7
  Pop $R8
  Return
  bad:
  ${IfThen} $R6 != "" ${|} StrCpy $R6 "$R6$\r$\n$\r$\n" ${|}
  StrCpy $R6 "$R6$R7"
  ${If} ${Silent}
    System::Call 'kernel32::GetStdHandle(i -12) i.R2'
    System::Call 'kernel32::lstrlenA(m "$R6$\r$\n") i.R3'
    ${If} $R2 <> 0
    ${AndIf} $R2 <> -1
      System::Call 'kernel32::WriteFile(i R2, m "$R6$\r$\n", i R3, *i .R3, p 0)'
    ${EndIf}
  ${EndIf}
  MessageBox MB_ICONSTOP $R6 /SD IDOK
  SetErrorLevel ${EXIT_BAD_COMMAND_LINE}
  Quit
FunctionEnd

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

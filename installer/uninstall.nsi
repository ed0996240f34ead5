; The uninstaller of the vis_qz plug-in, uninstall_vis_qz.exe, which the
; installer puts next to vis_qz.dll in a Plugins folder: it removes the DLL,
; the files beside it, the plug-in's two sections of plugin.ini and the
; folder's uninstall entry. Built by installer/CMakeLists.txt, which defines
; VERSION and OUTFILE.
;
; It is an ordinary program rather than one that copies itself away and
; returns at once, so its exit code is its result (see common.nsh):
; 0 removed, 1 cancelled, 2 a bad command line, 3 the player runs, 4 a
; program holds vis_qz.dll, a file beside it or plugin.ini, 5 the folder
; cannot be written; every file is checked before anything is removed, and
; a removal that fails all the same puts back what was removed. /S removes
; without questions; /? shows the usage.
; A program cannot delete its own file while it runs, so at
; the end it starts a copy of itself from the temporary folder, with
; /CLEANUP=<its process id>, which waits for it to end and then deletes it
; and the folders that the installer created, when they are empty.

!include settings.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include common.nsh

!insertmacro ProgramSettings "uninstaller"
Caption "QZ Analyzer ${VERSION} Uninstall"
OutFile "${OUTFILE}"

!define MUI_PAGE_HEADER_TEXT "Removing"
!define MUI_PAGE_HEADER_SUBTEXT "Please wait while QZ Analyzer ${VERSION} is being removed."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Uninstall complete"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "The plug-in was removed. ${UNINSTALLER} goes once this window is closed."
!define MUI_ICON "${ICON}"
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Uninstall not completed"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "Nothing was removed."
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The files that the uninstaller removes, $Removed of them so far.
Var Removed
; The plug-in's two sections of plugin.ini.
!define SECTION_ANALYZER "QZVis 1.1 Analyzer"
!define SECTION_VU_METER "QZVis 1.1 VU-Meter"

Function .onInit
  ${GetParameters} $R9
  ClearErrors
  ${GetOptions} $R9 "/CLEANUP=" $R8
  ${IfNot} ${Errors}
    Call Cleanup
    Quit
  ${EndIf}
  Push "Usage: $EXEFILE followed by any of these options:$\r$\n/S: remove the plug-in without questions.$\r$\n/?: show this text."
  Push 0
  Call CheckOptions
  InitPluginsDir
  ; The uninstaller lies in the Plugins folder that it removes from.
  StrCpy $INSTDIR $EXEDIR
  MessageBox MB_YESNO|MB_ICONQUESTION "Remove the QZ Analyzer plug-in from this folder?$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nThis removes vis_qz.dll, ${README_NAME}, ${LICENSE_NAME} and this uninstaller, and takes two sections out of plugin.ini:$\r$\n[${SECTION_ANALYZER}]$\r$\n[${SECTION_VU_METER}]$\r$\nThe rest of plugin.ini stays as it is." /SD IDYES IDYES confirmed
  SetErrorLevel ${EXIT_CANCELLED}
  Quit
  confirmed:
FunctionEnd

; Stops with CODE, unless the user frees the files and picks Retry.
!macro RetryOrStop WHY TODO CODE
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${WHY}$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\n${TODO}, then pick Retry." /SD IDCANCEL IDRETRY retry
  IfSilent 0 +2
  SetErrorLevel ${CODE}
  IfSilent +2
  SetErrorLevel ${EXIT_CANCELLED}
  !insertmacro Log "${WHY} $INSTDIR"
  !insertmacro Log "${TODO} and run the uninstaller again."
  Abort
!macroend

; Whether everything can be removed, in $R0: 0 or the exit code. The
; uninstaller itself runs, so it is not checked; plugin.ini, where it
; exists, must take the removal of the plug-in's sections.
Function CheckTarget
  !insertmacro CheckTarget $INSTDIR "" plugin.ini $INSTDIR
FunctionEnd

; Removes a file, after a copy of it that can put it back (over a copy that
; a try before a Retry left). $Removed counts the files done; the first that
; fails is $Held.
!macro RemoveFile INDEX NAME
  ${If} $Removed = ${INDEX}
    StrCpy $R0 1
    ${If} ${FileExists} "$INSTDIR\${NAME}"
      System::Call 'kernel32::CopyFileW(w "$INSTDIR\${NAME}", w "$PLUGINSDIR\${NAME}", i 0) i.R0'
      ${If} $R0 <> 0
        System::Call 'kernel32::DeleteFileW(w "$INSTDIR\${NAME}") i.R0'
      ${EndIf}
    ${EndIf}
    ${If} $R0 <> 0
      IntOp $Removed $Removed + 1
    ${Else}
      StrCpy $Held "${NAME}"
    ${EndIf}
  ${EndIf}
!macroend

!macro PutBackRemoved INDEX NAME
  ${If} $Removed > ${INDEX}
  ${AndIf} ${FileExists} "$PLUGINSDIR\${NAME}"
    System::Call 'kernel32::MoveFileExW(w "$PLUGINSDIR\${NAME}", w "$INSTDIR\${NAME}", i 3) i'
  ${EndIf}
!macroend

Section "-Remove"
  SetDetailsPrint none
  retry:
  Call CheckTarget
  ${If} $R0 = ${EXIT_PLAYER_RUNNING}
    !insertmacro RetryOrStop "The player is running; nothing was removed from:" "Close the player" ${EXIT_PLAYER_RUNNING}
  ${ElseIf} $R0 = ${EXIT_IN_USE}
    !insertmacro RetryOrStop "Another program holds $Held; nothing was removed from:" "Close that program" ${EXIT_IN_USE}
  ${ElseIf} $R0 = ${EXIT_NOT_WRITABLE}
    !insertmacro Fail ${EXIT_NOT_WRITABLE} "This folder cannot be written; nothing was removed from it:" $INSTDIR "Run the uninstaller with the rights to write there."
  ${EndIf}
  ; What the check could not see stops the removal here, and what was
  ; removed comes back: plugin.ini is rewritten last, so it never needs to.
  StrCpy $Removed 0
  !insertmacro RemoveFile 0 vis_qz.dll
  !insertmacro RemoveFile 1 ${README_NAME}
  !insertmacro RemoveFile 2 ${LICENSE_NAME}
  ${If} $Removed = 3
    Call RemoveOwnSections
    ${IfThen} $R0 = 0 ${|} StrCpy $Held plugin.ini ${|}
  ${EndIf}
  ${If} $Held != ""
    !insertmacro PutBackRemoved 2 ${LICENSE_NAME}
    !insertmacro PutBackRemoved 1 ${README_NAME}
    !insertmacro PutBackRemoved 0 vis_qz.dll
    !insertmacro RetryOrStop "Another program holds $Held, so it cannot be removed; nothing was removed from:" "Close that program" ${EXIT_IN_USE}
  ${EndIf}
  !insertmacro Log "Plugins folder: $INSTDIR"
  !insertmacro Log "Removed vis_qz.dll"
  !insertmacro Log "Removed ${README_NAME}"
  !insertmacro Log "Removed ${LICENSE_NAME}"
  ${If} $R1 = 1
    !insertmacro Log "Removed the sections $\"${SECTION_ANALYZER}$\" and $\"${SECTION_VU_METER}$\" from plugin.ini, keeping the rest of it"
  ${EndIf}
  StrCpy $R7 0
  !insertmacro EntryOf $INSTDIR
  ${If} $R0 != ""
    ReadRegDWORD $R7 HKLM "${UNINSTALL_ROOT}\$R0" "CreatedFolders"
    DeleteRegKey HKLM "${UNINSTALL_ROOT}\$R0"
    !insertmacro Log "Removed the entry from the installed programs"
  ${EndIf}
  ; The copy that deletes this program once it has ended.
  GetTempFileName $R1
  CopyFiles /SILENT "$EXEPATH" $R1
  System::Call 'kernel32::GetCurrentProcessId() i.R2'
  Exec '"$R1" /CLEANUP=$R2 /FOLDERS=$R7 /D=$INSTDIR'
  !insertmacro Log "${UNINSTALLER} goes once this window is closed"
SectionEnd

; The copy's work: wait for the uninstaller (at most half a minute), delete
; it, and remove the folders that the installer created (their number, from
; the Plugins folder up) if they are empty. The copy itself goes at the next start
; of the system, as a temporary file.
Function Cleanup
  SetSilent silent
  ${GetOptions} $R9 "/FOLDERS=" $R7
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R8) p.R1'
  ${If} $R1 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p R1, i 30000) i'
    System::Call 'kernel32::CloseHandle(p R1)'
  ${EndIf}
  Delete "$INSTDIR\${UNINSTALLER}"
  !insertmacro RemoveCreatedFolders $INSTDIR $R7
  System::Call 'kernel32::MoveFileExW(w "$EXEPATH", p 0, i 4) i'
FunctionEnd

; Removes the plug-in's two sections from plugin.ini and keeps every other
; byte of the file as it is. The file holds the settings of all the player's
; plug-ins, and the profile API would write all of it back in its own way
; (line ends, blanks around "=", empty lines), so it is filtered here byte by
; byte into a new file that replaces it only when a section was removed
; (MOVEFILE_REPLACE_EXISTING: 1).
;
; A line ends after its line feed or at the end of the file. A header line is
; one whose first character after blanks and tabs is "[", and a section runs
; from its header up to the next header. The name is the text between "[" and
; "]", compared without regard to case as the profile API compares it; a
; header without "]" belongs to someone else. $R0 := 1 when the file is as
; it should be (or there is none), 0 when it could not be replaced; $R1 := 1
; when sections were removed.
Function RemoveOwnSections
  StrCpy $R0 1
  StrCpy $R1 0
  StrCpy $R9 "$INSTDIR\plugin.ini"
  IfFileExists $R9 0 done
  StrCpy $R0 0
  ClearErrors
  FileOpen $0 $R9 r
  IfErrors done
  GetTempFileName $R8 $INSTDIR
  FileOpen $1 $R8 w
  ${If} ${Errors}
    FileClose $0
    Delete $R8
    Goto done
  ${EndIf}
  StrCpy $5 0 ; inside one of the plug-in's sections
  StrCpy $6 0 ; a section was removed
  StrCpy $R7 0 ; the end of the file was reached
  ${Do}
    FileSeek $0 0 CUR $3 ; where the line starts
    StrCpy $8 0          ; its length in bytes
    StrCpy $7 0          ; 0 blanks so far, 1 in the name, 2 after "]", 3 no header
    StrCpy $4 ""         ; the name so far
    ${Do}
      ClearErrors
      FileReadByte $0 $2
      ${If} ${Errors}
        StrCpy $R7 1
        ${ExitDo}
      ${EndIf}
      IntOp $8 $8 + 1
      ${IfThen} $2 = 10 ${|} ${ExitDo} ${|}
      ${If} $7 = 0
        ${If} $2 = 91
          StrCpy $7 1
        ${ElseIf} $2 <> 32
        ${AndIf} $2 <> 9
          StrCpy $7 3
        ${EndIf}
      ${ElseIf} $7 = 1
        ${If} $2 = 93
          StrCpy $7 2
        ${Else}
          ; Longer names cannot be the plug-in's.
          StrLen $9 $4
          ${If} $9 < 32
            IntFmt $9 "%c" $2
            StrCpy $4 "$4$9"
          ${EndIf}
        ${EndIf}
      ${EndIf}
    ${Loop}
    ${IfThen} $8 = 0 ${|} ${ExitDo} ${|}
    ${If} $7 = 1
      StrCpy $5 0
    ${ElseIf} $7 = 2
      StrCpy $5 0
      ${If} $4 == "${SECTION_ANALYZER}"
      ${OrIf} $4 == "${SECTION_VU_METER}"
        StrCpy $5 1
      ${EndIf}
    ${EndIf}
    ${If} $5 = 1
      StrCpy $6 1
    ${Else}
      FileSeek $0 $3 SET
      ${For} $9 1 $8
        FileReadByte $0 $2
        FileWriteByte $1 $2
      ${Next}
    ${EndIf}
  ${LoopUntil} $R7 = 1
  FileClose $0
  FileClose $1
  ; One step that either replaces the file or leaves it as it was.
  StrCpy $R0 1
  ${If} $6 = 1
    System::Call 'kernel32::MoveFileExW(w R8, w R9, i 1) i.R0'
    ${IfThen} $R0 <> 0 ${|} StrCpy $R1 1 ${|}
  ${EndIf}
  Delete $R8
  done:
FunctionEnd

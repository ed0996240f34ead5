; Installer of the vis_qz visualization plug-in: puts one of the three skin
; builds of vis_qz.dll into the player's Plugins folder and registers an
; uninstaller. Built by the "installer" target (installer/CMakeLists.txt),
; which defines:
;   VERSION       the release, "1.1f"      FILE_VERSION  numeric, "1.1.0.6"
;   DIST          folder holding A/vis_qz.dll, B/vis_qz.dll and C/vis_qz.dll
;   OUTFILE       the installer's path
;   SKIN_A, LOOK_A, SKIN_B, ...   each build's picture name and look
;
; Command line: /S installs silently; /BUILD=A, B or C picks the build
; (default A; preselects it on the components page when not silent);
; /D=<player folder> sets the folder (last, unquoted, as NSIS reads it).
; Exit codes: 0 installed, 1 cancelled, 2 failed or a bad /BUILD value.

Unicode true
SetCompressor /SOLID lzma
; The player usually lives under Program Files, and its uninstall entry
; belongs to the machine.
RequestExecutionLevel admin

!include MUI2.nsh
!include Sections.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define PUBLISHER "The vis_qz developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vis_qz"
!define UNINSTALLER "uninstall_vis_qz.exe"

Name "QZ Analyzer ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "vis_qz ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "QZ Analyzer"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "QZ Analyzer ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}"

Var Build       ; section index of the chosen build
Var BuildLetter ; its letter, for the uninstall entry

!define MUI_ABORTWARNING
; The description below the list leaves the list room for the names.
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "Pick the build that matches the skin you use in the player. All three behave the same; only the pictures and colours differ."
!define MUI_COMPONENTSPAGE_TEXT_COMPLIST "Skin build:"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup puts vis_qz.dll into the Plugins folder inside the player's folder. Below is the folder that the player recorded, or else its usual place; choose another one if the player lives elsewhere."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Player folder"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!macro BuildSection LETTER FLAGS
  Section ${FLAGS} "${LETTER}: ${SKIN_${LETTER}}" Sec${LETTER}
    SetOutPath "$INSTDIR\Plugins"
    File "/oname=vis_qz.dll" "${DIST}/${LETTER}/vis_qz.dll"
    StrCpy $BuildLetter ${LETTER}
  SectionEnd
!macroend
!insertmacro BuildSection A ""
!insertmacro BuildSection B /o
!insertmacro BuildSection C /o

; The uninstaller lies next to the DLL, so its own folder is the Plugins
; folder. plugin.ini is not touched here: it holds the settings of every
; plug-in of the player.
Section "-Register"
  WriteUninstaller "$INSTDIR\Plugins\${UNINSTALLER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "QZ Analyzer visualization plug-in (vis_qz)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Comments" "Skin build $BuildLetter"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR\Plugins"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Plugins\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Plugins\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize $Build $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecA} "${SKIN_A}: ${LOOK_A}."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecB} "${SKIN_B}: ${LOOK_B}."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecC} "${SKIN_C}: ${LOOK_C}."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  StrCpy $Build ${SecA}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/BUILD=" $R1
  ${IfNot} ${Errors}
    ${If} $R1 == "A"
      StrCpy $R2 ${SecA}
    ${ElseIf} $R1 == "B"
      StrCpy $R2 ${SecB}
    ${ElseIf} $R1 == "C"
      StrCpy $R2 ${SecC}
    ${Else}
      MessageBox MB_ICONSTOP "Unknown build $\"$R1$\": use /BUILD=A, /BUILD=B or /BUILD=C." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    !insertmacro UnselectSection ${SecA}
    !insertmacro SelectSection $R2
    StrCpy $Build $R2
  ${EndIf}
  ; /D= has already set the folder; otherwise look for the player.
  ${If} $INSTDIR == ""
    Call FindPlayerFolder
  ${EndIf}
FunctionEnd

; The three builds are one choice: selecting one clears the others, and the
; chosen one cannot be cleared.
Function .onSelChange
  !insertmacro StartRadioButtons $Build
    !insertmacro RadioButton ${SecA}
    !insertmacro RadioButton ${SecB}
    !insertmacro RadioButton ${SecC}
  !insertmacro EndRadioButtons
FunctionEnd

; The player's folder, in the order of how closely a record describes the
; copy this user runs: the player writes its folder as the default value of
; HKCU\Software\Winamp, for the current user, whenever it runs. Its own
; installer leaves a machine-wide uninstall entry whose UninstallString is
; the path of the uninstaller in the player's folder, quoted or not, perhaps
; followed by arguments. A recorded folder that no longer exists is passed
; over, since the player was removed or moved. Otherwise the player's usual
; place.
Function FindPlayerFolder
  ReadRegStr $R0 HKCU "Software\Winamp" ""
  Push $R0
  Call PathOfCommand
  Pop $R0
  ${If} $R0 != ""
  ${AndIf} ${FileExists} "$R0\*.*"
    StrCpy $INSTDIR $R0
    Return
  ${EndIf}
  ReadRegStr $R0 HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Winamp" "UninstallString"
  Push $R0
  Call PathOfCommand
  Pop $R0
  ${GetParent} $R0 $R0
  ${If} $R0 != ""
  ${AndIf} ${FileExists} "$R0\*.*"
    StrCpy $INSTDIR $R0
    Return
  ${EndIf}
  StrCpy $INSTDIR "$PROGRAMFILES\Winamp"
FunctionEnd

; The path at the start of a command line or registry value: the quoted
; text when it starts with a quote, else everything up to and including the
; first ".exe" (unquoted paths may hold blanks), else the whole text; a
; trailing backslash is dropped.
Function PathOfCommand
  Exch $0
  Push $1
  Push $2
  StrCpy $1 $0 1
  ${If} $1 == '"'
    StrCpy $0 $0 "" 1
    StrCpy $2 0
    ${Do}
      StrCpy $1 $0 1 $2
      ${IfThen} $1 == '"' ${|} ${ExitDo} ${|}
      ${IfThen} $1 == "" ${|} ${ExitDo} ${|}
      IntOp $2 $2 + 1
    ${Loop}
    StrCpy $0 $0 $2
  ${Else}
    StrCpy $2 0
    ${Do}
      StrCpy $1 $0 4 $2
      ${If} $1 == ".exe"
        IntOp $2 $2 + 4
        StrCpy $0 $0 $2
        ${ExitDo}
      ${EndIf}
      ${IfThen} $1 == "" ${|} ${ExitDo} ${|}
      IntOp $2 $2 + 1
    ${Loop}
  ${EndIf}
  StrCpy $1 $0 1 -1
  ${IfThen} $1 == "\" ${|} StrCpy $0 $0 -1 ${|}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Section "Uninstall"
  ; A DLL that the running player holds cannot be deleted: stop before
  ; anything changed, so that running the uninstaller again finishes it.
  Delete "$INSTDIR\vis_qz.dll"
  ${If} ${FileExists} "$INSTDIR\vis_qz.dll"
    MessageBox MB_ICONSTOP "vis_qz.dll is in use. Close the player and run the uninstaller again." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  Call un.RemoveOwnSections
  ; The entry names the last install; after an install into another player's
  ; folder it belongs to that one.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${EndIf}
  Delete "$INSTDIR\${UNINSTALLER}"
SectionEnd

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
; header without "]" belongs to someone else.
Function un.RemoveOwnSections
  StrCpy $R9 "$INSTDIR\plugin.ini"
  IfFileExists $R9 0 done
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
      ${If} $4 == "QZVis 1.1 Analyzer"
      ${OrIf} $4 == "QZVis 1.1 VU-Meter"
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
  ${If} $6 = 1
    System::Call 'kernel32::MoveFileExW(w R8, w R9, i 1) i'
  ${EndIf}
  Delete $R8
  done:
FunctionEnd

; Installer of the vis_qz visualization plug-in: puts one of the skin builds
; of vis_qz.dll, its read-me, the licence and an uninstaller into the
; player's Plugins folder, and registers that folder's uninstall entry.
; Built by the "installer" target (installer/CMakeLists.txt), which defines:
;   VERSION       the release, "1.1f"      FILE_VERSION  numeric, "1.1.0.6"
;   DIST          folder holding <build>/vis_qz.dll for every build
;   TEXTS         folder holding <build>/vis_qz.txt, LICENSE.txt and the
;                 licence's paragraphs one a line, LICENSE-page.txt
;   SKINS         folder holding <build>/skin_analyzer.bmp
;   PICTURES      folder holding the finish page's picture at 96 and 144 DPI,
;                 wizard_96.bmp and wizard_144.bmp
;   UNINSTALL_EXE the built uninstaller
;   OUTFILE       the installer's path
;   BUILDS_NSH    the generated list of the builds (cmake/builds.cmake):
;                 FIRST_BUILD, BUILD_CHOICES, each build's SKIN_<X>, LOOK_<X>,
;                 DESCRIPTION_<X> and DESCRIPTION_TAIL_<X> (what follows the
;                 version), and
;                 ForEachBuild, which inserts a macro with each build's letter
;                 and its place in the list
;
; Command line (USAGE): /S installs silently; /BUILD=<letter> picks the build
; (otherwise the one installed in the folder, else the first); /D=<folder> sets the
; player's folder or its Plugins folder (last; quoted or not); /? shows the usage.
; Exit codes in common.nsh: 0 installed, 1 cancelled, 2 a bad command line
; (an unknown option or build, or an option after /D=), 3 the player runs, 4
; a program holds vis_qz.dll or a file beside it, 5 the folder cannot be
; written, 6 no player folder found for a silent install. Whenever the code
; is not 0, the earlier build, its files and its entry are unchanged.

!include settings.nsh
; A file that cannot be written fails the install; it is never skipped.
AllowSkipFiles off

!include MUI2.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinCore.nsh
!include common.nsh
!include "${BUILDS_NSH}"

!insertmacro ProgramSettings "setup"
OutFile "${OUTFILE}"

Var Build       ; the chosen build's letter
Var BuildGiven  ; 1 when /BUILD= named it
Var Plugins     ; the Plugins folder inside the player's folder $INSTDIR
Var Created     ; how many folders were created here, the Plugins folder and up
Var Listed      ; the chosen build's header text, for the finish page
Var Installed   ; the build found installed in $Plugins, or ""
Var Placed      ; how many of the files are in place
; The build page's radio buttons, Radio<letter>, and their pictures.
!macro DeclareRadio LETTER INDEX
  Var Radio${LETTER}
  Var Picture${LETTER}
!macroend
!insertmacro ForEachBuild DeclareRadio

!define MUI_ABORTWARNING
; The plug-in's own icon, made from the skins (tools/skingen.cpp), for the
; program, the header and the installed programs' entry.
!define MUI_ICON "${ICON}"
!insertmacro MUI_PAGE_LICENSE "${TEXTS}/LICENSE-page.txt"
!define MUI_PAGE_HEADER_TEXT "Choose the Player's Folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose the folder where the player lives."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup puts vis_qz.dll into the Plugins folder inside the player's folder. Below is the folder that the player recorded, or else its usual place; choose another one if the player lives elsewhere. You may also choose its Plugins folder."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Player folder"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
Page custom BuildPage BuildLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "QZ Analyzer is installed"
; One step a line, so that no line breaks inside a name.
!define MUI_FINISHPAGE_TEXT "To start it:$\r$\n$\r$\n1. Start the player and open its Preferences (Ctrl+P).$\r$\n2. Pick Visualization under Plug-ins.$\r$\n3. Select $\"$Listed$\".$\r$\n4. Start $\"Analyzer$\" or $\"VU-Meter$\"."
!define MUI_FINISHPAGE_SHOWREADME "$Plugins\${README_NAME}"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "&Show the read-me"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
; The text's box leaves room for the check box, and its usual height cuts the
; last sentence of the longer names.
!define MUI_FINISHPAGE_TEXT_LARGE
; The log of what was done stays until Next, for the user to read.
!define MUI_FINISHPAGE_NOAUTOCLOSE
; The plug-in's own picture (tools/skingen.cpp), shown as drawn for the
; screen's DPI: stretched to the picture area it would blur, and that area's
; height follows the dialog font.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURES}/wizard_96.bmp"
!define MUI_WELCOMEFINISHPAGE_BITMAP_STRETCH NoStretchNoCropNoAlign
!define MUI_PAGE_CUSTOMFUNCTION_PRE FinishPre
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

; The picture drawn at 1.5 times the size, from 144 DPI up, in place of the
; one that the page's set-up unpacked.
Function FinishPre
  Push $R0
  Push $R1
  System::Call 'user32::GetDC(p 0) p.R0'
  System::Call 'gdi32::GetDeviceCaps(p R0, i ${LOGPIXELSX}) i.R1'
  System::Call 'user32::ReleaseDC(p 0, p R0)'
  ${If} $R1 >= 144
    File "/oname=$PLUGINSDIR\modern-wizard.bmp" "${PICTURES}/wizard_144.bmp"
  ${EndIf}
  Pop $R1
  Pop $R0
FunctionEnd

; The build page's radio buttons take the builds' letters as their access
; keys, B among them: Back takes its k.
MiscButtonText "< Bac&k"
; The Browse dialog asks for the player's folder too.
LangString ^DirBrowseText ${LANG_ENGLISH} "Choose the player's folder, or its Plugins folder:"

!define USAGE "Usage: $EXEFILE followed by any of these options:$\r$\n/S: install without questions.$\r$\n${BUILD_CHOICES}: the build to install.$\r$\n/D=<folder>: the player's folder or its Plugins folder, quoted or not, last.$\r$\n/?: show this text."

; $R6 := LETTER when $R1 names that build, in either case.
!macro MatchLetter LETTER INDEX
  ${IfThen} $R1 == "${LETTER}" ${|} StrCpy $R6 ${LETTER} ${|}
!macroend

; $R5 := the skin's name and $Listed := the header text when $Build is LETTER.
!macro SkinOfBuild LETTER INDEX
  ${If} $Build == "${LETTER}"
    StrCpy $R5 "${SKIN_${LETTER}}"
    StrCpy $Listed "${DESCRIPTION_${LETTER}}"
  ${EndIf}
!macroend

Function .onInit
  InitPluginsDir
  StrCpy $Build ${FIRST_BUILD}
  StrCpy $BuildGiven 0
  Push "${USAGE}"
  Push 1
  Call CheckOptions
  ; NSIS reads /D= only unquoted: the folder as the command line gives it.
  ${IfThen} $R5 != "" ${|} StrCpy $INSTDIR $R5 ${|}
  ${If} $R6 != ""
    StrCpy $R1 $R6 "" 7
    ; The letter as the uninstall entry and the messages show it.
    StrCpy $R6 ""
    !insertmacro ForEachBuild MatchLetter
    ${If} $R6 != ""
      StrCpy $Build $R6
      StrCpy $BuildGiven 1
    ${Else}
      MessageBox MB_ICONSTOP "Unknown build $\"$R1$\".$\r$\nUse ${BUILD_CHOICES}." /SD IDOK
      SetErrorLevel ${EXIT_BAD_COMMAND_LINE}
      Quit
    ${EndIf}
  ${EndIf}
  ; /D= has already set the folder; otherwise look for the player. Without a
  ; player there is no folder to put the plug-in in: a silent install stops,
  ; the user is offered the usual place to correct.
  ${If} $INSTDIR == ""
    Call FindPlayerFolder
    ${If} $INSTDIR == ""
      IfSilent 0 +3
      SetErrorLevel ${EXIT_NO_PLAYER}
      Quit
      StrCpy $INSTDIR "$PROGRAMFILES\Winamp"
    ${EndIf}
  ${EndIf}
  Call UnderstandFolder
  Call PreselectInstalled
  Call SelectBuild
FunctionEnd

; $INSTDIR is the player's folder or its Plugins folder: the player's folder
; goes to $INSTDIR and its Plugins folder to $Plugins. A folder named
; Plugins is taken for the Plugins folder, so that picking it never leads to
; Plugins\Plugins.
Function UnderstandFolder
  ${GetFileName} $INSTDIR $R0
  ${If} $R0 == "Plugins"
    ${GetParent} $INSTDIR $INSTDIR
  ${EndIf}
  StrCpy $Plugins "$INSTDIR\Plugins"
FunctionEnd

; Sets $R6 to LETTER when the description $R4 ends as that build's header
; text does after the version, whatever the version before it.
!macro MatchDescription LETTER INDEX
  StrLen $R3 "${DESCRIPTION_TAIL_${LETTER}}"
  IntOp $R3 0 - $R3
  StrCpy $R3 $R4 "" $R3
  ${IfThen} $R3 == "${DESCRIPTION_TAIL_${LETTER}}" ${|} StrCpy $R6 ${LETTER} ${|}
!macroend

; $Installed := the build installed in $Plugins: the one that the DLL's
; version resource names (its text is the header text that the player lists),
; else the one that the folder's uninstall entry recorded, else "". Unless
; /BUILD= named one, that build stays.
Function PreselectInstalled
  StrCpy $R6 ""
  StrCpy $R0 "$Plugins\vis_qz.dll"
  System::Call 'version::GetFileVersionInfoSizeW(w R0, p 0) i.R1'
  ${If} $R1 > 0
    System::Alloc $R1
    Pop $R2
    System::Call 'version::GetFileVersionInfoW(w R0, i 0, i R1, p R2) i.R3'
    ${If} $R3 <> 0
      System::Call 'version::VerQueryValueW(p R2, w "\StringFileInfo\040904E4\FileDescription", *p .R3, *i .R4) i.R1'
      ${If} $R1 <> 0
        System::Call '*$R3(&w256 .R4)'
        !insertmacro ForEachBuild MatchDescription
      ${EndIf}
    ${EndIf}
    System::Free $R2
  ${EndIf}
  ${If} $R6 == ""
    !insertmacro EntryOf $Plugins
    ${If} $R0 != ""
      ReadRegStr $R6 HKLM "${UNINSTALL_ROOT}\$R0" "Build"
    ${EndIf}
  ${EndIf}
  ; Only a build of this installer: the entry's record may be of another release.
  StrCpy $R1 $R6
  StrCpy $R6 ""
  !insertmacro ForEachBuild MatchLetter
  StrCpy $Installed $R6
  ${If} $R6 != ""
  ${AndIf} $BuildGiven = 0
    StrCpy $Build $R6
  ${EndIf}
FunctionEnd

Function DirectoryLeave
  Call UnderstandFolder
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "This folder does not exist, so the player does not live there:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nCreate it and its Plugins folder, and install there anyway?" IDYES +2
    Abort
  ${ElseIfNot} ${FileExists} "$INSTDIR\winamp.exe"
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "This folder holds no winamp.exe, so the player may not live there:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nInstall into its Plugins folder anyway?" IDYES +2
    Abort
  ${EndIf}
  Call PreselectInstalled
  Call SelectBuild
FunctionEnd

; A build's radio button, beside it its Analyzer's skin at its own size, and
; below them its look on one line of the page's width, which never breaks
; inside its hyphenated words, clear of the picture at every DPI: 41 dialog
; units a build.
!macro BuildRadio LETTER INDEX
  !define /redef /math RADIO_TOP ${INDEX} * 41
  !define /redef /math RADIO_TOP ${RADIO_TOP} + 18
  !define /redef /math LOOK_TOP ${RADIO_TOP} + 31
  ${NSD_CreateRadioButton} 0 ${RADIO_TOP}u 108u 12u "&${LETTER}: ${SKIN_${LETTER}}"
  Pop $Radio${LETTER}
  ${IfThen} $Build == ${LETTER} ${|} ${NSD_Check} $Radio${LETTER} ${|}
  ${NSD_CreateLabel} 12u ${LOOK_TOP}u 288u 9u "${LOOK_${LETTER}}."
  Pop $R1
  File "/oname=$PLUGINSDIR\build_${LETTER}.bmp" "${SKINS}/${LETTER}/skin_analyzer.bmp"
  ${NSD_CreateBitmap} 112u ${RADIO_TOP}u 183u 30u ""
  Pop $R1
  ${NSD_SetImage} $R1 "$PLUGINSDIR\build_${LETTER}.bmp" $Picture${LETTER}
!macroend

!macro FreePicture LETTER INDEX
  ${NSD_FreeImage} $Picture${LETTER}
!macroend

!macro ReadRadio LETTER INDEX
  ${NSD_GetState} $Radio${LETTER} $R1
  ${IfThen} $R1 = ${BST_CHECKED} ${|} StrCpy $Build ${LETTER} ${|}
!macroend

; The choice of one build, as radio buttons.
Function BuildPage
  !insertmacro MUI_HEADER_TEXT "Skin build" "Pick the build that matches the skin you use in the player."
  nsDialogs::Create 1018
  Pop $R0
  StrCpy $R1 "All builds behave the same; only the pictures and colours differ."
  ${If} $Installed != ""
  ${AndIf} $BuildGiven = 0
    StrCpy $R1 "$R1 Build $Installed, installed in this folder, is preselected."
  ${ElseIf} $Installed != ""
    StrCpy $R1 "$R1 Build $Installed is installed in this folder."
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 18u $R1
  Pop $R0
  !insertmacro ForEachBuild BuildRadio
  nsDialogs::Show
  !insertmacro ForEachBuild FreePicture
FunctionEnd

Function BuildLeave
  !insertmacro ForEachBuild ReadRadio
  Call SelectBuild
  Call CheckTarget
  ${If} $R0 = ${EXIT_NOT_WRITABLE}
    MessageBox MB_ICONSTOP "This folder cannot be written:$\r$\n$\r$\n$Plugins$\r$\n$\r$\nGo back and choose another folder, or run Setup with the rights to write there."
    Abort
  ${ElseIf} $R0 <> 0
    Call AskToFreeTheFiles
  ${EndIf}
FunctionEnd

; $Created := how many folders, from $Plugins up, do not exist yet, and $R9
; := the nearest one that does.
Function MissingFolders
  StrCpy $Created 0
  StrCpy $R9 $Plugins
  ${DoUntil} ${FileExists} "$R9\*.*"
    IntOp $Created $Created + 1
    ${GetParent} $R9 $R9
    ${IfThen} $R9 == "" ${|} ${ExitDo} ${|}
  ${Loop}
FunctionEnd

; Whether the plug-in can be put into $Plugins now, in $R0: 0, or the exit
; code that says why not. A running player would also list the old build
; until restarted.
Function CheckTarget
  Call MissingFolders
  !insertmacro CheckTarget $Plugins ${UNINSTALLER} "" $R9
FunctionEnd

; Asks until the player is closed and the files are free, or the user
; cancels (exit code 1).
Function AskToFreeTheFiles
  ${Do}
    ${If} $R0 = ${EXIT_PLAYER_RUNNING}
      StrCpy $R1 "The player is running, so Setup cannot replace vis_qz.dll in:$\r$\n$\r$\n$Plugins$\r$\n$\r$\nClose the player, then pick Retry."
    ${Else}
      StrCpy $R1 "Another program holds $Held, so Setup cannot replace it in:$\r$\n$\r$\n$Plugins$\r$\n$\r$\nClose that program, then pick Retry."
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION $R1 IDRETRY +3
    SetErrorLevel ${EXIT_CANCELLED}
    Quit
    Call CheckTarget
    ${If} $R0 = ${EXIT_NOT_WRITABLE}
      MessageBox MB_ICONSTOP "This folder cannot be written:$\r$\n$\r$\n$Plugins"
      Abort
    ${EndIf}
  ${LoopUntil} $R0 = 0
FunctionEnd

; Each new file first lies beside its place under a name of its own, and
; then replaces the old one in one step (MOVEFILE_REPLACE_EXISTING: 1), so a
; file that cannot be replaced stays whole. Its copy, made first (over one
; that a try before a Retry left), puts it back when a later file cannot be
; replaced. $Placed counts the files in
; place; the first that fails is $Held. The log names the files as they end
; up.
!macro PlaceFile INDEX NAME
  ${If} $Placed = ${INDEX}
    StrCpy $R0 1
    ${If} ${FileExists} "$Plugins\${NAME}"
      System::Call 'kernel32::CopyFileW(w "$Plugins\${NAME}", w "$PLUGINSDIR\${NAME}.old", i 0) i.R0'
    ${EndIf}
    ${If} $R0 <> 0
      System::Call 'kernel32::MoveFileExW(w "$Plugins\${NAME}.new", w "$Plugins\${NAME}", i 1) i.R0'
    ${EndIf}
    ${If} $R0 <> 0
      IntOp $Placed $Placed + 1
      !insertmacro Log "Installed ${NAME}"
    ${Else}
      StrCpy $Held "${NAME}"
    ${EndIf}
  ${EndIf}
!macroend

; Puts back the file that was there before, or removes the new one
; (MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED: 3).
!macro PutBack INDEX NAME
  ${If} $Placed > ${INDEX}
    ${If} ${FileExists} "$PLUGINSDIR\${NAME}.old"
      System::Call 'kernel32::MoveFileExW(w "$PLUGINSDIR\${NAME}.old", w "$Plugins\${NAME}", i 3) i'
      !insertmacro Log "Put back the earlier ${NAME}"
    ${Else}
      Delete "$Plugins\${NAME}"
      !insertmacro Log "Removed ${NAME} again"
    ${EndIf}
  ${EndIf}
!macroend

Function RemoveStaged
  Delete "$Plugins\vis_qz.dll.new"
  Delete "$Plugins\${README_NAME}.new"
  Delete "$Plugins\${LICENSE_NAME}.new"
  Delete "$Plugins\${UNINSTALLER}.new"
  !insertmacro RemoveCreatedFolders $Plugins $Created
FunctionEnd

; The log shows what the install did, in the user's words: no file names of
; its own work.
Section "-Check"
  SetDetailsPrint none
  !insertmacro Log "Plugins folder: $Plugins"
  Call CheckTarget
  ${If} $R0 = ${EXIT_PLAYER_RUNNING}
    !insertmacro Fail ${EXIT_PLAYER_RUNNING} "The player is running; nothing was installed into:" $Plugins "Close the player and run Setup again."
  ${ElseIf} $R0 = ${EXIT_IN_USE}
    !insertmacro Fail ${EXIT_IN_USE} "Another program holds $Held; nothing was installed into:" $Plugins "Close that program and run Setup again."
  ${ElseIf} $R0 = ${EXIT_NOT_WRITABLE}
    !insertmacro Fail ${EXIT_NOT_WRITABLE} "This folder cannot be written:" $Plugins "Run Setup with the rights to write there."
  ${EndIf}
  ClearErrors
  CreateDirectory $Plugins
  ${If} ${Errors}
    Call RemoveStaged
    !insertmacro Fail ${EXIT_NOT_WRITABLE} "This folder cannot be created:" $Plugins "Run Setup with the rights to write there."
  ${EndIf}
  SetOutPath $Plugins
  ClearErrors
  File "/oname=$Plugins\${LICENSE_NAME}.new" "${TEXTS}/LICENSE.txt"
  File "/oname=$Plugins\${UNINSTALLER}.new" "${UNINSTALL_EXE}"
SectionEnd

; One section a build, and only the chosen one selected, so that the space
; required is that of one build.
!macro BuildSection LETTER INDEX
  Section "-Build ${LETTER}" SectionOf${LETTER}
    SetDetailsPrint none
    File "/oname=$Plugins\vis_qz.dll.new" "${DIST}/${LETTER}/vis_qz.dll"
    File "/oname=$Plugins\${README_NAME}.new" "${TEXTS}/${LETTER}/vis_qz.txt"
  SectionEnd
!macroend
!insertmacro ForEachBuild BuildSection

!macro SelectBuildSection LETTER INDEX
  ${If} $Build == ${LETTER}
    SectionSetFlags ${SectionOf${LETTER}} ${SF_SELECTED}
  ${Else}
    SectionSetFlags ${SectionOf${LETTER}} 0
  ${EndIf}
!macroend

Function SelectBuild
  !insertmacro ForEachBuild SelectBuildSection
FunctionEnd

; The size of a file in $Plugins, in bytes, added to $R8.
!macro AddSize NAME
  ${GetSize} $Plugins "/M=${NAME} /S=0B /G=0" $R1 $R2 $R3
  IntOp $R8 $R8 + $R1
!macroend

Section "-Install"
  SetDetailsPrint none
  ${If} ${Errors}
    Call RemoveStaged
    !insertmacro Fail ${EXIT_NOT_WRITABLE} "This folder cannot be written:" $Plugins "Run Setup with the rights to write there."
  ${EndIf}
  ; What the check could not see, such as a program that shares a file for
  ; deleting but not for replacing, stops the install here.
  StrCpy $Placed 0
  !insertmacro PlaceFile 0 vis_qz.dll
  !insertmacro PlaceFile 1 ${README_NAME}
  !insertmacro PlaceFile 2 ${LICENSE_NAME}
  !insertmacro PlaceFile 3 ${UNINSTALLER}
  ${If} $Placed < 4
    !insertmacro PutBack 2 ${LICENSE_NAME}
    !insertmacro PutBack 1 ${README_NAME}
    !insertmacro PutBack 0 vis_qz.dll
    Call RemoveStaged
    !insertmacro Fail ${EXIT_IN_USE} "Another program holds $Held, so it cannot be replaced; nothing was changed in:" $Plugins "Close that program and run Setup again."
  ${EndIf}
  Call RemoveStaged

  ; The folder's own entry; the folders created by an earlier install stay
  ; recorded, for the uninstaller to remove.
  !insertmacro EntryOf $Plugins
  ${If} $R0 == ""
    StrCpy $R0 $R1
  ${Else}
    ReadRegDWORD $R1 HKLM "${UNINSTALL_ROOT}\$R0" "CreatedFolders"
    ${IfThen} $R1 > $Created ${|} StrCpy $Created $R1 ${|}
  ${EndIf}
  StrCpy $R9 "${UNINSTALL_ROOT}\$R0"
  !insertmacro ForEachBuild SkinOfBuild
  ; The player's folder tells two entries apart in the installed programs.
  WriteRegStr HKLM $R9 "DisplayName" "QZ Analyzer visualization plug-in (vis_qz) in $INSTDIR"
  WriteRegStr HKLM $R9 "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM $R9 "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM $R9 "Comments" "Skin build $Build ($R5) in $Plugins"
  WriteRegStr HKLM $R9 "Build" $Build
  WriteRegStr HKLM $R9 "InstallLocation" $Plugins
  WriteRegStr HKLM $R9 "DisplayIcon" "$Plugins\${UNINSTALLER}"
  WriteRegStr HKLM $R9 "UninstallString" '"$Plugins\${UNINSTALLER}"'
  WriteRegStr HKLM $R9 "QuietUninstallString" '"$Plugins\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM $R9 "NoModify" 1
  WriteRegDWORD HKLM $R9 "NoRepair" 1
  WriteRegDWORD HKLM $R9 "CreatedFolders" $Created
  ; In KB, rounded up: the four files that the uninstaller removes.
  StrCpy $R8 1023
  !insertmacro AddSize vis_qz.dll
  !insertmacro AddSize ${README_NAME}
  !insertmacro AddSize ${LICENSE_NAME}
  !insertmacro AddSize ${UNINSTALLER}
  IntOp $R8 $R8 / 1024
  WriteRegDWORD HKLM $R9 "EstimatedSize" $R8
  !insertmacro Log "Installed build $Build ($R5)"
SectionEnd

; The player's folder, in the order of how closely a record describes the
; copy this user runs: the player writes its folder as the default value of
; HKCU\Software\Winamp, for the current user, whenever it runs. Its own
; installer leaves a machine-wide uninstall entry whose UninstallString is
; the path of the uninstaller in the player's folder, quoted or not, perhaps
; followed by arguments. A recorded folder that no longer exists is passed
; over, since the player was removed or moved. Empty when nothing is found.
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
  ReadRegStr $R0 HKLM "${UNINSTALL_ROOT}\Winamp" "UninstallString"
  Push $R0
  Call PathOfCommand
  Pop $R0
  ${GetParent} $R0 $R0
  ${If} $R0 != ""
  ${AndIf} ${FileExists} "$R0\*.*"
    StrCpy $INSTDIR $R0
  ${EndIf}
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

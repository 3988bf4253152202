; The Windows installer of Lumak3, for NSIS 3 (64-bit stubs): Lumak3.exe and
; the licence into Program Files\Lumak3, a Start-menu shortcut "Lumak3"
; that starts the program in the user's Documents folder (the table goes to
; the working directory, and Program Files is not writable), and an
; uninstaller registered with Windows.  /S installs and uninstalls silently.
; Given on the command line: VERSION, EXE, LICENSE, OUTFILE.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumak3"

Name "Lumak3"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Lumak3"
RequestExecutionLevel admin
BrandingText "Lumak3 ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Lumak3"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Lumak3 ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "Lumak3 developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "MIT licence"

!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Lumak3"
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "/oname=Lumak3.exe" "${EXE}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; For every user, starting in that user's own Documents folder: the shell
  ; expands the variable when the shortcut starts the program.
  StrCpy $OUTDIR "%USERPROFILE%\Documents"
  CreateShortcut "$SMPROGRAMS\Lumak3.lnk" "$INSTDIR\Lumak3.exe" "" "$INSTDIR\Lumak3.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Lumak3"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Lumak3 developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Lumak3.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Delete "$SMPROGRAMS\Lumak3.lnk"
  Delete "$INSTDIR\Lumak3.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

; The Windows installer of Lumak3, for NSIS 3, one per architecture: the
; window program Lumak3.exe, the console program lumak3.com and the licence,
; a Start-menu shortcut "Lumak3" that starts the window in the user's
; Documents folder (the table goes to the working directory), optionally the
; install folder on the PATH, and an uninstaller registered with Windows,
; which removes the install it belongs to (its mode in Uninstall.ini).
; Installs for the current user by default, without administrator rights,
; into %LOCALAPPDATA%\Programs\Lumak3 and under HKCU; for all users (Program
; Files, HKLM) when started as administrator.  Command line: /S silent,
; /CurrentUser or /AllUsers, /PATH, /D=folder.
; Given on the command line: VERSION, WINDOW_EXE, CONSOLE_EXE, LICENSE,
; ICON, ARCH (x64 or x86), OUTFILE.
Unicode true
!if ${ARCH} == x64
  Target amd64-unicode
  !define MULTIUSER_USE_PROGRAMFILES64
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumak3"
; No elevation is asked: an administrator who starts it elevated may choose
; all users.
!define MULTIUSER_EXECUTIONLEVEL Standard
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_INSTDIR "Lumak3"
; A reinstall or an upgrade goes where the earlier install went.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include WinMessages.nsh
!include WordFunc.nsh

Name "Lumak3"
OutFile "${OUTFILE}"
BrandingText "Lumak3 ${VERSION}"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Lumak3"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Lumak3 ${VERSION} setup (${ARCH})"
VIAddVersionKey /LANG=1033 "CompanyName" "Lumak3 developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 Lumak3 developers. MIT licence"
VIAddVersionKey /LANG=1033 "InternalName" "Lumak3 setup"
VIAddVersionKey /LANG=1033 "OriginalFilename" "Lumak3-${VERSION}-${ARCH}-setup.exe"

!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The PATH of the install's users, under SHCTX: the user's own, or the
; machine's.
!define USER_ENVIRONMENT "Environment"
!define MACHINE_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
Var Environment
!macro EnvironmentKey
  ${If} $MultiUser.InstallMode == "AllUsers"
    StrCpy $Environment "${MACHINE_ENVIRONMENT}"
  ${Else}
    StrCpy $Environment "${USER_ENVIRONMENT}"
  ${EndIf}
!macroend
!macro ChangedEnvironment
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
!macroend
; $R4: 1 where the environment key has a Path value, readable or not:
; ReadRegStr fails alike for none and for one longer than NSIS's strings
; (1023 characters), which must not be taken for none.
!macro PathExists UN
  Function ${UN}PathExists
    StrCpy $R4 0
    StrCpy $R5 0
    ${Do}
      EnumRegValue $R6 SHCTX $Environment $R5
      ${IfThen} $R6 == "" ${|} ${Break} ${|}
      ${If} $R6 == "Path"
        StrCpy $R4 1
        ${Break}
      ${EndIf}
      IntOp $R5 $R5 + 1
    ${Loop}
  FunctionEnd
!macroend
!insertmacro PathExists ""
!insertmacro PathExists "un."

; The install mode, written beside the uninstaller, so that it removes the
; install it belongs to however it is started: from Settings, with or without
; /AllUsers, or from its folder.
!define INSTALL_MODE_FILE "Uninstall.ini"

Function un.onInit
  ; (The uninstaller's own folder; the modes below put the folder of their
  ; registry entry in its place.)
  StrCpy $R9 $INSTDIR
  ReadINIStr $R0 "$INSTDIR\${INSTALL_MODE_FILE}" "Lumak3" "InstallMode"
  ${If} $R0 == "AllUsers"
    UserInfo::GetAccountType
    Pop $MultiUser.Privileges
    ; (Not tried under Wine, which gives every process an administrator's
    ; rights.)
    ${If} $MultiUser.Privileges != "Admin"
    ${AndIf} $MultiUser.Privileges != "Power"
      MessageBox MB_OK|MB_ICONSTOP "Lumak3 is installed for all users of this computer: start its uninstaller as administrator to remove it." /SD IDOK
      SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
      Quit
    ${EndIf}
    Call un.MultiUser.InstallMode.AllUsers
  ${ElseIf} $R0 == "CurrentUser"
    Call un.MultiUser.InstallMode.CurrentUser
  ${Else}
    ; Without the file: as the command line says, else the current user's.
    !insertmacro MULTIUSER_UNINIT
  ${EndIf}
  StrCpy $INSTDIR $R9
FunctionEnd

Section "Lumak3" SecProgram
  SectionIn RO
  !if ${ARCH} == x64
    SetRegView 64
  !endif
  SetOutPath "$INSTDIR"
  File "/oname=Lumak3.exe" "${WINDOW_EXE}"
  File "/oname=lumak3.com" "${CONSOLE_EXE}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteINIStr "$INSTDIR\${INSTALL_MODE_FILE}" "Lumak3" "InstallMode" $MultiUser.InstallMode

  ; The shortcut starts in the installing user's Documents folder, the
  ; known folder wherever it has been moved; and with /StartInDocuments the
  ; program finds that folder itself when it starts, for whichever user
  ; starts it, wherever the folder is by then.
  StrCpy $OUTDIR "$DOCUMENTS"
  CreateShortcut "$SMPROGRAMS\Lumak3.lnk" "$INSTDIR\Lumak3.exe" "/StartInDocuments" \
    "$INSTDIR\Lumak3.exe" 0

  ${If} $MultiUser.InstallMode == "AllUsers"
    StrCpy $R0 "/AllUsers"
  ${Else}
    StrCpy $R0 "/CurrentUser"
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Lumak3"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Lumak3 developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Lumak3.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" $R0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" $R0 /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "lumak3 on the PATH (for scripts)" SecPath
  !insertmacro EnvironmentKey
  ClearErrors
  ReadRegStr $R0 SHCTX $Environment "Path"
  StrCpy $R4 0
  StrCpy $R7 0
  ${If} ${Errors}
    Call PathExists
    IntOp $R7 1 - $R4 ; (none: the value is made here)
  ${EndIf}
  ; NSIS strings hold 1023 characters: a PATH that is longer, or would be
  ; with the folder, is left alone rather than cut or replaced.
  StrLen $R1 $R0
  StrLen $R2 $INSTDIR
  IntOp $R1 $R1 + $R2
  IntOp $R1 $R1 + 1 ; (the ";" between)
  ${If} $R4 == 1
  ${OrIf} $R1 >= ${NSIS_MAX_STRLEN}
    DetailPrint "The PATH is too long to be changed here: add $INSTDIR to it yourself."
    Return
  ${EndIf}
  ${WordFind} ";$R0;" ";$INSTDIR;" "E+1{" $R3
  ${If} ${Errors}
    ${If} $R0 == ""
      StrCpy $R0 "$INSTDIR"
    ${Else}
      StrCpy $R0 "$R0;$INSTDIR"
    ${EndIf}
    WriteRegExpandStr SHCTX $Environment "Path" $R0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "OnPath" 1
    ; The uninstall removes a value made here, rather than leave it empty.
    ${If} $R7 == 1
      WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "PathMade" 1
    ${EndIf}
    !insertmacro ChangedEnvironment
  ${EndIf}
SectionEnd

Function .onInit
  ; /D= names the folder itself, before the install mode's default.
  StrCpy $R9 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${GetParameters} $R0
  ; An administrator's elevated installer asks, unless told.
  ${If} $MultiUser.Privileges == "Admin"
  ${AndIfNot} ${Silent}
    ${GetOptions} $R0 "/CurrentUser" $R1
    ${If} ${Errors}
      ${GetOptions} $R0 "/AllUsers" $R1
      ${If} ${Errors}
        MessageBox MB_YESNO|MB_ICONQUESTION "Install Lumak3 for all users of this computer?$\n$\nNo installs it for you alone." IDNO +2
        Call MultiUser.InstallMode.AllUsers
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $R9 != ""
    StrCpy $INSTDIR $R9
  ${EndIf}
  ${GetOptions} $R0 "/PATH" $R1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecPath} ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !if ${ARCH} == x64
    SetRegView 64
  !endif
  ReadRegDWORD $R3 SHCTX "${UNINSTALL_KEY}" "OnPath"
  ${If} $R3 == 1
    !insertmacro EnvironmentKey
    ClearErrors
    ReadRegStr $R0 SHCTX $Environment "Path"
    StrCpy $R4 0
    ${If} ${Errors}
      Call un.PathExists
    ${EndIf}
    StrLen $R1 $R0
    IntOp $R1 $R1 + 2 ; (with the two semicolons put around it below)
    ${If} $R4 == 1
    ${OrIf} $R1 >= ${NSIS_MAX_STRLEN}
      ; Grown past NSIS's strings since the install: not cut.
      DetailPrint "The PATH is too long to be changed here: take $INSTDIR off it yourself."
    ${ElseIf} $R0 != "" ; (else nothing to take off)
      ${un.WordReplace} ";$R0;" ";$INSTDIR;" ";" "+" $R0
      ; Without the two semicolons put around it.
      StrCpy $R0 $R0 "" 1
      StrCpy $R0 $R0 -1
      ReadRegDWORD $R3 SHCTX "${UNINSTALL_KEY}" "PathMade"
      ${If} $R0 == ""
      ${AndIf} $R3 == 1
        DeleteRegValue SHCTX $Environment "Path"
      ${Else}
        WriteRegExpandStr SHCTX $Environment "Path" $R0
      ${EndIf}
      !insertmacro ChangedEnvironment
    ${EndIf}
  ${EndIf}
  Delete "$SMPROGRAMS\Lumak3.lnk"
  Delete "$INSTDIR\Lumak3.exe"
  Delete "$INSTDIR\lumak3.com"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  Delete "$INSTDIR\${INSTALL_MODE_FILE}"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

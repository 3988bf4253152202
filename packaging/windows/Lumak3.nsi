; The Windows installer of Lumak3, for NSIS 3, one per architecture: the
; window program Lumak3.exe, the console program lumak3.com and the licence,
; a Start-menu shortcut "Lumak3" that starts the window in the user's
; Documents folder (the table goes to the working directory), optionally the
; install folder on the PATH (in the Path value's own type, which the
; uninstall gives back as it was), and an uninstaller registered with Windows,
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
; A reinstall or an upgrade goes where the earlier install went; one into
; another folder removes the earlier install of its scope first.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include WinCore.nsh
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
; $PathType: the type of the Path value under the environment key, REG_SZ
; (1), REG_EXPAND_SZ (2) or another, or "" where there is none. ReadRegStr
; reads both text types and says neither, and fails alike for none, for one
; of another type and for one longer than NSIS's strings (1023 characters).
; (Neither key is redirected for the x86 installer, so the default view.)
!define /ifndef KEY_QUERY_VALUE 0x0001
Var PathType
!macro PathType UN
  Function ${UN}PathType
    Push $0
    Push $1
    Push $2
    ${If} $MultiUser.InstallMode == "AllUsers"
      StrCpy $0 ${HKEY_LOCAL_MACHINE}
    ${Else}
      StrCpy $0 ${HKEY_CURRENT_USER}
    ${EndIf}
    StrCpy $PathType ""
    System::Call 'advapi32::RegOpenKeyExW(p r0, w "$Environment", i 0, i ${KEY_QUERY_VALUE}, *p .r1) i .r2'
    ${If} $2 == 0
      System::Call 'advapi32::RegQueryValueExW(p r1, w "Path", p 0, *i .r0, p 0, p 0) i .r2'
      ${IfThen} $2 == 0 ${|} StrCpy $PathType $0 ${|}
      System::Call 'advapi32::RegCloseKey(p r1)'
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro PathType ""
!insertmacro PathType "un."
; Writes $R0 as the Path value, in the type in $PathType (REG_SZ or
; REG_EXPAND_SZ): a value keeps its type, and so whether its entries are
; expanded.
!macro WritePath
  ${If} $PathType == ${REG_SZ}
    WriteRegStr SHCTX $Environment "Path" $R0
  ${Else}
    WriteRegExpandStr SHCTX $Environment "Path" $R0
  ${EndIf}
!macroend
; Where the Path value is left alone, the details say why.
!macro PathLeftAlone WHAT
  ${If} $PathType == ${REG_SZ}
  ${OrIf} $PathType == ${REG_EXPAND_SZ}
    DetailPrint "The PATH is too long to be changed here: ${WHAT} yourself."
  ${Else}
    DetailPrint "The PATH is not text (registry type $PathType) and is not changed here: ${WHAT} yourself."
  ${EndIf}
!macroend

; Takes the folder $Folder off the Path value that its install added it to
; (the install's entry says how), and gives the value back as it was: what
; the install added, where it is still at the end, else the folder's entry
; wherever it stands. The value keeps its type, and one the install made
; and left empty is removed.
Var Folder
!macro TakeOffPath UN
  Function ${UN}TakeOffPath
    !insertmacro EnvironmentKey
    Call ${UN}PathType
    ClearErrors
    ReadRegStr $R0 SHCTX $Environment "Path"
    ${If} ${Errors}
      ; (None is left alone too: nothing to take off.)
      ${If} $PathType != ""
        !insertmacro PathLeftAlone "take $Folder off it"
      ${EndIf}
      Return
    ${EndIf}
    StrLen $R1 $R0
    IntOp $R1 $R1 + 2 ; (with the two semicolons put around it below)
    ${If} $R1 >= ${NSIS_MAX_STRLEN}
      ; Grown past NSIS's strings since the install: not cut.
      !insertmacro PathLeftAlone "take $Folder off it"
      Return
    ${EndIf}
    StrCpy $R5 $R0
    ReadRegStr $R1 SHCTX "${UNINSTALL_KEY}" "PathAdded"
    StrLen $R2 $R1
    IntOp $R2 0 - $R2
    StrCpy $R3 $R0 "" $R2 ; (its end, as long as what was added)
    StrCpy $R4 $R0 $R2 ; (the rest)
    ; What was added is a whole entry still: after a ";" of its own or of
    ; the rest, or alone.
    StrCpy $R6 0
    ${If} $R1 != ""
    ${AndIf} $R3 == $R1
      StrCpy $R3 $R1 1
      StrCpy $R7 $R4 "" -1
      ${If} $R3 == ";"
      ${OrIf} $R7 == ";"
      ${OrIf} $R4 == ""
        StrCpy $R6 1
      ${EndIf}
    ${EndIf}
    ${If} $R6 == 1
      StrCpy $R0 $R4
    ${Else}
      ; (Also an install made before the entry said what it added.)
      ${WordReplace} ";$R0;" ";$Folder;" ";" "+" $R0
      ; Without the two semicolons put around it.
      StrCpy $R0 $R0 "" 1
      StrCpy $R0 $R0 -1
    ${EndIf}
    ${IfThen} $R0 S== $R5 ${|} Return ${|} ; (not on it)
    ReadRegDWORD $R3 SHCTX "${UNINSTALL_KEY}" "PathMade"
    ${If} $R0 == ""
    ${AndIf} $R3 == 1
      DeleteRegValue SHCTX $Environment "Path"
    ${Else}
      !insertmacro WritePath
    ${EndIf}
    !insertmacro ChangedEnvironment
  FunctionEnd
!macroend
!insertmacro TakeOffPath ""
!insertmacro TakeOffPath "un."

; The install mode, written beside the uninstaller, so that it removes the
; install it belongs to however it is started: from Settings, with or without
; /AllUsers, or from its folder.
!define INSTALL_MODE_FILE "Uninstall.ini"

; Removes the install in $Folder whose entry is under SHCTX: its PATH entry,
; its shortcut, the files it installed, its folder where nothing else is
; left in it, and its entry. The uninstall, and a reinstall into another
; folder (before it installs), so that one install of a scope is left.
!macro RemoveInstall UN
  Function ${UN}RemoveInstall
    ReadRegDWORD $R3 SHCTX "${UNINSTALL_KEY}" "OnPath"
    ${IfThen} $R3 == 1 ${|} Call ${UN}TakeOffPath ${|}
    Delete "$SMPROGRAMS\Lumak3.lnk"
    Delete "$Folder\Lumak3.exe"
    Delete "$Folder\lumak3.com"
    Delete "$Folder\LICENSE.txt"
    Delete "$Folder\Uninstall.exe"
    Delete "$Folder\${INSTALL_MODE_FILE}"
    RMDir "$Folder"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  FunctionEnd
!macroend
!insertmacro RemoveInstall ""
!insertmacro RemoveInstall "un."
; The folder without a backslash at its end, to compare two.
!macro WithoutEndingBackslash OUT IN
  StrCpy ${OUT} ${IN} "" -1
  ${If} ${OUT} == "\"
    StrCpy ${OUT} ${IN} -1
  ${Else}
    StrCpy ${OUT} ${IN}
  ${EndIf}
!macroend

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
  ; An earlier install of this scope in another folder is removed first:
  ; left, it would stay with its uninstaller but without its entry, which
  ; this install takes. (One in this folder is upgraded in place.)
  ReadRegStr $Folder SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  !insertmacro WithoutEndingBackslash $R0 $Folder
  !insertmacro WithoutEndingBackslash $R1 $INSTDIR
  ${If} $Folder != ""
  ${AndIf} $R0 != $R1
    DetailPrint "Removing the earlier install in $Folder"
    Call RemoveInstall
  ${EndIf}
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
  Call PathType
  StrCpy $R4 0 ; (1: left alone)
  StrCpy $R7 0 ; (1: the value is made here)
  ClearErrors
  ReadRegStr $R0 SHCTX $Environment "Path"
  ${If} ${Errors}
    ${If} $PathType == ""
      StrCpy $R7 1
      ; Windows' own type for a Path value.
      StrCpy $PathType ${REG_EXPAND_SZ}
    ${Else}
      StrCpy $R4 1
    ${EndIf}
  ${EndIf}
  ; NSIS strings hold 1023 characters: a PATH that is longer, or would be
  ; with the folder, is left alone rather than cut or replaced.
  StrLen $R1 $R0
  StrLen $R2 $INSTDIR
  IntOp $R1 $R1 + $R2
  IntOp $R1 $R1 + 1 ; (the ";" between)
  ${If} $R4 == 1
  ${OrIf} $R1 >= ${NSIS_MAX_STRLEN}
    !insertmacro PathLeftAlone "add $INSTDIR to it"
    Return
  ${EndIf}
  ${WordFind} ";$R0;" ";$INSTDIR;" "E+1{" $R3
  ${If} ${Errors}
    ; After the last entry, with a ";" between unless the value is empty or
    ; ends with one already: no empty entry.
    StrCpy $R1 $R0 "" -1
    ${If} $R0 == ""
    ${OrIf} $R1 == ";"
      StrCpy $R2 "$INSTDIR"
    ${Else}
      StrCpy $R2 ";$INSTDIR"
    ${EndIf}
    StrCpy $R0 "$R0$R2"
    !insertmacro WritePath
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "OnPath" 1
    ; What was added, which the uninstall takes off again as it was added,
    ; so that the value is what it was before.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "PathAdded" $R2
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
  ; An earlier install of this scope on the PATH: the PATH is chosen again,
  ; so that a reinstall into another folder keeps lumak3 on it, as one in
  ; place does.
  ReadRegDWORD $R1 SHCTX "${UNINSTALL_KEY}" "OnPath"
  ${IfThen} $R1 == 1 ${|} SectionSetFlags ${SecPath} ${SF_SELECTED} ${|}
FunctionEnd

Section "Uninstall"
  !if ${ARCH} == x64
    SetRegView 64
  !endif
  StrCpy $Folder $INSTDIR
  Call un.RemoveInstall
SectionEnd

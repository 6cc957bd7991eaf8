; The Ulmok OS installer for Windows: a per-user install into the local
; application-data programs folder, Start-menu and optional desktop shortcuts,
; an uninstaller registered under the user's Uninstall key, and the web-view
; runtime when the system has none.
;
; makensis -DPROGRAM=<stamped ulmok-os.exe> -DICON=<icon.ico> -DVERSION=0.1.0 -DOUTFILE=<setup.exe> installer.nsi

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

!define PRODUCT "Ulmok OS"
!define IDENTIFIER "com.quintarvelox.ulmok-os"
!define PUBLISHER "quintarvelox"
!define EXE "ulmok-os.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; The web-view runtime's client identifier with the system's update service,
; and the address of the vendor's small bootstrapper that installs it.
!define RUNTIME_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright 2026 ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Var RuntimeSetup

Function .onInit
  SetShellVarContext current
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs a 64-bit version of Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

; An older install: its own uninstaller removes it (keeping the user's data)
; before the new files go in, wherever it was installed.
Function RemovePreviousInstall
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
    Return
  ${EndIf}
  ${If} ${FileExists} "$0\${UNINSTALLER}"
    DetailPrint "Removing the installed version from $0"
    CopyFiles /SILENT "$0\${UNINSTALLER}" "$PLUGINSDIR\previous-${UNINSTALLER}"
    ExecWait '"$PLUGINSDIR\previous-${UNINSTALLER}" /S _?=$0' $1
    ${If} $1 != 0
      DetailPrint "The previous uninstaller ended with status $1; installing over it"
    ${EndIf}
  ${EndIf}
FunctionEnd

; The window needs the system's web-view runtime. When none is installed, the
; vendor's bootstrapper is fetched and run silently; if that fails the user
; hears so and chooses to go on without it or to stop.
Function EnsureRuntime
  Call RuntimeVersion
  Pop $0
  ${If} $0 != ""
    DetailPrint "Web-view runtime $0 is installed"
    Return
  ${EndIf}
  DetailPrint "No web-view runtime is installed: downloading its installer"
  StrCpy $RuntimeSetup "$PLUGINSDIR\webview-runtime-setup.exe"
  System::Call 'urlmon::URLDownloadToFileW(p 0, w "${RUNTIME_BOOTSTRAPPER_URL}", w "$RuntimeSetup", i 0, p 0) i .r1'
  ${If} $1 != 0
  ${OrIfNot} ${FileExists} "$RuntimeSetup"
    DetailPrint "The web-view runtime's installer could not be downloaded"
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "The web-view runtime that ${PRODUCT} needs is not installed, \
        and its installer could not be downloaded (is this computer offline?).$\r$\n$\r$\n\
        Choose OK to install ${PRODUCT} anyway; it will tell you at start that the runtime is missing. \
        Choose Cancel to stop the installation." /SD IDOK IDOK done
    Abort "Installation cancelled: no web-view runtime"
  ${EndIf}
  ; Downloaded code runs only with a valid signature of the runtime's vendor.
  nsExec::ExecToStack `powershell.exe -NoProfile -NonInteractive -Command "$$s = Get-AuthenticodeSignature -LiteralPath '$RuntimeSetup'; if ($$s.Status -eq 'Valid' -and $$s.SignerCertificate.Subject -match 'O=Microsoft Corporation') { exit 0 } else { exit 1 }"`
  Pop $1
  Pop $2
  ${If} $1 != 0
    Delete "$RuntimeSetup"
    DetailPrint "The web-view runtime's downloaded installer is not signed by its vendor: it was not run"
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "The web-view runtime that ${PRODUCT} needs is not installed, \
        and its downloaded installer does not carry its vendor's valid signature, so it was not run.$\r$\n$\r$\n\
        Choose OK to install ${PRODUCT} anyway; it will tell you at start that the runtime is missing. \
        Choose Cancel to stop the installation." /SD IDOK IDOK done
    Abort "Installation cancelled: no web-view runtime"
  ${EndIf}
  DetailPrint "Installing the web-view runtime"
  ExecWait '"$RuntimeSetup" /silent /install' $1
  Delete "$RuntimeSetup"
  Call RuntimeVersion
  Pop $0
  ${If} $0 == ""
    DetailPrint "The web-view runtime's installer ended with status $1 and no runtime is installed"
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "The web-view runtime that ${PRODUCT} needs could not be \
        installed (its installer ended with status $1).$\r$\n$\r$\n\
        Choose OK to install ${PRODUCT} anyway; it will tell you at start that the runtime is missing. \
        Choose Cancel to stop the installation." /SD IDOK IDOK done
    Abort "Installation cancelled: no web-view runtime"
  ${EndIf}
  DetailPrint "Web-view runtime $0 is installed"
  done:
FunctionEnd

; Pushes the installed runtime's version, or "" when there is none: the
; update service records it for the machine or for the user.
Function RuntimeVersion
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${RUNTIME_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\Microsoft\EdgeUpdate\Clients\${RUNTIME_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\Microsoft\EdgeUpdate\Clients\${RUNTIME_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
  Push $0
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  InitPluginsDir
  ; Cancelling for want of the runtime leaves any older install in place.
  Call EnsureRuntime
  Call RemovePreviousInstall

  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE}",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Desktop shortcut" SecDesktop
  CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The ${PRODUCT} program and its Start-menu shortcut."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "A shortcut to ${PRODUCT} on the desktop."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
  SetShellVarContext current
  SetRegView 64
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The user's data (the web view's profile: cookies, storage, cache) stays
  ; unless the user asks for it to go; a silent uninstall keeps it.
  ${If} ${FileExists} "$LOCALAPPDATA\${IDENTIFIER}\*.*"
  ${OrIf} ${FileExists} "$APPDATA\${IDENTIFIER}\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Also delete your ${PRODUCT} data (sign-ins, \
        settings and cache of the pages it shows)?" /SD IDNO IDNO keep
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
    RMDir /r "$APPDATA\${IDENTIFIER}"
    keep:
  ${EndIf}
SectionEnd

; The Windows installer of Vantrel, made by tools/windows-build with makensis:
;
;   makensis -DSETTINGS=<build>/windows/installer-settings.nsh
;            -DFILES=<files.nsh> -DOUTFILE=<setup.exe> dist/windows/vantrel.nsi
;
; SETTINGS is written by CMake (dist/windows/installer-settings.nsh.in): the
; version, the publisher, the icon and the settings file's name. FILES holds
; the macros VANTREL_INSTALL_FILES and VANTREL_REMOVE_FILES, one line a file
; of the package folder, so that the uninstaller removes exactly what was
; installed and nothing else that lies in the folder.
;
; It installs for the current user, without administrator rights, under
; %LOCALAPPDATA%\Programs\Vantrel: a Start-menu entry, the .qvp files opened
; with vantrel.exe, and an entry in Installed apps whose uninstaller takes all
; of that away again. A game folder is never a place to install into, and
; the settings file goes only when the player ticks it. /S runs either
; program without a window.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "${SETTINGS}"
!include "${FILES}"
!include "MUI2.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_NAME}"
!define CLASSES "Software\Classes"
!define PROGID "${APP_NAME}.PhysicsFile"
!define SHORTCUT "$SMPROGRAMS\${APP_NAME}.lnk"
!define UNINSTALLER "uninstall.exe"
!define SHCNE_ASSOCCHANGED 0x08000000

Name "${APP_NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP_NAME}"
; A second installation goes where the first one is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"

VIProductVersion "${VERSION_NUMBERS}"
VIAddVersionKey "ProductName" "${APP_NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APP_NAME} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup will install ${APP_NAME} into the folder below. Choose a folder of its own, not the Grand Prix 3 folder: the editor is told where the game is when it starts."
!define MUI_FINISHPAGE_TEXT "${APP_NAME} is installed. Start it from the Start menu, or open a physics file (.qvp). The first time it asks where Grand Prix 3 is and remembers the folder."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; A game folder holds gp3.exe, its help page and the safety copy: nothing of
; the installer's belongs there.
Function .onVerifyInstDir
    ${If} ${FileExists} "$INSTDIR\gp3.exe"
        Abort
    ${EndIf}
FunctionEnd

Function .onInit
    SetShellVarContext current
    ${If} ${Silent}
    ${AndIf} ${FileExists} "$INSTDIR\gp3.exe"
        SetErrorLevel 2
        Quit
    ${EndIf}
FunctionEnd

Section "${APP_NAME}"
    SetOutPath "$INSTDIR"
    !insertmacro VANTREL_INSTALL_FILES
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    SetOutPath "$INSTDIR"
    CreateShortCut "${SHORTCUT}" "$INSTDIR\vantrel.exe" "" "$INSTDIR\vantrel.exe" 0 \
        SW_SHOWNORMAL "" "${DESCRIPTION}"

    WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "${APP_NAME} physics file"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\vantrel.exe,0"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\vantrel.exe" "%1"'
    WriteRegStr HKCU "${CLASSES}\.qvp" "" "${PROGID}"
    WriteRegStr HKCU "${CLASSES}\.qvp\OpenWithProgids" "${PROGID}" ""
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantrel.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "un.${APP_NAME}"
    SectionIn RO
    ; A running editor keeps its program file: nothing is removed then.
    ClearErrors
    Delete "$INSTDIR\vantrel.exe"
    Delete "$INSTDIR\vantrel-cli.exe"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "${APP_NAME} is still running. Close it, then uninstall again." /SD IDOK
        Abort
    ${EndIf}
    !insertmacro VANTREL_REMOVE_FILES
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only when empty: a file the player put there stays, and so does the folder.
    RMDir "$INSTDIR"

    Delete "${SHORTCUT}"

    DeleteRegKey HKCU "${CLASSES}\${PROGID}"
    DeleteRegValue HKCU "${CLASSES}\.qvp\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty HKCU "${CLASSES}\.qvp\OpenWithProgids"
    ; .qvp may have been given to another program since.
    ReadRegStr $0 HKCU "${CLASSES}\.qvp" ""
    ${If} $0 == "${PROGID}"
        DeleteRegValue HKCU "${CLASSES}\.qvp" ""
    ${EndIf}
    DeleteRegKey /ifempty HKCU "${CLASSES}\.qvp"
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Unticked: the remembered game folder stays for a later installation or the
; zip, unless the player asks.
Section /o "un.Also remove the settings (the remembered game folder, $APPDATA\${SETTINGS_FILE})"
    Delete "$APPDATA\${SETTINGS_FILE}"
SectionEnd

; Kelbrin's per-user installer: no administrator rights, a Start-menu shortcut, an uninstaller
; registered under HKCU. The uninstaller removes what this installed; the user's settings value,
; journal and logs stay. makensis gets VERSION, STAGE (the unpacked zip) and OUTFILE.
; 64-bit, so that it runs where Wine has no 32-bit part.
Target amd64-unicode
Name "Kelbrin ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Kelbrin"
Icon "${STAGE}\bin\resources\icon.ico"
UninstallIcon "${STAGE}\bin\resources\icon.ico"
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelbrin"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
    SetShellVarContext current
    SetOutPath "$INSTDIR\bin"
    File /r "${STAGE}\bin\*"
    SetOutPath "$INSTDIR\lib"
    File /r "${STAGE}\lib\*"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\Kelbrin.lnk" "$INSTDIR\bin\kelbrin.exe" "" \
        "$INSTDIR\bin\resources\icon.ico"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kelbrin"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Ostvale"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\resources\icon.ico"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\Kelbrin.lnk"
    RMDir /r "$INSTDIR\bin"
    RMDir /r "$INSTDIR\lib"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

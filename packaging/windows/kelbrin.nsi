; Kelbrin's per-user installer: no administrator rights, a Start-menu shortcut, an uninstaller
; registered under HKCU, in Japanese or English after the user's language (/LANG=ja or /LANG=en
; chooses). The program gets a folder of its own: a chosen folder that holds anything else gets a
; "Kelbrin" folder inside it. Nothing is touched while Kelbrin or its reminder runs from the
; folder: the user is asked to close it (a silent run ends with exit code 2). The installer
; records every file it writes in FILE_LIST; an upgrade first removes the files the earlier
; version recorded, and the uninstaller removes exactly those recorded, folders only when empty:
; a user's own files in or beside the folder stay, and so do the settings value, journal and
; logs; a file it cannot remove stays listed, with the uninstaller and its entry, for a later run.
; Two options, both on unless cleared (/NOPATH and /NOREMINDER clear them in a silent install):
; kelbrin-tasks on the user's PATH, and a reminder at logon (a shortcut in the user's Startup
; folder running "kelbrin-tasks notify", and one beside it writing the calendar feed
; %LOCALAPPDATA%\Ostvale\Kelbrin\Kelbrin.ics); the uninstaller takes both back. makensis gets VERSION,
; STAGE (the unpacked zip), LIST (the stage's file list, as scripts/win/make_installer.sh writes
; it) and OUTFILE.
; 64-bit, so that it runs where Wine has no 32-bit part.
Target amd64-unicode
Name "Kelbrin ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Kelbrin"
InstallDirRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelbrin" \
    "InstallLocation"
Icon "${STAGE}\bin\resources\icon.ico"
UninstallIcon "${STAGE}\bin\resources\icon.ico"
SetCompressor /SOLID lzma

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"
!include "WordFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelbrin"
!define FILE_LIST "installed-files.txt"
!define ENVIRONMENT_KEY "Environment"
!define REMINDER_LINK "$SMSTARTUP\Kelbrin reminder.lnk"
; "Undo the last operation" in the Start menu, named in the installer's language: an upgrade and
; the uninstaller remove either name.
!define UNDO_LINK_EN "$SMPROGRAMS\Kelbrin - Undo the last operation.lnk"
!define UNDO_LINK_JA "$SMPROGRAMS\Kelbrin - 最後の操作を取り消す.lnk"
; Beside the reminder: the calendar feed written anew at logon, where mail clients subscribe.
!define CALENDAR_LINK "$SMSTARTUP\Kelbrin calendar.lnk"
!define CALENDAR_FOLDER "$LOCALAPPDATA\Ostvale\Kelbrin"

; English first: a user whose language is neither gets English.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Japanese.nlf"
LangString Description ${LANG_ENGLISH} \
    "Turn folders into a to-do list of files named by their due date"
LangString Description ${LANG_JAPANESE} \
    "名前が期日 (YYMMDD) で始まるファイルを、フォルダごとの ToDo リストにします"
; Short enough for the components page's list, which cuts a longer label.
LangString PathOption ${LANG_ENGLISH} "kelbrin-tasks on the PATH"
LangString PathOption ${LANG_JAPANESE} "kelbrin-tasks を PATH に追加"
LangString ReminderOption ${LANG_ENGLISH} "Reminder of due tasks at logon"
LangString ReminderOption ${LANG_JAPANESE} "ログオン時に期日のタスクを通知する"
LangString ReminderDescription ${LANG_ENGLISH} "Shows the tasks that are due"
LangString ReminderDescription ${LANG_JAPANESE} "期日のタスクを通知します"
LangString UndoDescription ${LANG_ENGLISH} "Takes back the latest operation of Kelbrin's journal"
LangString UndoDescription ${LANG_JAPANESE} "Kelbrin の最後の操作を取り消します"
LangString CalendarDescription ${LANG_ENGLISH} "Writes the calendar feed of the dated tasks"
LangString CalendarDescription ${LANG_JAPANESE} "期日のタスクの予定表を書き出します"
LangString ProgramRunning ${LANG_ENGLISH} \
    "Kelbrin or its reminder (kelbrin.exe, kelbrin-tasks.exe) is running from $INSTDIR. Close it, then choose Retry."
LangString ProgramRunning ${LANG_JAPANESE} \
    "$INSTDIR の Kelbrin またはそのリマインダー (kelbrin.exe、kelbrin-tasks.exe) が動いています。閉じてから [再試行] を選んでください。"
LangString FilesLeft ${LANG_ENGLISH} \
    "Some files could not be removed; they stay listed, and running the uninstaller again removes them."
LangString FilesLeft ${LANG_JAPANESE} \
    "削除できなかったファイルがあります。記録は残したので、もう一度アンインストールすると削除されます。"
LangString PathTooLong ${LANG_ENGLISH} \
    "Your PATH is too long to be changed safely; it was left as it is."
LangString PathTooLong ${LANG_JAPANESE} \
    "PATH が長すぎるため安全に変更できません。そのままにしました。"

Page components
Page directory "" "" LeaveDirectory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Kelbrin"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Kelbrin ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "Ostvale"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Ostvale"

; True when the folder is missing or empty.
!macro IsEmptyFolder FOLDER RESULT
    StrCpy ${RESULT} 1
    ClearErrors
    FindFirst $R8 $R9 "${FOLDER}\*"
    ${DoUntil} ${Errors}
        ${If} $R9 != "."
        ${AndIf} $R9 != ".."
        ${AndIf} $R9 != ""
            StrCpy ${RESULT} 0
        ${EndIf}
        FindNext $R8 $R9
    ${Loop}
    FindClose $R8
!macroend

; Sets the error flag when a program or library in $INSTDIR\bin cannot be opened for writing:
; Windows refuses that while a process runs it (kelbrin.exe, or the reminder's kelbrin-tasks.exe),
; and neither an upgrade nor the uninstaller may then touch a file.
!macro CheckNotRunning UN
Function ${UN}CheckNotRunning
    StrCpy $R7 0
    ClearErrors
    FindFirst $R8 $R9 "$INSTDIR\bin\*.*"
    ${DoUntil} ${Errors}
        StrCpy $R6 $R9 4 -4
        ${If} $R6 == ".exe"
        ${OrIf} $R6 == ".dll"
            ClearErrors
            FileOpen $R6 "$INSTDIR\bin\$R9" a
            ${If} ${Errors}
                StrCpy $R7 1
            ${Else}
                FileClose $R6
            ${EndIf}
        ${EndIf}
        ClearErrors
        FindNext $R8 $R9
    ${Loop}
    FindClose $R8
    ClearErrors
    ${If} $R7 == 1
        SetErrors
    ${EndIf}
FunctionEnd
!macroend
!insertmacro CheckNotRunning ""
!insertmacro CheckNotRunning "un."

; Waits until nothing of Kelbrin runs from $INSTDIR: asks the user to close it, again while it
; runs. Silent, or when the user cancels, the installer ends with exit code 2, nothing touched.
!macro WaitUntilClosed UN
Function ${UN}WaitUntilClosed
    ${Do}
        Call ${UN}CheckNotRunning
        ${IfNot} ${Errors}
            Return
        ${EndIf}
        ${If} ${Silent}
            SetErrorLevel 2
            Quit
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" IDRETRY retry
        SetErrorLevel 2
        Quit
        retry:
    ${Loop}
FunctionEnd
!macroend
!insertmacro WaitUntilClosed ""
!insertmacro WaitUntilClosed "un."

; $INSTDIR as the program's own folder: kept when it is empty, holds Kelbrin (its file list or an
; earlier version's program) or is named Kelbrin (an uninstall leaves the user's own files there,
; and a reinstall goes back into it, not into a Kelbrin folder inside it); else its "Kelbrin"
; folder, where nothing else of the chosen folder is touched.
Function PickOwnFolder
    ${GetFileName} "$INSTDIR" $0
    ${If} $0 == "Kelbrin"
    ${OrIf} ${FileExists} "$INSTDIR\${FILE_LIST}"
    ${OrIf} ${FileExists} "$INSTDIR\bin\kelbrin.exe"
        Return
    ${EndIf}
    !insertmacro IsEmptyFolder "$INSTDIR" $0
    ${If} $0 == 0
        StrCpy $INSTDIR "$INSTDIR\Kelbrin"
    ${EndIf}
FunctionEnd

Function LeaveDirectory
    Call PickOwnFolder
    Call WaitUntilClosed
FunctionEnd

; Removes the files that FILE_LIST in $INSTDIR names, then the folders it names ("\" at the end)
; when empty, and the list itself. Only names inside $INSTDIR are taken. A file that cannot be
; removed stays, and so does its line: the list is written anew with the lines of what is left
; (and the error flag set), so that a later run can still remove it.
!macro RemoveListedFiles UN
Function ${UN}RemoveListedFiles
    ClearErrors
    FileOpen $0 "$INSTDIR\${FILE_LIST}" r
    ${If} ${Errors}
        ClearErrors
        Return
    ${EndIf}
    StrCpy $4 0
    FileOpen $5 "$INSTDIR\${FILE_LIST}.left" w
    ${Do}
        ClearErrors
        FileReadUTF16LE $0 $1
        ${If} ${Errors}
            ${Break}
        ${EndIf}
        ; The line without its line break.
        ${Do}
            StrCpy $2 $1 1 -1
            ${If} $2 == "$\n"
            ${OrIf} $2 == "$\r"
                StrCpy $1 $1 -1
            ${Else}
                ${Break}
            ${EndIf}
        ${Loop}
        ; Neither empty, nor absolute, nor a way out of $INSTDIR.
        StrCpy $2 $1 1
        ${If} $1 == ""
        ${OrIf} $2 == "\"
            ${Continue}
        ${EndIf}
        ${WordFind} "$1" ":" "E+1" $3
        ${IfNot} ${Errors}
            ${Continue}
        ${EndIf}
        ${WordFind} "\$1\" "\..\" "E+1" $3
        ${IfNot} ${Errors}
            ${Continue}
        ${EndIf}
        StrCpy $2 $1 1 -1
        ClearErrors
        ${If} $2 == "\"
            RMDir "$INSTDIR\$1"
            ${If} ${FileExists} "$INSTDIR\$1*.*"
                FileWriteUTF16LE $5 "$1$\r$\n"
            ${EndIf}
        ${Else}
            Delete "$INSTDIR\$1"
            ${If} ${Errors}
                FileWriteUTF16LE $5 "$1$\r$\n"
                StrCpy $4 1
            ${EndIf}
        ${EndIf}
    ${Loop}
    FileClose $0
    FileClose $5
    Delete "$INSTDIR\${FILE_LIST}"
    ${If} $4 == 1
        Rename "$INSTDIR\${FILE_LIST}.left" "$INSTDIR\${FILE_LIST}"
        SetErrors
    ${Else}
        Delete "$INSTDIR\${FILE_LIST}.left"
        ClearErrors
    ${EndIf}
FunctionEnd
!macroend
!insertmacro RemoveListedFiles ""
!insertmacro RemoveListedFiles "un."

; /LANG=ja or /LANG=en (or a language number) in place of the user's language.
!macro PickLanguage
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/LANG=" $1
    ${IfNot} ${Errors}
        ${If} $1 == "ja"
            StrCpy $LANGUAGE ${LANG_JAPANESE}
        ${ElseIf} $1 == "en"
            StrCpy $LANGUAGE ${LANG_ENGLISH}
        ${ElseIf} $1 == ${LANG_JAPANESE}
        ${OrIf} $1 == ${LANG_ENGLISH}
            StrCpy $LANGUAGE $1
        ${EndIf}
    ${EndIf}
!macroend


Function un.onInit
    ; The uninstaller speaks the language the program was installed in.
    ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "Language"
    ${If} $0 != ""
        StrCpy $LANGUAGE $0
    ${EndIf}
    !insertmacro PickLanguage
FunctionEnd

Section "!Kelbrin" Program
    SectionIn RO
    SetShellVarContext current
    ; What an earlier version installed goes first: files this version no longer ships too, and
    ; the options, which the selected ones then make anew.
    Call RemoveListedFiles
    Delete "${REMINDER_LINK}"
    Delete "${UNDO_LINK_EN}"
    Delete "${UNDO_LINK_JA}"
    Delete "${CALENDAR_LINK}"
    Push "-"
    Call EditUserPath
    SetOutPath "$INSTDIR\bin"
    File /r "${STAGE}\bin\*"
    SetOutPath "$INSTDIR\lib"
    File /r "${STAGE}\lib\*"
    SetOutPath "$INSTDIR"
    File "/oname=${FILE_LIST}" "${LIST}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\Kelbrin.lnk" "$INSTDIR\bin\kelbrin.exe" "" \
        "$INSTDIR\bin\resources\icon.ico" 0 SW_SHOWNORMAL "" "$(Description)"
    ; Its outcome shows in a balloon; the console that it needs stays minimized.
    StrCpy $0 "${UNDO_LINK_EN}"
    ${If} $LANGUAGE == ${LANG_JAPANESE}
        StrCpy $0 "${UNDO_LINK_JA}"
    ${EndIf}
    CreateShortCut "$0" "$INSTDIR\bin\kelbrin-tasks.exe" "undo" \
        "$INSTDIR\bin\resources\icon.ico" 0 SW_SHOWMINIMIZED "" "$(UndoDescription)"
    SectionGetSize ${Program} $0
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kelbrin"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Ostvale"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\resources\icon.ico"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "Language" $LANGUAGE
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The user's PATH (HKCU\Environment) with the program's bin folder added (+) or taken out (-).
; A PATH longer than the installer's strings cannot be read whole (ReadRegStr gives nothing then)
; and is left alone: written back from what was read, the user's own entries would be lost.
!macro EditUserPath UN
Function ${UN}EditUserPath
    Exch $0
    ClearErrors
    ReadRegStr $1 HKCU "${ENVIRONMENT_KEY}" "Path"
    ${If} ${Errors}
        ; Missing, or there but unreadable here.
        StrCpy $2 0
        ${Do}
            ClearErrors
            EnumRegValue $3 HKCU "${ENVIRONMENT_KEY}" $2
            ${If} ${Errors}
            ${OrIf} $3 == ""
                ${Break}
            ${EndIf}
            ${If} $3 == "Path"
                DetailPrint "$(PathTooLong)"
                Pop $0
                Return
            ${EndIf}
            IntOp $2 $2 + 1
        ${Loop}
        StrCpy $1 ""
    ${EndIf}
    ${If} $1 == ""
        ${If} $0 == "+"
            StrCpy $2 "$INSTDIR\bin"
        ${Else}
            StrCpy $2 ""
        ${EndIf}
    ${Else}
        ${WordAdd} "$1" ";" "$0$INSTDIR\bin" $2
    ${EndIf}
    ${If} $2 != $1
        ${If} $2 == ""
            DeleteRegValue HKCU "${ENVIRONMENT_KEY}" "Path"
        ${Else}
            WriteRegExpandStr HKCU "${ENVIRONMENT_KEY}" "Path" $2
        ${EndIf}
        ; Programs started from now on, the shell's first, see the new PATH.
        SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500
    ${EndIf}
    Pop $0
FunctionEnd
!macroend
!insertmacro EditUserPath ""
!insertmacro EditUserPath "un."

Section "$(PathOption)" CommandPath
    Push "+"
    Call EditUserPath
SectionEnd

Section "$(ReminderOption)" Reminder
    SetShellVarContext current
    ; A new profile may have no Startup folder yet.
    CreateDirectory "$SMSTARTUP"
    CreateShortCut "${REMINDER_LINK}" "$INSTDIR\bin\kelbrin-tasks.exe" "notify" \
        "$INSTDIR\bin\resources\icon.ico" 0 SW_SHOWMINIMIZED "" "$(ReminderDescription)"
    CreateDirectory "${CALENDAR_FOLDER}"
    CreateShortCut "${CALENDAR_LINK}" "$INSTDIR\bin\kelbrin-tasks.exe" \
        'calendar -o "${CALENDAR_FOLDER}\Kelbrin.ics"' \
        "$INSTDIR\bin\resources\icon.ico" 0 SW_SHOWMINIMIZED "" "$(CalendarDescription)"
SectionEnd

Function .onInit
    !insertmacro PickLanguage
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/NOPATH" $1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${CommandPath}
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/NOREMINDER" $1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${Reminder}
    ${EndIf}
    ; A silent install meets no directory page: the folder is settled here.
    ${If} ${Silent}
        Call PickOwnFolder
        Call WaitUntilClosed
    ${EndIf}
FunctionEnd

Function un.onGUIInit
    Call un.WaitUntilClosed
FunctionEnd

Section "Uninstall"
    SetShellVarContext current
    ; A silent uninstall has no window to wait in: it is checked here, before anything goes.
    ${If} ${Silent}
        Call un.WaitUntilClosed
    ${EndIf}
    Delete "$SMPROGRAMS\Kelbrin.lnk"
    Delete "${REMINDER_LINK}"
    Delete "${UNDO_LINK_EN}"
    Delete "${UNDO_LINK_JA}"
    Delete "${CALENDAR_LINK}"
    Push "-"
    Call un.EditUserPath
    Call un.RemoveListedFiles
    ${If} ${Errors}
        ; What is left stays listed, with its uninstaller and its entry, for a later run.
        DetailPrint "$(FilesLeft)"
        ${IfNot} ${Silent}
            MessageBox MB_OK|MB_ICONEXCLAMATION "$(FilesLeft)"
        ${EndIf}
        SetErrorLevel 2
        Return
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

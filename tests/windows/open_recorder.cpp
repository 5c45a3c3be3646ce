// Started by the shell for the test file type: appends its command line (UTF-8), a tab, the
// folder it started in and a line break to the file named by KELBRIN_RECORD, then ends.
#include <windows.h>

#include <string>

int main() {
    wchar_t record[32768];
    if (GetEnvironmentVariableW(L"KELBRIN_RECORD", record, 32768) == 0) return 2;
    std::wstring line = GetCommandLineW();
    wchar_t folder[32768] = L"";
    GetCurrentDirectoryW(32768, folder);
    line += L"\t";
    line += folder;
    line += L"\n";
    int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(), size,
                        nullptr, nullptr);
    HANDLE file =
        CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}

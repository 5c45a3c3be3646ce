// Another program saving a file anew while Kelbrin copies it: waits until a copy's partial file
// appears in FOLDER, then truncates SOURCE and writes "saved anew" into it.
//   source_saver.exe FOLDER SOURCE READY
// READY names an event it sets once it watches the folder.
// Exit status 0 when the partial file was still there once the save was written (the save fell
// within the copy), 2 when it had gone by then, 3 when none appeared within a minute.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

bool partial_in(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\.kelbrin-partial.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 4) return 1;
    std::wstring folder = argv[1], source = argv[2];
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (ready == nullptr || !SetEvent(ready)) return 1;
    DWORD start = GetTickCount();
    while (!partial_in(folder)) {
        if (GetTickCount() - start > 60000) return 3;
    }
    HANDLE file = CreateFileW(source.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              TRUNCATE_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    const char text[] = "saved anew";
    DWORD written = 0;
    bool ok =
        WriteFile(file, text, sizeof text - 1, &written, nullptr) && written == sizeof text - 1;
    CloseHandle(file);
    if (!ok) return 1;
    return partial_in(folder) ? 0 : 2;
}

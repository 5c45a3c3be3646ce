// The least a Windows walk can do, as the Windows share benchmark's floor: FindFirstFileExW with
// the basic information and large fetches down the tree, one folder after another, counting the
// files, with nothing else (no filter, reparse points not entered).
// findfirst_walk FOLDER
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

long walk(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return 0;
    long files = 0;
    do {
        const DWORD attributes = entry.dwFileAttributes;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ++files;
        } else if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && entry.cFileName[0] != L'.') {
            files += walk(folder + L"\\" + entry.cFileName);
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return files;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: findfirst_walk FOLDER\n", stderr);
        return 2;
    }
    std::wstring folder = argv[1];
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    std::printf("%ld\n", walk(folder));
    return 0;
}

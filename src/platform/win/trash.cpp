#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/trash.h"
#include "platform/win/win_text.h"

namespace kelbrin {

void move_to_trash(const std::string& path) {
    // The shell takes a list of paths, each ended by NUL, the list by a second NUL; it wants
    // Windows' own separators and no \\?\ prefix.
    std::wstring from = win::wide(path);
    for (wchar_t& c : from) c = c == L'/' ? L'\\' : c;
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    int result = SHFileOperationW(&operation);
    if (result != 0 || operation.fAnyOperationsAborted) {
        throw FileError(
            EIO, "cannot move to the recycle bin (" + std::to_string(result) + "): '" + path + "'");
    }
}

}  // namespace kelbrin

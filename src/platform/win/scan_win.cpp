// The walk of tasks/scan.h with FindFirstFileExW: the same order and rules as on Linux, never
// entering a reparse point (junction or folder link).
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/paths.h"
#include "platform/win/win_text.h"
#include "tasks/scan.h"

namespace kelbrin {
namespace {

struct Walk {
    Date limit;
    bool pending_only;
    FoundTaskVisitor visit;
    void* context;
    bool stopped = false;
};

bool is_dot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Visits the folder's files; gives its sub-folders' paths, in the order found. The folder is
// closed again before any of them is entered.
std::vector<std::string> list_folder(const std::string& path, Walk& w) {
    std::vector<std::string> subfolders;
    WIN32_FIND_DATAW entry;
    std::wstring pattern = win::file_path(join_path(path, "*"));
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return subfolders;
    bool in_pending = file_name(path) == PENDDIR;
    do {
        if (is_dot(entry.cFileName)) continue;
        bool folder = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        bool reparse = entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        std::string name = win::narrow(entry.cFileName);
        if (folder) {
            if (!reparse && name != DONEDIR) subfolders.push_back(join_path(path, name));
            continue;
        }
        if (is_temp_name(name)) continue;  // a file being written, or left by a killed writer
        if (w.pending_only && !in_pending) continue;
        Date due = effective_due_date(name);
        if (due > w.limit) continue;
        if (!w.visit(w.context, {join_path(path, name), due})) {
            w.stopped = true;
            break;
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return subfolders;
}

// Depth first with a stack of its own: a deep tree costs memory, never the thread's stack.
void walk(const std::string& top, Walk& w) {
    // Each level holds the sub-folders still to walk there, the next one last.
    std::vector<std::vector<std::string>> levels;
    auto enter = [&](const std::string& path) {
        std::vector<std::string> subfolders = list_folder(path, w);
        std::reverse(subfolders.begin(), subfolders.end());
        levels.push_back(std::move(subfolders));
    };
    enter(top);
    while (!levels.empty() && !w.stopped) {
        std::vector<std::string>& level = levels.back();
        if (level.empty()) {
            levels.pop_back();
            continue;
        }
        std::string next = std::move(level.back());
        level.pop_back();
        enter(next);
    }
}

}  // namespace

bool for_each_task(const std::string& folder, std::string_view filter, Date today,
                   FoundTaskVisitor visit, void* context) {
    auto limit = due_limit(filter, today);
    if (!limit) return false;
    Walk w{*limit, filter == PENDING_FILTER, visit, context};
    walk(folder, w);
    return true;
}

}  // namespace kelbrin

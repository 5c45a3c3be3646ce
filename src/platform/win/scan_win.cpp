// The walk of tasks/scan.h with FindFirstFileExW: the same order and rules as on Linux, never
// entering a reparse point (junction or folder link).
#include <windows.h>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/win/win_text.h"
#include "tasks/scan.h"

namespace kelbrin {
namespace {

struct Walk {
    Date limit;
    bool pending_only;
    const TaskVisitor& visit;
    bool stopped = false;
};

bool is_dot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

void walk(const std::string& path, Walk& w) {
    WIN32_FIND_DATAW entry;
    std::wstring pattern = win::file_path(join_path(path, "*"));
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return;
    bool in_pending = file_name(path) == PENDDIR;
    std::vector<std::string> subfolders;
    do {
        if (is_dot(entry.cFileName)) continue;
        bool folder = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        bool reparse = entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        std::string name = win::narrow(entry.cFileName);
        if (folder) {
            if (!reparse && name != DONEDIR) subfolders.push_back(std::move(name));
            continue;
        }
        if (w.pending_only && !in_pending) continue;
        if (effective_due_date(name) > w.limit) continue;
        if (!w.visit(join_path(path, name))) {
            w.stopped = true;
            break;
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    for (const auto& name : subfolders) {
        if (w.stopped) break;
        walk(join_path(path, name), w);
    }
}

}  // namespace

bool for_each_task(const std::string& folder, std::string_view filter, Date today,
                   const TaskVisitor& visit) {
    auto limit = due_limit(filter, today);
    if (!limit) return false;
    Walk w{*limit, filter == PENDING_FILTER, visit};
    walk(folder, w);
    return true;
}

std::vector<std::string> scan_folder(const std::string& folder, std::string_view filter,
                                     Date today) {
    std::vector<std::string> found;
    for_each_task(folder, filter, today, [&](const std::string& path) {
        found.push_back(path);
        return found.size() < COUNTER;
    });
    return found;
}

Date local_today() {
    std::tm now = local_now();
    return {now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
}

}  // namespace kelbrin

/*
 * Expands environment variables in a link's target and tells whether two paths lie on the same
 * volume. A target that cannot be expanded comes back unchanged.
 */
#include <windows.h>

#include "platform/shell_link_places.h"
#include "platform/win/win_text.h"

namespace kelbrin {
namespace {

// The volume's root path ("C:\", "\\server\share\") that holds the path; "" when unknown.
std::wstring volume_of(const std::string& path) {
    wchar_t root[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(win::wide(path).c_str(), root, MAX_PATH + 1)) return L"";
    return root;
}

}  // namespace

std::string target_on_this_system(const std::string& target) {
    if (target.find('%') == target.npos) return target;
    std::wstring wide = win::wide(target);
    DWORD size = ExpandEnvironmentStringsW(wide.c_str(), nullptr, 0);
    if (size == 0) return target;
    std::wstring out(size, L'\0');
    if (ExpandEnvironmentStringsW(wide.c_str(), out.data(), size) == 0) return target;
    // The size counts the terminating null, which must not end up in the string.
    out.resize(size - 1);
    return win::narrow(out);
}

bool on_one_volume(const std::string& a, const std::string& b) {
    // An unknown volume gives "", so two unknown ones must not pass as equal.
    std::wstring va = volume_of(a);
    return !va.empty() &&
           CompareStringOrdinal(va.c_str(), -1, volume_of(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace kelbrin

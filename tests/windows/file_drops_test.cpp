// Files dropped by the shell (WM_DROPFILES on the widget's window) reach the Tcl command as one
// Tcl list of the names, as tkdnd's %D does on Linux.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include "platform/file_drops.h"
#include "platform/win/win_text.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

// The drop data the shell hands over: DROPFILES, then the wide names, each ending in a null,
// and one more null.
HGLOBAL drop_data(const std::vector<std::string>& names) {
    std::wstring list;
    for (const auto& name : names) list += win::wide(name) + L'\0';
    list += L'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    memcpy(header + 1, list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

// A frame whose drops go to ::dropped, which keeps each one's names in ::drops.
HWND drop_target() {
    tk::init();
    tk::eval("frame .drop -width 200 -height 100; pack .drop; update");
    tk::eval("proc ::dropped {names} {lappend ::drops $names}; set ::drops {}");
    accept_file_drops(".drop", "::dropped");
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(
        std::strtoull(tk::call({"winfo", "id", ".drop"}).c_str(), nullptr, 16)));
}

TEST(FileDrops, DroppedNamesReachTheCommandAsOneTclList) {
    HWND window = drop_target();
    const std::vector<std::string> names = {"C:\\案件 A\\260101_見積書 v2.xlsx", "D:\\x{y.txt",
                                            "\\\\server\\share\\260102_z.txt"};
    ASSERT_TRUE(PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop_data(names)), 0));
    tk::eval("update");
    ASSERT_EQ(tk::eval("llength $::drops"), "1");
    EXPECT_EQ(tk::split_list(tk::eval("lindex $::drops 0")), names);
    // One name alone keeps the form tkdnd gives: braces where the name needs them.
    ASSERT_TRUE(PostMessageW(window, WM_DROPFILES,
                             reinterpret_cast<WPARAM>(drop_data({"C:\\a b\\c.txt"})), 0));
    tk::eval("update");
    EXPECT_EQ(tk::eval("lindex $::drops 1"), "{C:\\a b\\c.txt}");
}

// While the program waits (a refresh on a share that stalls) a drop is not taken, neither then
// nor after: it would run a handler inside the refresh.
TEST(FileDrops, ADropWhileWaitingIsNotTaken) {
    HWND window = drop_target();
    ASSERT_TRUE(PostMessageW(window, WM_DROPFILES,
                             reinterpret_cast<WPARAM>(drop_data({"C:\\a\\260101_b.txt"})), 0));
    tk::eval("after 200 {set ::waited 1}");
    tk::serve_window_until([] { return tk::eval("info exists ::waited") == "1"; });
    tk::eval("update");
    EXPECT_EQ(tk::eval("set ::drops"), "");
}

}  // namespace
}  // namespace kelbrin

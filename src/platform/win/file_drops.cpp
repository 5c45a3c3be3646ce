#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>
#include <vector>

#include "platform/file_drops.h"
#include "platform/win/win_text.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

constexpr UINT_PTR SUBCLASS_ID = 0x4B656C62;  // "Kelb"

std::vector<std::string> dropped_names(HDROP drop) {
    std::vector<std::string> names;
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        names.push_back(win::narrow(name));
    }
    return names;
}

// The command's name is kept with the subclass; a failing command goes to Tk's background error.
LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                            DWORD_PTR data) {
    if (message != WM_DROPFILES) return DefSubclassProc(window, message, wparam, lparam);
    auto drop = reinterpret_cast<HDROP>(wparam);
    std::vector<std::string> names = dropped_names(drop);
    DragFinish(drop);
    // The shell's message comes past Tk's events: while the program waits, as for every other
    // drop, nothing is taken.
    if (tk::waiting()) return 0;
    try {
        std::vector<std::string> list = {"list"};
        list.insert(list.end(), names.begin(), names.end());
        tk::call({*reinterpret_cast<const std::string*>(data), tk::call(list)});
    } catch (const std::exception& e) {
        tk::call({"after", "idle", "error", e.what()});
    }
    return 0;
}

}  // namespace

void accept_file_drops(const std::string& widget, const std::string& command) {
    // "winfo id" makes the widget's window exist and gives its HWND.
    auto window = reinterpret_cast<HWND>(static_cast<uintptr_t>(
        std::strtoull(tk::call({"winfo", "id", widget}).c_str(), nullptr, 16)));
    if (window == nullptr || !IsWindow(window)) throw tk::TclError("no window for " + widget);
    static std::string drop_command;
    drop_command = command;
    if (!SetWindowSubclass(window, on_message, SUBCLASS_ID,
                           reinterpret_cast<DWORD_PTR>(&drop_command))) {
        throw tk::TclError("cannot watch the drops on " + widget);
    }
    DragAcceptFiles(window, TRUE);
}

std::optional<std::string> repaired_drop_name(std::string_view) {
    return std::nullopt;
}

}  // namespace kelbrin

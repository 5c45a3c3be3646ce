#include <windows.h>

#include <shellapi.h>

#include <iterator>
#include <stdexcept>

#include "platform/notifications.h"
#include "platform/win/win_text.h"

namespace kelbrin {
namespace {

constexpr UINT ICON_MESSAGE = WM_APP + 1;
constexpr UINT ICON_ID = 1;
constexpr const wchar_t* WINDOW_CLASS = L"KelbrinTasksNotification";
// Asked of shells that still take the balloon's time (Windows takes its own setting).
constexpr UINT BALLOON_MS = 10000;
// The longest wait for the balloon's end: a shell that never reports it (Wine's) would otherwise
// keep the icon, and the process, for ever.
constexpr DWORD WAIT_MS = 60000;

// What the hidden window's messages reach while the balloon shows.
struct Showing {
    bool clicked = false;
    bool over = false;
};

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* showing = reinterpret_cast<Showing*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (showing != nullptr && message == ICON_MESSAGE) {
        // Version 4 of the icon's messages puts the event in the low word; earlier ones send it
        // whole, which is the same number.
        switch (LOWORD(lparam)) {
            case NIN_BALLOONUSERCLICK:
                showing->clicked = true;
                showing->over = true;
                break;
            case NIN_BALLOONTIMEOUT:
            case NIN_BALLOONHIDE:
                showing->over = true;
                break;
            default:
                break;
        }
        return 0;
    }
    if (showing != nullptr && (message == WM_CLOSE || message == WM_ENDSESSION)) {
        showing->over = true;
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND hidden_window(Showing& showing) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = on_message;
    type.hInstance = instance;
    type.lpszClassName = WINDOW_CLASS;
    if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::runtime_error("cannot show the notification: " +
                                 win::error_text(GetLastError()));
    }
    // A top-level window that is never shown: the notification area sends its events there.
    HWND window = CreateWindowExW(0, WINDOW_CLASS, L"Kelbrin", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                  nullptr, instance, nullptr);
    if (window == nullptr) {
        throw std::runtime_error("cannot show the notification: " +
                                 win::error_text(GetLastError()));
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&showing));
    return window;
}

// The body as the balloon shows it: plain text, the three entities of the markup decoded.
std::string plain_text(std::string_view markup) {
    std::string out;
    for (size_t i = 0; i < markup.size(); ++i) {
        std::string_view rest = markup.substr(i);
        if (rest.starts_with("&amp;")) {
            out += '&';
            i += 4;
        } else if (rest.starts_with("&lt;")) {
            out += '<';
            i += 3;
        } else if (rest.starts_with("&gt;")) {
            out += '>';
            i += 3;
        } else {
            out += markup[i];
        }
    }
    return out;
}

// Copies the text into a fixed field of `N` units with its ending NUL; a longer text is cut at
// a whole character and ends in "…".
template <size_t N>
void put(wchar_t (&field)[N], const std::string& text) {
    std::wstring wide = win::wide(text);
    if (wide.size() >= N) {
        size_t keep = N - 2;
        if (IS_HIGH_SURROGATE(wide[keep - 1])) --keep;
        wide = wide.substr(0, keep) + L"\u2026";
    }
    wide.copy(field, wide.size());
    field[wide.size()] = L'\0';
}

HICON program_icon() {
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

// A console made for this process alone (a shortcut started it, not a command prompt) is let
// go, so that no empty console window stays on the screen while the balloon shows.
void leave_own_console() {
    DWORD processes[2];
    if (GetConsoleWindow() != nullptr && GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

// Handles the window's messages until the balloon is over or the wait's end.
void wait_for_the_end(const Showing& showing) {
    const ULONGLONG end = GetTickCount64() + WAIT_MS;
    for (ULONGLONG now = GetTickCount64(); !showing.over && now < end; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

}  // namespace

void send_notification(const DesktopNotification& note) {
    Showing showing;
    HWND window = hidden_window(showing);
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = ICON_ID;
    icon.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_INFO;
    icon.uCallbackMessage = ICON_MESSAGE;
    icon.hIcon = program_icon();
    put(icon.szTip, note.application);
    put(icon.szInfoTitle, note.summary);
    put(icon.szInfo, plain_text(note.body));
    icon.uTimeout = BALLOON_MS;
    icon.dwInfoFlags = note.critical ? NIIF_WARNING : NIIF_INFO;
    if (!Shell_NotifyIconW(NIM_ADD, &icon)) {
        DestroyWindow(window);
        throw std::runtime_error("cannot show the notification: no notification area");
    }
    icon.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &icon);
    leave_own_console();
    wait_for_the_end(showing);
    Shell_NotifyIconW(NIM_DELETE, &icon);
    DestroyWindow(window);
    if (showing.clicked && !note.action_label.empty() && note.on_action) note.on_action();
}

NotificationStyle notification_style() {
    NOTIFYICONDATAW icon{};
    return {PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE, std::size(icon.szInfo) - 1};
}

}  // namespace kelbrin

// Stands in for the user in front of the shell's own windows (its chooser, its error): while it
// lives, each top-level window that appears is noted by its title and closed.
#pragma once
#include <windows.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kelbrin::test {

class ShellWindows {
  public:
    ShellWindows() : before_(visible_windows()), watcher_([this] { watch(); }) {}
    ~ShellWindows() { stop(); }
    ShellWindows(const ShellWindows&) = delete;
    ShellWindows& operator=(const ShellWindows&) = delete;

    // Stops watching; the titles of the windows that appeared, in the order they did.
    std::vector<std::wstring> stop() {
        done_ = true;
        if (watcher_.joinable()) watcher_.join();
        return titles_;
    }

  private:
    static std::set<HWND> visible_windows() {
        std::set<HWND> found;
        EnumWindows(
            [](HWND window, LPARAM list) -> BOOL {
                if (IsWindowVisible(window))
                    reinterpret_cast<std::set<HWND>*>(list)->insert(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    // Closes a new window again until it is gone: a dialog busy starting may miss the first.
    void watch() {
        std::set<HWND> noted;
        while (!done_) {
            for (HWND window : visible_windows()) {
                if (before_.contains(window)) continue;
                if (noted.insert(window).second) {
                    wchar_t title[256] = L"";
                    GetWindowTextW(window, title, 256);
                    titles_.push_back(title);
                }
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
            Sleep(100);
        }
    }

    std::set<HWND> before_;
    std::vector<std::wstring> titles_;
    std::atomic<bool> done_ = false;
    std::thread watcher_;
};

}  // namespace kelbrin::test

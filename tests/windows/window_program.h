// A real kelbrin.exe of this build, started as the test's user, and its window.
#pragma once
#include <windows.h>

namespace kelbrin::test {

struct WindowProgram {
    PROCESS_INFORMATION process{};
    HWND window = nullptr;  // its shown top-level window
};

// Starts kelbrin.exe as the same user (the environment is inherited) and waits until its window
// shows (60 s at most); `window` stays nullptr when it did not.
WindowProgram start_window_program();

// Ends the program if it still runs and closes its handles.
void end_window_program(WindowProgram& program);

}  // namespace kelbrin::test

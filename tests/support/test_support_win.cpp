// The Windows forms of the per-test folders and environment: the temporary folder and the
// journal's folder come from the environment, the settings value from the registry.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <filesystem>
#include <stdexcept>

#include "platform/win/win_text.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace kelbrin::test {
namespace {

// Taken once: tests point TMP into their own folders, which later tests must not use. Without
// its final separator, which would make an empty name in every path below it.
std::string base_temp_dir() {
    static const std::string base = [] {
        std::wstring path = fs::temp_directory_path().wstring();
        path.erase(path.find_last_not_of(L"\\/") + 1);
        return win::narrow(path);
    }();
    return base;
}

constexpr const wchar_t* STORE_KEY = L"Software\\Ostvale\\Kelbrin";

}  // namespace

TempDir::TempDir() : TempDir(Under{base_temp_dir()}) {}

// Process ids repeat under Wine: a name that an earlier run left behind is passed over.
TempDir::TempDir(Under where) {
    static int count = 0;
    std::string stem =
        where.parent + "\\kelbrin-test-" + std::to_string(GetCurrentProcessId()) + "-";
    for (;;) {
        path = stem + std::to_string(++count);
        if (CreateDirectoryW(win::wide(path).c_str(), nullptr)) return;
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot make " + path);
    }
}

TempDir::TempDir(std::string existing) : path(std::move(existing)), owned(false) {}

TempDir::~TempDir() {
    if (!owned) return;
    std::error_code ignored;
    // In the long form: a test may leave paths beyond MAX_PATH.
    fs::remove_all(win::file_path(path), ignored);
}

std::string TempDir::operator/(const std::string& name) const {
    return path + "\\" + name;
}

// Windows names are UTF-16: a narrow name would go through the ANSI code page.
std::filesystem::path file_system_path(const std::string& path) {
    return win::wide(path);
}

void set_environment(const std::string& name, const std::string& value) {
    SetEnvironmentVariableW(win::wide(name).c_str(), win::wide(value).c_str());
}

void unset_environment(const std::string& name) {
    SetEnvironmentVariableW(win::wide(name).c_str(), nullptr);
}

std::string diagnostic_log_file() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    return win::narrow(std::wstring(buffer, n)) + "Kelbrin.log";
}

std::string journal_file() {
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, 32768);
    return win::narrow(std::wstring(buffer, n)) + "\\Ostvale\\Kelbrin\\logs\\Kelbrin.log";
}

void write_stored_value(const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, STORE_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot open the settings key");
    }
    std::wstring value = win::wide(text);
    LSTATUS status =
        RegSetValueExW(key, L"value", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) throw std::runtime_error("cannot write the settings value");
}

std::string stored_value() {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, STORE_KEY, L"value", RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS) {
        return "";
    }
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, STORE_KEY, L"value", RRF_RT_REG_SZ, nullptr, text.data(),
                     &bytes) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot read the settings value");
    }
    text.resize(bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return win::narrow(text);
}

void isolate_user_folders(const std::string& root) {
    for (const char* sub : {"tmp", "data", "home"}) make_dirs(root + "\\" + sub);
    set_environment("TMP", root + "\\tmp");
    set_environment("TEMP", root + "\\tmp");
    set_environment("LOCALAPPDATA", root + "\\data");
    set_environment("USERPROFILE", root + "\\home");
    RegDeleteTreeW(HKEY_CURRENT_USER, STORE_KEY);
}

size_t thread_count() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) throw std::runtime_error("no thread snapshot");
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    size_t threads = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++threads;
    }
    CloseHandle(snapshot);
    return threads;
}

}  // namespace kelbrin::test

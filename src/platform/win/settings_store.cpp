/*
 * Keeps one text in a single string value of a registry key under HKEY_CURRENT_USER. Reading hands
 * back a status with either the text or an error text, so a missing value is an ordinary result;
 * writing throws FileError instead. Both go through the same key path, which is built once when
 * the program starts.
 */
#include <windows.h>

#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/settings_store.h"
#include "platform/win/win_text.h"

namespace kelbrin {
namespace {

// The key is named as the folders of the program's files are: Software\Ostvale\Kelbrin.
const std::string KEY = own_folder("Software");
// Must stay below KEY: constants of one file are initialised in the order of their definitions.
const std::wstring WIDE_KEY = win::wide(KEY);
constexpr const wchar_t* VALUE = L"value";
constexpr DWORD STRING_ONLY = RRF_RT_REG_SZ;

StoreRead failed(LSTATUS status) {
    return {StoreStatus::failed,
            "HKEY_CURRENT_USER\\" + KEY + ": " + win::error_text(static_cast<DWORD>(status))};
}

}  // namespace

StoreRead read_store_value() {
    // The value may change between asking its size and reading it: ask again then.
    for (;;) {
        DWORD bytes = 0;
        LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, WIDE_KEY.c_str(), VALUE, STRING_ONLY,
                                      nullptr, nullptr, &bytes);
        if (status == ERROR_FILE_NOT_FOUND) return {StoreStatus::missing, "FileNotFoundError"};
        if (status != ERROR_SUCCESS) return failed(status);
        // One character more than reported: if 8 bytes are reported for "abc" and its null, the
        // buffer gets 8 / 2 + 1 = 5 characters.
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        status = RegGetValueW(HKEY_CURRENT_USER, WIDE_KEY.c_str(), VALUE, STRING_ONLY, nullptr,
                              text.data(), &bytes);
        if (status == ERROR_MORE_DATA) continue;
        // The value can also be deleted between the two calls, which counts as missing, not as a
        // failure.
        if (status == ERROR_FILE_NOT_FOUND) return {StoreStatus::missing, "FileNotFoundError"};
        if (status != ERROR_SUCCESS) return failed(status);
        // The size counts the terminating null.
        text.resize(bytes / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return {StoreStatus::ok, win::narrow(text)};
    }
}

void write_store_value(const std::string& text) {
    HKEY key = nullptr;
    // Opens the key, or creates it along with absent parent keys.
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, WIDE_KEY.c_str(), 0, nullptr, 0,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        std::wstring value = win::wide(text);
        // The size is in bytes and includes the null: "abc" is stored as 8.
        status = RegSetValueExW(key, VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
        throw FileError(
            win::errno_of(static_cast<DWORD>(status)),
            "HKEY_CURRENT_USER\\" + KEY + ": " + win::error_text(static_cast<DWORD>(status)));
    }
}

}  // namespace kelbrin

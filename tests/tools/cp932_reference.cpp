// Writes Windows' own conversion table of code page 932 on standard output, one line a case:
//   U+XXXX hh[hh]      WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS) of every BMP code unit
//   U+XXXX none        ... when it used the default character
//   hh[hh] U+XXXX...   MultiByteToWideChar(932, MB_ERR_INVALID_CHARS) of every one- and two-byte
//   hh[hh] invalid     sequence, or its refusal
// A Windows program (built with mingw-w64, run under Wine): scripts/cp932-reference.sh runs it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

constexpr UINT CODE_PAGE = 932;

void print_encoding(wchar_t unit) {
    char bytes[8];
    BOOL used_default = FALSE;
    int n = WideCharToMultiByte(CODE_PAGE, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes, sizeof bytes,
                                nullptr, &used_default);
    std::printf("U+%04X", static_cast<unsigned>(unit));
    if (n <= 0 || used_default) {
        std::printf(" none\n");
        return;
    }
    std::printf(" ");
    for (int i = 0; i < n; ++i) std::printf("%02X", static_cast<unsigned char>(bytes[i]));
    std::printf("\n");
}

void print_decoding(const char* bytes, int length) {
    wchar_t units[8];
    int n = MultiByteToWideChar(CODE_PAGE, MB_ERR_INVALID_CHARS, bytes, length, units, 8);
    for (int i = 0; i < length; ++i) std::printf("%02X", static_cast<unsigned char>(bytes[i]));
    if (n <= 0) {
        std::printf(" invalid\n");
        return;
    }
    for (int i = 0; i < n; ++i) std::printf(" U+%04X", static_cast<unsigned>(units[i]));
    std::printf("\n");
}

}  // namespace

int main() {
    _setmode(_fileno(stdout), _O_BINARY);
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) print_encoding(static_cast<wchar_t>(unit));
    for (unsigned first = 0; first < 256; ++first) {
        char one[1] = {static_cast<char>(first)};
        print_decoding(one, 1);
    }
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            char two[2] = {static_cast<char>(first), static_cast<char>(second)};
            print_decoding(two, 2);
        }
    }
    return 0;
}

#include "platform/clipboard.h"

#include <stdexcept>

#include "platform/codepage.h"
#include "tk/tcl.h"

namespace kelbrin {
namespace {

// Tk's error for an empty clipboard, or one whose owner offers no text.
constexpr std::string_view NO_TEXT = "CLIPBOARD selection doesn't exist or form ";

}  // namespace

std::string clipboard_text() {
    try {
        // Tk takes the text as UTF8_STRING or as STRING, whichever the owner offers.
        return tk::call({"clipboard", "get"});
    } catch (const tk::TclError& e) {
        if (std::string_view(e.what()).starts_with(NO_TEXT)) return "";
        throw;
    }
}

void set_clipboard_text(const std::string& text) {
    // Tcl would read each stray byte as Latin-1 and serve another text.
    if (!is_valid_utf8(text)) {
        throw std::invalid_argument("not valid UTF-8, the clipboard is left alone, " +
                                    escape_invalid_utf8(text));
    }
    tk::call({"clipboard", "clear"});
    tk::call({"clipboard", "append", "--", text});
}

}  // namespace kelbrin

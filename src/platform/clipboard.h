// The desktop clipboard as text, through Tk's own clipboard: the CLIPBOARD selection on Linux,
// the system clipboard (Unicode text) on Windows.
#pragma once
#include <string>

namespace kelbrin {

// The clipboard's text (UTF-8), as another program offers it; "" when the clipboard holds no
// text. Throws tk::TclError for any other failure (an owner that does not answer).
std::string clipboard_text();

// Puts the text on the clipboard exactly as given; on Linux the program serves it to other
// programs for as long as it runs and nothing else takes the clipboard. Bytes that are not valid
// UTF-8 cannot go there unchanged: std::invalid_argument, and the clipboard is left as it was.
void set_clipboard_text(const std::string& text);

}  // namespace kelbrin

/*
 * Tells whether standard output and standard error are connected to terminals.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace kelbrin {

bool output_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool errors_are_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace kelbrin

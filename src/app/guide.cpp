// The guide's address, apart from the window's code: the journal writes it without needing Tk.
#include "app/program.h"
#include "platform/dirs.h"
#include "platform/paths.h"

namespace kelbrin {

std::string guide_address() {
    return file_url(get_resource_path("guide/index.html"));
}

}  // namespace kelbrin

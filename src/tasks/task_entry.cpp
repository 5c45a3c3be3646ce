#include "tasks/task_entry.h"

namespace kelbrin {

std::string relative_entry(const std::string& full_path, const std::string& folder,
                           PathStyle style) {
    size_t skip = folder.size();
    if (!ends_in_separator(folder, style) && skip < full_path.size()) ++skip;
    return skip <= full_path.size() ? full_path.substr(skip) : full_path;
}

}  // namespace kelbrin

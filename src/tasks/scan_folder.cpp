// The capped list of the window's scan, and the walk for callers that want the path alone.
#include "platform/clock.h"
#include "tasks/scan.h"

namespace kelbrin {

// Adapts the std::function visitor to the plain-function walk. A void* cannot carry the address of
// a const object without a cast, so the context is the address of the local `target`, which
// outlives the walk.
bool for_each_task(const std::string& folder, std::string_view filter, Date today,
                   const TaskVisitor& visit, WalkFailure* failure) {
    const TaskVisitor* target = &visit;
    auto call = [](void* context, const FoundTask& task) {
        return (**static_cast<const TaskVisitor**>(context))(task.path);
    };
    return for_each_task(folder, filter, today, call, &target, failure);
}

std::vector<std::string> scan_folder(const std::string& folder, std::string_view filter, Date today,
                                     WalkFailure* failure) {
    std::vector<std::string> found;
    // The walk's result is dropped: an unknown filter gives an empty list.
    for_each_task(
        folder, filter, today,
        [&](const std::string& path) {
            found.push_back(path);
            // The 255th path returns true, the 256th false, so the cap is never passed.
            return found.size() < COUNTER;
        },
        failure);
    return found;
}

Date local_today() {
    std::tm now = local_now();
    // tm counts years from 1900 and months from 0: 126, 0, 15 becomes 2026, 1, 15.
    return {now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
}

}  // namespace kelbrin

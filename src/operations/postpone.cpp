/*
 * Gives a task a new due date by renaming it within its own folder. The new path is worked out
 * first, and one equal to the old ends the run before the disk is touched. Only a completed rename
 * reaches the journal.
 */
#include "operations/postpone.h"

#include <cstdio>

#include "app/dlog.h"
#include "journal/journal.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kelbrin {

std::string postponed_name(std::string_view name, Date due) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d%02d%02d", due.year % 100, due.month, due.day);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal plus a string here.
    std::string renamed(prefix);
    // For 9 March 2026, "260105_plan" and "plan" both become "260309_plan": the old date's own
    // underscore is kept by substr(6), while an undated name needs one added.
    if (due_date(name)) {
        renamed.append(name.substr(6));
    } else {
        renamed.append(1, '_').append(name);
    }
    return renamed;
}

MoveOutcome postpone_task(const std::string& task, Date due, const std::tm& now) {
    std::string to = join_path(folder_part(task), postponed_name(file_name_view(task), due));
    if (to == task) return {MoveOutcome::in_place, task, ""};
    try {
        rename_no_replace(task, to);
    } catch (const std::exception& e) {
        dlog("-, error, postpone, " + task + ", to, " + to + ", " + e.what());
        return {MoveOutcome::failed, to, e.what()};
    }
    dlog("-, done, postpone, " + task + ", to, " + to);
    mlog("延期\t" + task + "\t" + to, now);
    return {MoveOutcome::moved, to, ""};
}

}  // namespace kelbrin

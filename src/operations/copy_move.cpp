/*
 * Places the file first and logs afterwards, so a copy or move that throws leaves no journal
 * entry.
 */
#include "operations/copy_move.h"

#include "app/dlog.h"
#include "journal/journal.h"
#include "platform/files.h"

namespace kelbrin {

bool place_task(Placement how, const std::string& path, const std::string& chosen) {
    return logging_failures([&] {
        if (how == Placement::copy) {
            copy_file_exclusive(path, chosen);
            dlog("-, done, copy, " + path + ", to, " + chosen);
            // The source goes first, since undo takes the second field as the copy to trash.
            mlog("コピー\t" + path + "\t" + chosen);
            return;
        }
        move_file_no_replace(path, chosen);
        dlog("-, done, move, " + path + ", to, " + chosen);
        mlog("移動\t" + path + "\t" + chosen);
    });
}

}  // namespace kelbrin

#include "operations/copy_move.h"

#include "app/dlog.h"
#include "journal/journal.h"
#include "platform/files.h"

namespace kelbrin {

bool place_task(Placement how, const std::string& path, const std::string& chosen) {
    try {
        if (how == Placement::copy) {
            copy_file_exclusive(path, chosen);
            dlog("-, done, copy, " + path + ", to, " + chosen);
            mlog("コピー\t" + path + "\t" + chosen);
            return true;
        }
        move_file_no_replace(path, chosen);
        dlog("-, done, move, " + path + ", to, " + chosen);
        mlog("移動\t" + path + "\t" + chosen);
        return true;
    } catch (const std::exception& e) {
        dlog(std::string("e, ") + e.what());
        return false;
    }
}

}  // namespace kelbrin

// The share of the Windows tests under Wine: support/share_side.sh, started on the Linux side,
// mounts slowfs and maps it to a free drive letter of the prefix.
#include <windows.h>

#include <cctype>
#include <sstream>
#include <stdexcept>

#include "support/share_side.h"
#include "support/slowfs_mount.h"

namespace kelbrin::test {
namespace {

// The `index`th figure of slowfs's count file: the requests, then the folders opened.
unsigned long counted(const std::string& file, size_t index) {
    std::istringstream figures(exists(file) ? read_file(file) : "0 0");
    unsigned long figure = 0;
    for (size_t i = 0; i <= index; ++i) figures >> figure;
    return figure;
}

std::string ask_linux_side(const std::string& replies, const std::vector<std::string>& args) {
    return ask_share_side(KELBRIN_SHARE_SIDE, replies, args);
}

}  // namespace

SlowFsMount::SlowFsMount(const std::string& source, const std::vector<std::string>& options) {
    const std::string source_path = side_path(source);
    if (source_path.empty() || side_path(state_.path).empty()) {
        error = "not under Wine: no Linux side to mount a share";
        return;
    }
    std::vector<std::string> args = {"mount", KELBRIN_SLOWFS, source_path, side_path(state_.path)};
    args.insert(args.end(), options.begin(), options.end());
    mounted_ = true;
    std::string reply = ask_linux_side(state_.path, args);
    if (reply.size() == 4 && reply.starts_with("ok ")) {
        path = std::string(1, static_cast<char>(std::toupper(reply[3]))) + ":\\";
        return;
    }
    error = reply.empty() ? "the Linux side did not answer" : reply.substr(reply.find(' ') + 1);
}

SlowFsMount::~SlowFsMount() {
    // The mount point is outside the state folder: removing that never reaches into the share.
    if (mounted_) ask_linux_side(state_.path, {"unmount", side_path(state_.path)});
}

void SlowFsMount::kill_daemon() {
    if (ask_linux_side(state_.path, {"kill", side_path(state_.path)}) != "ok") {
        throw std::runtime_error("the share's process could not be killed");
    }
}

void SlowFsMount::stall() {
    if (ask_linux_side(state_.path, {"stop", side_path(state_.path)}) != "ok") {
        throw std::runtime_error("the share's process could not be stopped");
    }
}

void SlowFsMount::resume() {
    if (ask_linux_side(state_.path, {"cont", side_path(state_.path)}) != "ok") {
        throw std::runtime_error("the share's process could not be resumed");
    }
}

unsigned long SlowFsMount::requests() const {
    return counted(state_ / "requests", 0);
}

unsigned long SlowFsMount::folders_opened() const {
    return counted(state_ / "requests", 1);
}

void Links::make(const std::string& target, const std::string& link) {
    const size_t cut = link.find_last_of("\\/");
    std::string at = side_path(link.substr(0, cut)) + "/" + link.substr(cut + 1);
    TempDir replies;
    if (ask_linux_side(replies.path, {"link", side_path(target), at}) != "ok") {
        throw std::runtime_error("cannot link " + link);
    }
    made_.push_back(std::move(at));
}

Links::~Links() {
    if (made_.empty()) return;
    std::vector<std::string> args = {"unlink"};
    args.insert(args.end(), made_.begin(), made_.end());
    TempDir replies;
    ask_linux_side(replies.path, args);
}

}  // namespace kelbrin::test

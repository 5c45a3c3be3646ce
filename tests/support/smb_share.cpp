/*
 * Runs an SMB share for a test by sending commands to a script and reading its one-line replies.
 * Each command names the state folder, which is how the script finds the share it belongs to. The
 * constructor sends "start" and sorts the reply into a usable path, a reason to skip or a throw;
 * the control methods accept no reply but "ok".
 */
#include "support/smb_share.h"

#include <stdexcept>

#include "support/share_side.h"

namespace kelbrin::test {

SmbShare::SmbShare(const std::string& source) {
    std::vector<std::string> args = {"start", side_path(state_.path), side_path(source)};
    if (ON_WINE) args.push_back("wine");
    // Set before asking, so that the destructor sends "end" after a skip as well.
    started_ = true;
    const std::string reply = ask(args);
    if (reply.starts_with("ok ")) {
        // Under Wine the reply carries a bare drive letter: "ok s" becomes "s:\".
        path = ON_WINE ? reply.substr(3) + ":\\" : reply.substr(3);
        return;
    }
    if (reply.starts_with("skip ")) {
        error = reply.substr(5);
        return;
    }
    throw std::runtime_error("the SMB share did not start: " + reply);
}

SmbShare::~SmbShare() {
    if (started_) ask({"end", side_path(state_.path)});
}

std::string SmbShare::ask(const std::vector<std::string>& args) {
    return ask_share_side(KELBRIN_SMB_SHARE, state_.path, args);
}

void SmbShare::ask_or_throw(const std::vector<std::string>& args) {
    std::string reply = ask(args);
    if (reply != "ok") throw std::runtime_error("smb_share.sh " + args.front() + ": " + reply);
}

void SmbShare::stop_server() {
    ask_or_throw({"stop", side_path(state_.path)});
}

void SmbShare::resume_server() {
    ask_or_throw({"cont", side_path(state_.path)});
}

void SmbShare::kill_server() {
    ask_or_throw({"kill", side_path(state_.path)});
}

void SmbShare::kill_client() {
    ask_or_throw({"kill-client", side_path(state_.path)});
}

void SmbShare::end_client() {
    ask_or_throw({"exit-client", side_path(state_.path)});
}

void SmbShare::put(const std::string& name, const std::string& bytes) {
    // Lives until the reply is in, so the script can still read the bytes.
    TempDir local;
    write_file(local / "bytes", bytes);
    ask_or_throw({"put", side_path(state_.path), name, side_path(local / "bytes")});
}

// The first line of client.pid; read_file throws when there is no such file.
std::string SmbShare::client_process() const {
    std::string id = read_file(state_ / "client.pid");
    return id.substr(0, id.find('\n'));
}

}  // namespace kelbrin::test

/*
 * Mounts a slowfs file system over a source folder for the length of a test and reads the request
 * counts its daemon writes. The constructor starts the daemon and waits until the mount shows;
 * path is set only then, and error otherwise. The destructor unmounts and ends the daemon.
 */
#include "support/slowfs_mount.h"

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace kelbrin::test {
namespace {

// The `index`th figure of slowfs's count file: the requests, then the folders opened.
unsigned long counted(const std::string& file, size_t index) {
    // A count file that does not exist yet reads as zero for both figures. With "12 3", index 0
    // gives 12 and index 1 gives 3.
    std::istringstream figures(exists(file) ? read_file(file) : "0 0");
    unsigned long figure = 0;
    for (size_t i = 0; i <= index; ++i) figures >> figure;
    return figure;
}

dev_t device_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

}  // namespace

SlowFsMount::SlowFsMount(const std::string& source, const std::vector<std::string>& options) {
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        error = "FUSE is not available here (/dev/fuse cannot be opened)";
        return;
    }
    std::string mount_point = where_ / "mnt";
    make_dirs(mount_point);
    std::vector<std::string> args = {KELBRIN_SLOWFS, source, mount_point, "--count",
                                     where_ / "requests"};
    args.insert(args.end(), options.begin(), options.end());
    // Others than root (a test's unprivileged child) may use the mount; the kernel checks
    // their rights on the files' own modes.
    args.insert(args.end(), {"-o", "allow_other,default_permissions"});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&daemon_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        error = "cannot start slowfs";
        daemon_ = -1;
        return;
    }
    // Until the mount is up, the mount point lies on the same device as its parent folder; a
    // different device number shows that it has come. A 0 means stat failed, which must not count
    // as mounted.
    dev_t parent = device_of(where_.path);
    for (int tries = 0; tries < 1000; ++tries) {
        if (device_of(mount_point) != parent && device_of(mount_point) != 0) {
            path = mount_point;
            return;
        }
        int status = 0;
        // Any exit during the wait counts as a failed mount. The process is reaped here, so
        // daemon_ is reset to keep the destructor from signalling a process id that may be in use
        // again.
        if (waitpid(daemon_, &status, WNOHANG) == daemon_) {
            daemon_ = -1;
            error = "slowfs could not mount (no right to mount a FUSE file system here?)";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error = "slowfs did not mount within 10 s";
}

SlowFsMount::~SlowFsMount() {
    std::string mount_point = where_ / "mnt";
    // A lazy unmount: it succeeds even while a test still holds a file of the mount open.
    umount2(mount_point.c_str(), MNT_DETACH);
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
    }
}

void SlowFsMount::kill_daemon() {
    if (daemon_ <= 0) return;
    // Ends the daemon without an unmount: the mount point stays, with nobody answering, until the
    // destructor detaches it.
    kill(daemon_, SIGKILL);
    waitpid(daemon_, nullptr, 0);
    daemon_ = -1;
}

unsigned long SlowFsMount::requests() const {
    return counted(where_ / "requests", 0);
}

unsigned long SlowFsMount::folders_opened() const {
    return counted(where_ / "requests", 1);
}

void Links::make(const std::string& target, const std::string& link) {
    std::filesystem::create_symlink(target, link);
    // Recorded only once the link exists, as create_symlink throws on failure; the destructor thus
    // leaves alone a file that was already there.
    made_.push_back(link);
}

Links::~Links() {
    // unlink removes the link itself, not its target.
    for (const std::string& link : made_) unlink(link.c_str());
}

}  // namespace kelbrin::test

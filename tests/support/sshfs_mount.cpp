#include "support/sshfs_mount.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

extern char** environ;

namespace kelbrin::test {
namespace {

constexpr const char* SSHD = "/usr/sbin/sshd";
constexpr const char* SSHFS = "/usr/bin/sshfs";
constexpr const char* SSH_KEYGEN = "/usr/bin/ssh-keygen";
// sshd, started as root, insists on this folder for its unprivileged child, as its own service
// makes it on start.
constexpr const char* PRIVSEP_FOLDER = "/run/sshd";

// Starts `args` with its output and errors appended to `log`; -1 when it cannot start.
pid_t spawn(std::vector<std::string> args, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool ran(std::vector<std::string> args, const std::string& log) {
    pid_t pid = spawn(std::move(args), log);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Waits up to 10 s for `ready`; false at once when `pid` ends first (it is reaped: set to -1).
bool wait_for(const std::function<bool()>& ready, pid_t& pid) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (ready()) return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void end(pid_t& pid, int signal) {
    if (pid <= 0) return;
    kill(pid, signal);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// A port of the loopback that nobody listens on now; another may take it before sshd does.
std::string free_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                 getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    close(fd);
    return bound ? std::to_string(ntohs(address.sin_port)) : "";
}

dev_t device_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

std::string user_name() {
    const passwd* user = getpwuid(getuid());
    return user != nullptr ? user->pw_name : "root";
}

}  // namespace

SshfsMount::SshfsMount(const std::string& source, long delay_us) {
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        error = "FUSE is not available here (/dev/fuse cannot be opened)";
        return;
    }
    for (const char* program : {SSHD, SSHFS, SSH_KEYGEN}) {
        if (access(program, X_OK) != 0) {
            error = std::string("no ") + program + " (install openssh-server and sshfs)";
            return;
        }
    }
    if (start_sshd() && start_relay(delay_us)) mount(source);
}

bool SshfsMount::start_sshd() {
    const std::string log = where_ / "sshd.log";
    for (const char* key : {"host_key", "user_key"}) {
        if (!ran({SSH_KEYGEN, "-q", "-t", "ed25519", "-N", "", "-f", where_ / key}, log)) {
            error = "ssh-keygen failed: " + read_file(log);
            return false;
        }
    }
    write_file(where_ / "authorized_keys", read_file(where_ / "user_key.pub"));
    mkdir(PRIVSEP_FOLDER, 0755);
    // Another process may take the free port first: sshd then ends, and a new port is tried.
    for (int tries = 0; tries < 5; ++tries) {
        sshd_port_ = free_port();
        write_file(where_ / "sshd_config",
                   "ListenAddress 127.0.0.1\n"
                   "Port " +
                       sshd_port_ + "\n" + "HostKey " + (where_ / "host_key") + "\n" +
                       "AuthorizedKeysFile " + (where_ / "authorized_keys") + "\n" +
                       "PidFile none\n"
                       "UsePAM no\n"
                       "StrictModes no\n"
                       "PasswordAuthentication no\n"
                       "KbdInteractiveAuthentication no\n"
                       "PermitRootLogin prohibit-password\n"
                       "Subsystem sftp internal-sftp\n");
        write_file(log, "");
        sshd_ = spawn({SSHD, "-D", "-e", "-f", where_ / "sshd_config"}, log);
        if (sshd_ <= 0) break;
        auto listening = [&] {
            return read_file(log).find("Server listening") != std::string::npos;
        };
        if (wait_for(listening, sshd_)) return true;
        end(sshd_, SIGTERM);
    }
    error = "sshd did not start: " + read_file(log);
    return false;
}

bool SshfsMount::start_relay(long delay_us) {
    const std::string port_file = where_ / "relay_port";
    relay_ =
        spawn({KELBRIN_DELAY_RELAY, sshd_port_, port_file, "--delay-us", std::to_string(delay_us)},
              where_ / "relay.log");
    if (relay_ > 0 && wait_for([&] { return exists(port_file); }, relay_)) {
        relay_port_ = read_file(port_file);
        relay_port_.erase(relay_port_.find_last_not_of('\n') + 1);
        return true;
    }
    error = "the relay did not start: " + read_file(where_ / "relay.log");
    return false;
}

bool SshfsMount::mount(const std::string& source) {
    const std::string mount_point = where_ / "mnt";
    make_dirs(mount_point);
    const std::string log = where_ / "sshfs.log";
    // No ssh configuration of the system or the user: only the key, host and port given here.
    std::string options = "IdentityFile=" + (where_ / "user_key") +
                          ",IdentitiesOnly=yes,BatchMode=yes,LogLevel=ERROR"
                          ",UserKnownHostsFile=" +
                          (where_ / "known_hosts") +
                          ",StrictHostKeyChecking=accept-new"
                          // Every listing goes over the link, as on a share without a cache.
                          ",dir_cache=no";
    sshfs_ = spawn({SSHFS, "-f", "-F", "/dev/null", "-p", relay_port_, "-o", options,
                    user_name() + "@127.0.0.1:" + source, mount_point},
                   log);
    dev_t parent = device_of(where_.path);
    auto mounted = [&] { return device_of(mount_point) != parent && device_of(mount_point) != 0; };
    if (sshfs_ > 0 && wait_for(mounted, sshfs_)) {
        path = mount_point;
        return true;
    }
    error = "sshfs did not mount: " + read_file(log);
    return false;
}

SshfsMount::~SshfsMount() {
    // A lazy unmount: it succeeds even while a test still holds a folder of the mount open.
    if (!path.empty()) umount2(path.c_str(), MNT_DETACH);
    end(sshfs_, SIGTERM);
    end(relay_, SIGKILL);
    end(sshd_, SIGTERM);
}

void SshfsMount::cut() {
    end(relay_, SIGKILL);
}

}  // namespace kelbrin::test

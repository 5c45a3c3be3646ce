// A file system with latency, for tests and benchmarks: it passes a real folder through and waits
// a set time for every request, as a file server does per round trip. It can also list folders
// without file types (as some network file systems do), slow down reads, answer chosen paths
// with an error, and count the requests it served, among them the folders it opened, and the
// most it had in flight at once. Like a file server, it answers every request as it comes,
// however many are in flight.
//   slowfs SOURCE MOUNTPOINT [--delay-us N] [--read-delay-us N] [--untyped]
//          [--fail PATH:ERRNO]... [--count FILE] [FUSE options, e.g. -o allow_other]
// It runs in the foreground, multi-threaded, until unmounted (fusermount3 -u) or killed; PATH in
// --fail is relative to SOURCE ("/a/b"), and covers everything below it; ERRNO is a name
// (EIO, EACCES, ENOTCONN, ESTALE, ENOENT, EPERM, ENOSPC) or a number.
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Settings {
    std::string source;
    long delay_us = 0;
    long read_delay_us = 0;
    bool untyped = false;
    std::vector<std::pair<std::string, int>> failures;
    std::string count_file;
};

Settings settings;
std::atomic<unsigned long> requests{0};
std::atomic<unsigned long> folders_opened{0};
// The requests waiting at once, and the most there were.
std::atomic<unsigned long> in_flight{0};
std::atomic<unsigned long> most_in_flight{0};

void wait_us(long us) {
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// True for the prefix itself and whatever lies below it: "/a/b" covers "/a/b" and "/a/b/c", but
// not "/a/bc", where the character after the prefix is 'c'. The comparison runs first because a
// match proves that path has at least n characters, which keeps path[n] in bounds. An empty prefix
// covers every path that starts with a slash.
bool covers(const std::string& prefix, const char* path) {
    size_t n = prefix.size();
    return std::strncmp(path, prefix.c_str(), n) == 0 && (path[n] == '\0' || path[n] == '/');
}

// Every request: one round trip's wait, one count, and the error chosen for its path, if any.
int arrive(const char* path) {
    requests.fetch_add(1, std::memory_order_relaxed);
    unsigned long now = in_flight.fetch_add(1) + 1;
    for (unsigned long most = most_in_flight.load(); now > most;) {
        if (most_in_flight.compare_exchange_weak(most, now)) break;
    }
    wait_us(settings.delay_us);
    in_flight.fetch_sub(1);
    for (const auto& [prefix, error] : settings.failures) {
        if (covers(prefix, path)) return -error;
    }
    return 0;
}

// FUSE paths start with a slash, so plain joining works: source "/srv" and "/a" give "/srv/a".
std::string real(const char* path) {
    return settings.source + path;
}

// Turns the -1 convention of system calls into the negative errno FUSE expects. Pass the call
// itself as the argument, so that nothing can change errno in between.
int result(int rc) {
    return rc == -1 ? -errno : 0;
}

// A macro, because it has to return from the handler that uses it; the do/while makes it a single
// statement. It belongs before any resource is acquired, since the early return would leak it.
#define ARRIVE(path)                                  \
    do {                                              \
        if (int failed = arrive(path)) return failed; \
    } while (0)

int fs_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
    ARRIVE(path);
    // An open file is asked through its descriptor, which still works after the name was removed.
    if (fi != nullptr) return result(fstat(static_cast<int>(fi->fh), st));
    // Links are described as themselves; the kernel follows them by calling readlink.
    return result(lstat(real(path).c_str(), st));
}

int fs_readlink(const char* path, char* buffer, size_t size) {
    ARRIVE(path);
    // readlink adds no terminator, so one byte is kept back for it. A longer target is cut to size
    // - 1 bytes.
    ssize_t n = readlink(real(path).c_str(), buffer, size - 1);
    if (n == -1) return -errno;
    buffer[n] = '\0';
    return 0;
}

int fs_opendir(const char* path, fuse_file_info* fi) {
    ARRIVE(path);
    folders_opened.fetch_add(1, std::memory_order_relaxed);
    DIR* dir = opendir(real(path).c_str());
    if (dir == nullptr) return -errno;
    fi->fh = reinterpret_cast<uintptr_t>(dir);
    return 0;
}

int fs_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
               fuse_readdir_flags) {
    ARRIVE(path);
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    // Each call lists the folder from its start, because the offset argument is ignored and fill
    // is always given offset 0, which has libfuse collect the whole listing.
    rewinddir(dir);
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        // A zero mode reaches the kernel as DT_UNKNOWN: the reader must ask for the type.
        if (!settings.untyped) st.st_mode = DTTOIF(entry->d_type);
        if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
    }
    return -errno;
}

int fs_releasedir(const char*, fuse_file_info* fi) {
    // Counted by hand instead of through arrive, which could return a chosen error before the
    // stream is closed. Releasing therefore neither waits nor fails.
    requests.fetch_add(1, std::memory_order_relaxed);
    closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

int fs_mkdir(const char* path, mode_t mode) {
    ARRIVE(path);
    return result(mkdir(real(path).c_str(), mode));
}

int fs_unlink(const char* path) {
    ARRIVE(path);
    return result(unlink(real(path).c_str()));
}

int fs_rmdir(const char* path) {
    ARRIVE(path);
    return result(rmdir(real(path).c_str()));
}

int fs_symlink(const char* target, const char* path) {
    ARRIVE(path);
    // The target is stored as the text given, without the source folder in front; only the link's
    // own place is mapped.
    return result(symlink(target, real(path).c_str()));
}

int fs_rename(const char* from, const char* to, unsigned int flags) {
    ARRIVE(from);
    // The new name passes through arrive too, so --fail works on either side. A rename that fails
    // on neither waits twice and counts as two requests: at --delay-us 1000 it takes at least 2
    // ms.
    if (int failed = arrive(to)) return failed;
    return result(renameat2(AT_FDCWD, real(from).c_str(), AT_FDCWD, real(to).c_str(), flags));
}

int fs_link(const char* from, const char* to) {
    ARRIVE(from);
    return result(link(real(from).c_str(), real(to).c_str()));
}

int fs_chmod(const char* path, mode_t mode, fuse_file_info*) {
    ARRIVE(path);
    return result(chmod(real(path).c_str(), mode));
}

int fs_chown(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
    ARRIVE(path);
    return result(lchown(real(path).c_str(), uid, gid));
}

int fs_truncate(const char* path, off_t size, fuse_file_info* fi) {
    ARRIVE(path);
    if (fi != nullptr) return result(ftruncate(static_cast<int>(fi->fh), size));
    return result(truncate(real(path).c_str(), size));
}

int fs_utimens(const char* path, const timespec times[2], fuse_file_info* fi) {
    ARRIVE(path);
    if (fi != nullptr) return result(futimens(static_cast<int>(fi->fh), times));
    return result(utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int fs_open(const char* path, fuse_file_info* fi) {
    ARRIVE(path);
    int fd = open(real(path).c_str(), fi->flags & ~O_NOFOLLOW);
    if (fd == -1) return -errno;
    // The descriptor stays in the handle for reads, writes and syncs until fs_release closes it.
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int fs_create(const char* path, mode_t mode, fuse_file_info* fi) {
    ARRIVE(path);
    int fd = open(real(path).c_str(), fi->flags, mode);
    if (fd == -1) return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int fs_read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    ARRIVE(path);
    // Comes on top of the general delay: 1000 and 500 make each read wait 1500 microseconds.
    wait_us(settings.read_delay_us);
    // pread takes its own offset and leaves the descriptor's position alone, so threads can share
    // one open file.
    ssize_t n = pread(static_cast<int>(fi->fh), buffer, size, offset);
    return n == -1 ? -errno : static_cast<int>(n);
}

int fs_write(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    ARRIVE(path);
    ssize_t n = pwrite(static_cast<int>(fi->fh), buffer, size, offset);
    return n == -1 ? -errno : static_cast<int>(n);
}

int fs_statfs(const char* path, struct statvfs* st) {
    ARRIVE(path);
    return result(statvfs(real(path).c_str(), st));
}

int fs_flush(const char* path, fuse_file_info*) {
    ARRIVE(path);
    // Nothing is buffered here, as fs_write hands its data straight to pwrite; a flush costs just
    // the round trip.
    return 0;
}

int fs_release(const char*, fuse_file_info* fi) {
    // As in fs_releasedir, no chosen error may keep the descriptor from being closed.
    requests.fetch_add(1, std::memory_order_relaxed);
    close(static_cast<int>(fi->fh));
    return 0;
}

int fs_fsync(const char* path, int datasync, fuse_file_info* fi) {
    ARRIVE(path);
    int fd = static_cast<int>(fi->fh);
    return result(datasync != 0 ? fdatasync(fd) : fsync(fd));
}

int fs_access(const char* path, int mask) {
    ARRIVE(path);
    return result(access(real(path).c_str(), mask));
}

// The count, written to --count FILE whenever it changed, so that a test can read it between
// two refreshes without stopping the file system.
std::mutex count_lock;
std::condition_variable count_stop;
// Guarded by count_lock.
bool stopping = false;
std::thread count_writer;

// The requests, the folders opened and the most requests in flight at once, on one line.
void write_count(unsigned long count, unsigned long opened) {
    std::string temporary = settings.count_file + ".new";
    if (FILE* file = std::fopen(temporary.c_str(), "w")) {
        std::fprintf(file, "%lu %lu %lu\n", count, opened, most_in_flight.load());
        std::fclose(file);
        std::rename(temporary.c_str(), settings.count_file.c_str());
    }
}

void keep_count_written() {
    unsigned long written = ~0UL;
    std::unique_lock lock(count_lock);
    while (true) {
        unsigned long now = requests.load();
        if (now != written) write_count(written = now, folders_opened.load());
        if (stopping) return;
        count_stop.wait_for(lock, std::chrono::milliseconds(20));
    }
}

void* fs_init(fuse_conn_info*, fuse_config* config) {
    // Every request goes to the file system, as on a share without client caching: the
    // latency then shows in every walk, not only in the first.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->use_ino = 1;
    // Started here, not in main, so that a failed mount leaves no thread behind.
    if (!settings.count_file.empty()) count_writer = std::thread(keep_count_written);
    return nullptr;
}

void fs_destroy(void*) {
    // Without --count no thread was started.
    if (!count_writer.joinable()) return;
    {
        // The lock must be released before the join: the writer needs it to come out of its wait.
        std::lock_guard lock(count_lock);
        stopping = true;
    }
    count_stop.notify_all();
    count_writer.join();
}

int errno_named(const std::string& name) {
    static const std::map<std::string, int> names = {
        {"EIO", EIO},       {"EACCES", EACCES}, {"ENOTCONN", ENOTCONN}, {"ESTALE", ESTALE},
        {"ENOENT", ENOENT}, {"EPERM", EPERM},   {"ENOSPC", ENOSPC}};
    auto found = names.find(name);
    // Other text is read as a decimal number, so "5" gives 5. The value stays positive; arrive
    // negates it.
    return found != names.end() ? found->second : std::atoi(name.c_str());
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: slowfs SOURCE MOUNTPOINT [--delay-us N] [--read-delay-us N] "
                 "[--untyped] [--fail PATH:ERRNO]... [--count FILE] [FUSE options]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) usage();
    char resolved[PATH_MAX];
    if (realpath(argv[1], resolved) == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    settings.source = resolved;
    if (settings.source == "/") settings.source.clear();
    // libfuse serves 10 requests at once unless told otherwise: a walker with more in flight
    // would measure the server, not itself.
    std::vector<char*> fuse_args = {argv[0], argv[2], const_cast<char*>("-f"),
                                    const_cast<char*>("-o"), const_cast<char*>("max_threads=1024")};
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        if (arg == "--delay-us" && has_value) {
            settings.delay_us = std::atol(argv[++i]);
        } else if (arg == "--read-delay-us" && has_value) {
            settings.read_delay_us = std::atol(argv[++i]);
        } else if (arg == "--untyped") {
            settings.untyped = true;
        } else if (arg == "--count" && has_value) {
            settings.count_file = argv[++i];
        } else if (arg == "--fail" && has_value) {
            std::string failure = argv[++i];
            size_t colon = failure.rfind(':');
            if (colon == std::string::npos) usage();
            settings.failures.emplace_back(failure.substr(0, colon),
                                           errno_named(failure.substr(colon + 1)));
        } else if (arg.rfind("--", 0) == 0) {
            usage();
        } else {
            fuse_args.push_back(argv[i]);
        }
    }
    fuse_operations ops{};
    ops.getattr = fs_getattr;
    ops.readlink = fs_readlink;
    ops.mkdir = fs_mkdir;
    ops.unlink = fs_unlink;
    ops.rmdir = fs_rmdir;
    ops.symlink = fs_symlink;
    ops.rename = fs_rename;
    ops.link = fs_link;
    ops.chmod = fs_chmod;
    ops.chown = fs_chown;
    ops.truncate = fs_truncate;
    ops.open = fs_open;
    ops.read = fs_read;
    ops.write = fs_write;
    ops.statfs = fs_statfs;
    ops.flush = fs_flush;
    ops.release = fs_release;
    ops.fsync = fs_fsync;
    ops.opendir = fs_opendir;
    ops.readdir = fs_readdir;
    ops.releasedir = fs_releasedir;
    ops.init = fs_init;
    ops.destroy = fs_destroy;
    ops.access = fs_access;
    ops.create = fs_create;
    ops.utimens = fs_utimens;
    return fuse_main(static_cast<int>(fuse_args.size()), fuse_args.data(), &ops, nullptr);
}

// The least a walk can do, as the scan benchmark's floor: opendir/readdir down the tree relative
// to each open folder, counting the files, with nothing else (no names built, no filter).
// readdir_walk FOLDER
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

long walk(int fd) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return 0;
    }
    long files = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_type != DT_DIR) {
            ++files;
        } else if (entry->d_name[0] != '.') {
            int child = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child >= 0) files += walk(child);
        }
    }
    closedir(dir);
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: readdir_walk FOLDER\n", stderr);
        return 2;
    }
    int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 1;
    std::printf("%ld\n", walk(fd));
    return 0;
}

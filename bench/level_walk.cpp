// The floor of any walk of a share whose every request is a round trip: the tree one level at a
// time, every folder of a level opened and listed at once, then every entry of the level whose
// type the listing lacks asked at once, each request on a thread of its own (up to 1,024). What
// is left is the depth: a walk that must list a folder before it knows its sub-folders can do no
// better. Counts the files, with nothing else.
// level_walk FOLDER
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t MOST_THREADS = 1024;

struct Entry {
    std::string path;
    unsigned char type;
};

// Runs job(i) for every i below n, as many at once as there are threads.
template <typename Job>
void all_at_once(size_t n, const Job& job) {
    std::atomic<size_t> next = 0;
    auto work = [&] {
        for (size_t i; (i = next++) < n;) job(i);
    };
    std::vector<std::thread> threads;
    for (size_t t = 0; t < std::min(n, MOST_THREADS); ++t) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
}

// The entries of the folder, "." and ".." left out.
std::vector<Entry> listed(const std::string& folder) {
    std::vector<Entry> entries;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({folder + "/" + name, entry->d_type});
    }
    closedir(dir);
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: level_walk FOLDER\n", stderr);
        return 2;
    }
    long files = 0;
    std::vector<std::string> level = {argv[1]};
    while (!level.empty()) {
        std::vector<std::vector<Entry>> listings(level.size());
        all_at_once(level.size(), [&](size_t i) { listings[i] = listed(level[i]); });
        std::vector<Entry*> unknown;
        for (auto& listing : listings) {
            for (Entry& entry : listing) {
                if (entry.type == DT_UNKNOWN) unknown.push_back(&entry);
            }
        }
        all_at_once(unknown.size(), [&](size_t i) {
            struct stat st {};
            bool folder = lstat(unknown[i]->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            unknown[i]->type = folder ? DT_DIR : DT_REG;
        });
        std::vector<std::string> below;
        for (auto& listing : listings) {
            for (Entry& entry : listing) {
                if (entry.type == DT_DIR) {
                    below.push_back(std::move(entry.path));
                } else {
                    ++files;
                }
            }
        }
        level = std::move(below);
    }
    std::printf("%ld\n", files);
    return 0;
}

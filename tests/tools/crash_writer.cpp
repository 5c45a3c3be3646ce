// Writes numbered journal entries, settings values and diagnostic lines in a loop, from the
// number given on, and prints each number on standard output once all three are written.
// The crash test kills it at random moments and then checks the files it leaves.
// Usage: crash_writer FIRST_NUMBER
#include <unistd.h>

#include <string>

#include "app/dlog.h"
#include "journal/journal.h"
#include "settings/store.h"

namespace {

// 35 fields, every one of them carrying the number, so that a mixed record shows.
std::string settings_text(const std::string& number) {
    std::string text;
    for (int field = 0; field < 35; ++field) {
        if (field > 0) text += ',';
        text += "/home/user/folder-" + std::to_string(field) + "/" + number;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    for (unsigned long n = std::stoul(argv[1]);; ++n) {
        std::string number = std::to_string(n);
        kelbrin::mlog("済\t/home/user/task-" + number + ".txt\t/home/user/済/2601/task-" + number +
                      ".txt");
        kelbrin::write_settings_value(settings_text(number));
        kelbrin::dlog("-, crash writer, " + number);
        std::string line = number + "\n";
        if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return 1;
        }
    }
}

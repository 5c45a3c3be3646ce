// The file and log helpers of the tests, the same on every platform.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/codepage.h"
#include "support/test_support.h"
#include "tasks/scan.h"

namespace fs = std::filesystem;

namespace kelbrin::test {

// Replaces what the file held. Binary mode keeps line ends as given on Windows too. The parent
// folder must exist already; make_file creates it.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(file_system_path(path), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << bytes;
}

void make_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(file_system_path(path).parent_path());
    write_file(path, bytes);
}

std::string read_file(const std::string& path) {
    std::ifstream in(file_system_path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Looks at the entry itself without following links, so a dangling link exists. An error other
// than absence, such as a folder that may not be searched, counts as not existing.
bool exists(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(file_system_path(path), ec).type() != fs::file_type::not_found && !ec;
}

void make_dirs(const std::string& path) {
    fs::create_directories(file_system_path(path));
}

// Only the folder's direct entries, as UTF-8. They are sorted by bytes because a directory
// iterator gives them in no set order.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file_system_path(folder))) {
        std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The messages of the log without their prefixes, oldest first; none when there is no log yet.
std::vector<std::string> log_messages() {
    std::string path = diagnostic_log_file();
    std::vector<std::string> out;
    if (!exists(path)) return out;
    auto text = cp932_decode(read_file(path));
    if (!text) throw std::runtime_error("log is not code page 932");
    std::string line;
    for (size_t i = 0; i < text->size(); ++i) {
        char c = (*text)[i];
        // Only CR LF ends a line: a lone CR or LF stays part of the message. Text after the last
        // CR LF is left out, as a line not yet finished.
        if (c == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') {
            // "yy/mm/dd hh:mm:ss, nnnn, " precedes the message.
            size_t second = line.find(", ", line.find(", ") + 2);
            // Cuts at the second ", " only, so commas in the message survive: "24/01/02 03:04:05,
            // 0012, a, b" gives "a, b". A line with fewer than two is kept whole.
            out.push_back(second == std::string::npos ? line : line.substr(second + 2));
            line.clear();
            ++i;
        } else {
            line += c;
        }
    }
    return out;
}

namespace {

// Unlike log_messages, this keeps an unfinished last line: "a\r\nb" gives "a" and "b", while
// "a\r\n" gives just "a".
std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        out.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

}  // namespace

std::vector<std::string> journal_entries() {
    std::string path = journal_file();
    if (!exists(path)) return {};
    auto text = cp932_decode(read_file(path));
    if (!text) throw std::runtime_error("journal is not code page 932");
    std::vector<std::string> lines = crlf_lines(*text);
    std::vector<std::string> out;
    // The first two lines are not entries. From each later one, the text up to and including its
    // first tab is dropped.
    for (size_t i = 2; i < lines.size(); ++i) {
        size_t tab = lines[i].find('\t');
        out.push_back(tab == std::string::npos ? lines[i] : lines[i].substr(tab + 1));
    }
    return out;
}

// `before` is the size of log_messages() taken earlier. It is capped at the present size, so a log
// that has since become shorter gives an empty list rather than an invalid range.
std::vector<std::string> lines_since(size_t before) {
    auto all = log_messages();
    return {all.begin() + static_cast<long>(std::min(before, all.size())), all.end()};
}

std::string last_entry() {
    auto entries = journal_entries();
    return entries.empty() ? "" : entries.back();
}

std::vector<std::string> walked_tasks(const std::string& folder, std::string_view filter,
                                      Date today) {
    std::vector<std::string> found;
    for_each_task(folder, filter, today, [&](const std::string& path) {
        found.push_back(path);
        return true;
    });
    return found;
}

std::optional<std::vector<std::string>> shared_walks_tasks(const std::string& folder,
                                                           std::string_view filter, Date today,
                                                           size_t walks) {
    // Sized once and never grown: `contexts` holds the addresses of its elements, which a
    // reallocation would leave dangling.
    std::vector<std::vector<std::string>> by_walk(walks);
    std::vector<void*> contexts;
    for (auto& found : by_walk) contexts.push_back(&found);
    // Captures nothing, so its list arrives through `context`. Each context has a list of its own,
    // and none is written through two of them.
    auto keep = [](void* context, const FoundTask& task) {
        static_cast<std::vector<std::string>*>(context)->push_back(task.path);
        return true;
    };
    if (!for_each_task_shared(folder, filter, today, keep, contexts)) return std::nullopt;
    std::vector<std::string> all;
    for (const auto& found : by_walk) all.insert(all.end(), found.begin(), found.end());
    // Sorted, so the result does not depend on which walk found which task. Duplicates stay, so a
    // task handed to two walks shows up twice.
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace kelbrin::test

// Shortcuts made from the clipboard and from drops, on the real window with the real clipboard.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "app/boxes.h"
#include "operations/operations.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/shell_link.h"
#include "support/gui_support.h"
#include "tasks/refresh.h"
#include "tk/tcl.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/lnkinfo.h"
#endif

namespace kelbrin {
namespace {

using test::exists;
using test::log_messages;
using test::native;
using test::read_file;
using test::write_file;

class ShortcutCreation : public test::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        in = native(work + "/in");
        dest = native(work + "/dest");
        test::make_dirs(in);
        test::make_dirs(dest);
    }

    // The window listing `dest`, which is also the destination folder; date boxes at 26/1/20.
    void open_window(const std::string& label = "") {
        start_on_20_january_2026({dest, in}, dest, dest, label);
    }

    // Another program copies the text: the window no longer serves its own.
    void copy(const std::string& text) {
        tk::call({"clipboard", "clear"});
        tk::call({"clipboard", "append", "--", text});
    }

    // The user drops files from a file manager on the "select operation" frame: tkdnd reads
    // their URIs, and runs the frame's <<Drop>> script at global level with %D replaced by
    // the files it read; the script's result is the action reported back.
    std::string drop(const std::vector<std::string>& files) {
        std::string data;
        if (tcl("info commands ::tkdnd::xdnd::_normalise_data").empty()) {
            std::vector<std::string> words = {"list"};
            words.insert(words.end(), files.begin(), files.end());
            data = tk::call(words);
        } else {
            std::string uris;
            for (const auto& file : files) uris += file_url(file) + "\r\n";
            data = tk::call({"::tkdnd::xdnd::_normalise_data", "text/uri-list", uris});
        }
        std::string map = tk::call({"list", "%D", tk::call({"list", data})});
        std::string script = tk::call({"string", "map", map, tcl("bind .f.op <<Drop>>")});
        return tk::call({"uplevel", "#0", script});
    }

    std::vector<std::string> dest_names() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(test::file_system_path(dest))) {
            std::u8string name = e.path().filename().u8string();
            names.emplace_back(name.begin(), name.end());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The journal's text ("" while there is none).
    std::string journal() {
        std::string path = test::journal_file();
        return exists(path) ? cp932_decode(read_file(path)).value_or("undecodable") : "";
    }
    // Each shortcut made is journaled as the last entry (a source of several lines ends it).
    void expect_journal_entry(const std::string& shortcut, const std::string& source) {
        std::string text = journal();
        EXPECT_TRUE(text.ends_with("\t作成\t" + shortcut + "\t" + source + "\r\n")) << text;
    }

    // The diagnostic lines written since `from` lines were there.
    std::vector<std::string> lines_since(size_t from) {
        auto lines = log_messages();
        return std::vector<std::string>(
            lines.begin() + static_cast<long>(std::min(from, lines.size())), lines.end());
    }

    std::string in;
    std::string dest;
};

// The file holds a shortcut to this target and working directory ("" = none written): lnkinfo
// reads it where it is installed (Linux), our own reader elsewhere.
void expect_link(const std::string& file, const std::string& target,
                 const std::string& working_directory) {
    SCOPED_TRACE(file);
#ifdef _WIN32
    ShellLink link = parse_shell_link(read_file(file));
    EXPECT_EQ(link_target(link, LINK_ANSI_CODEPAGE, folder_part(file)), target);
    EXPECT_EQ(link_string(link, LinkString::working_dir, LINK_ANSI_CODEPAGE).value_or(""),
              working_directory);
#else
    test::LnkInfo info = test::run_lnkinfo(file);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.errors, "");
    EXPECT_EQ(info.fields["Local path"], target);
    EXPECT_EQ(info.fields.count("Working directory"), working_directory.empty() ? 0u : 1u);
    EXPECT_EQ(info.fields["Working directory"], working_directory);
#endif
}

std::string done_line(const std::string& shortcut, const std::string& folder,
                      const std::string& source) {
    return "-, done, create shortcut, " + shortcut + ", working directory, " + folder + ", org, " +
           source;
}

TEST_F(ShortcutCreation, MakesADatePrefixedShortcutToAPathOnTheClipboardOnlyOnce) {
    std::string source = native(in + "/memo.txt");
    write_file(source, "memo");
    open_window();
    size_t before = log_messages().size();
    copy("\u3000 " + source + "\r\n\t");
    on_click_crshct();

    std::string shortcut = native(dest + "/260120_memo.txt.lnk");
    expect_link(shortcut, source, in);
    EXPECT_EQ(lines_since(before),
              (std::vector<std::string>{"-, update", done_line(shortcut, in, source)}));
    expect_journal_entry(shortcut, source);
    // The refresh lists it: the destination folder is the current folder.
    EXPECT_EQ(paths, std::vector<std::string>{shortcut});
    EXPECT_EQ(box_get(dp6), "260120_memo.txt.lnk");
    EXPECT_TRUE(is_shortcut_item(shortcut));

    tk::call({entry, "insert", "0", "abc"});
    on_click_crshct();
    std::string labelled = native(dest + "/260120_abc_memo.txt.lnk");
    expect_link(labelled, source, in);

    // The same source again with the same boxes: the shortcut stays as it is, nothing is logged.
    std::string bytes = read_file(labelled);
    before = log_messages().size();
    on_click_crshct();
    EXPECT_EQ(read_file(labelled), bytes);
    EXPECT_EQ(dest_names(),
              (std::vector<std::string>{"260120_abc_memo.txt.lnk", "260120_memo.txt.lnk"}));
    EXPECT_EQ(log_messages().size(), before);
}

// The local time of a moment, as the program names the shortcut by it.
std::tm local_time(std::time_t t) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return local;
}

TEST_F(ShortcutCreation, PointsAtAWebAddressUnchangedUnderTheTimeOfCreation) {
    open_window();
    struct Case {
        std::string label, clipboard, source, folder;
    } cases[] = {
        {"", "HTTPS://Example.com/a b?q=日本 ", "HTTPS://Example.com/a b?q=日本",
         "HTTPS://Example.com"},
        // Several lines that begin with a web address are taken whole.
        {"abc", "\nhttp://example.com/x\r\nsecond line\n", "http://example.com/x\r\nsecond line",
         "http://example.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        tk::call({entry, "delete", "0", "end"});
        tk::call({entry, "insert", "0", c.label});
        copy(c.clipboard);
        std::time_t start = std::time(nullptr);
        on_click_crshct();
        std::time_t end = std::time(nullptr);

        std::string prefix = c.label.empty() ? "260120_" : "260120_" + c.label + "_";
        std::string shortcut;
        for (std::time_t t = start; t <= end && shortcut.empty(); ++t) {
            std::string name = prefix + format_time(local_time(t), "%y%m%d%H%M%S") + "_url.lnk";
            if (exists(native(dest + "/" + name))) shortcut = native(dest + "/" + name);
        }
        ASSERT_FALSE(shortcut.empty()) << "no shortcut named by the time";
        ShellLink link = parse_shell_link(read_file(shortcut));
        EXPECT_EQ(link_target(link, LINK_ANSI_CODEPAGE, dest), c.source);
        EXPECT_FALSE(link_string(link, LinkString::working_dir, LINK_ANSI_CODEPAGE));
#ifndef _WIN32
        EXPECT_EQ(test::run_lnkinfo(shortcut).status, 0);
#endif
        if (c.source.find('\n') == c.source.npos) {
            expect_journal_entry(shortcut, c.source);
            EXPECT_EQ(log_messages().back(), done_line(shortcut, c.folder, c.source));
        } else {
            // Lines cannot be one journal field, which would read back as other entries: the
            // shortcut is made, its entry is not, and the log names it.
            EXPECT_EQ(journal().find("\t作成\t" + shortcut), std::string::npos);
            EXPECT_EQ(log_messages().back(),
                      "e, journal, entry not written, 作成\\x09" + shortcut +
                          "\\x09http://example.com/x\\x0d\\x0asecond line, a field holds a tab, a "
                          "line feed or a carriage return");
        }
    }
}

TEST_F(ShortcutCreation, LinksAFolderWithoutWorkingDirectoryAlsoWhenItEndsInASeparator) {
    std::string folder = native(in + "/sub"), ending = native(in + "/sub/");
    test::make_dirs(folder);
    open_window();
    copy(folder);
    on_click_crshct();
    std::string plain = native(dest + "/260120_sub.lnk"), bare = native(dest + "/260120_.lnk");
    expect_link(plain, folder, "");
    EXPECT_EQ(log_messages().back(), done_line(plain, in, folder));

    copy(ending);
    on_click_crshct();
    expect_link(bare, ending, "");
    EXPECT_EQ(log_messages().back(), done_line(bare, folder, ending));
}

TEST_F(ShortcutCreation, StopsSilentlyWhenTheClipboardNamesNothingOrHasNowhereToGo) {
    std::string memo = native(in + "/memo.txt");
    write_file(memo, "memo");
    write_file(in + "/other.txt", "other");
    open_window();
    std::string shown;
    struct Stop {
        const char* what;
        std::optional<std::string> clipboard;  // nullopt: no clipboard content
        std::function<void()> before = [] {};
        std::function<void()> after = [] {};
    } stops[] = {
        {"no content", std::nullopt},
        {"white space only", " \u3000\r\n\t"},
        {"another scheme", "ftp://example.com/memo.txt"},
        {"nothing there", in + "/missing.txt"},
        {"several lines", memo + "\n" + in + "/other.txt"},
        {"no destination", memo,
         [&] {
             shown = box_get(dpf2);
             box_set(dpf2, "");
         },
         [&] { box_set(dpf2, shown); }},
        {"destination gone", memo,
         [this] { std::filesystem::remove(test::file_system_path(dest)); },
         [this] { test::make_dirs(dest); }},
    };
    size_t lines = log_messages().size();
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.what);
        if (stop.clipboard) {
            copy(*stop.clipboard);
        } else {
            tk::call({"clipboard", "clear"});
        }
        stop.before();
        on_click_crshct();
        stop.after();
        EXPECT_TRUE(dest_names().empty());
        EXPECT_EQ(log_messages().size(), lines);
    }
    EXPECT_EQ(journal().find("作成"), std::string::npos);
}

#ifndef _WIN32
// The drops come through tkdnd's XDND, the clipboard owner is xclip, lnkinfo reads the results:
// all X11 or POSIX means.
TEST_F(ShortcutCreation, DropOfOnePathMakesItsShortcutAndAcceptsTheDrop) {
    std::string spaced = in + "/報告 書.txt";
    std::string plain = in + "/plain.txt";
    write_file(spaced, "report");
    write_file(plain, "plain");
    open_window();
    if (tcl("bind .f.op <<Drop>>").empty()) GTEST_SKIP() << "tkdnd is not installed";

    // tkdnd braces it for its blank (and 2.6 garbles its Japanese name).
    EXPECT_EQ(drop({spaced}), "copy");
    expect_link(dest + "/260120_報告 書.txt.lnk", spaced, in);
    EXPECT_EQ(drop({plain}), "copy");
    expect_link(dest + "/260120_plain.txt.lnk", plain, in);
    expect_journal_entry(dest + "/260120_plain.txt.lnk", plain);

    // Several files name no single path.
    size_t lines = log_messages().size();
    std::filesystem::remove(dest + "/260120_plain.txt.lnk");
    std::filesystem::remove(dest + "/260120_報告 書.txt.lnk");
    EXPECT_EQ(drop({spaced, plain}), "copy");
    EXPECT_EQ(drop({plain, spaced}), "copy");
    EXPECT_TRUE(dest_names().empty());
    EXPECT_EQ(log_messages().size(), lines);
}

TEST_F(ShortcutCreation, DropOfOneNameTakesThatNameHoweverTkdndQuotedOrDecodedIt) {
    // café.txt arrives from tkdnd 2.6 as the text cafÃ©.txt, which is a file of its own here.
    struct Case {
        std::string file, shortcut;
    } cases[] = {
        {"b{c.txt", "260120_b{c.txt.lnk"},      // a list element quoted with backslashes
        {"b}c.txt", "260120_b}c.txt.lnk"},      //
        {"x\"y.txt", "260120_x\"y.txt.lnk"},    //
        {"end\\", "260120_end\\.lnk"},          //
        {"a b{c.txt", "260120_a b{c.txt.lnk"},  //
        {"{x}.txt", "260120_{x}.txt.lnk"},      // balanced braces: not quoted at all
        {"café.txt", "260120_café.txt.lnk"},    // read as UTF-8 first
        {"cafÃ©.txt", "260120_cafÃ©.txt.lnk"},  // and only that way, though it looks garbled
    };
    std::vector<std::string> shortcuts;
    for (const auto& c : cases) {
        write_file(in + "/" + c.file, c.file);
        shortcuts.push_back(c.shortcut);
    }
    open_window();
    if (tcl("bind .f.op <<Drop>>").empty()) GTEST_SKIP() << "tkdnd is not installed";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(drop({in + "/" + c.file}), "copy");
        expect_link(dest + "/" + c.shortcut, in + "/" + c.file, in);
    }
    std::sort(shortcuts.begin(), shortcuts.end());
    EXPECT_EQ(dest_names(), shortcuts);
    EXPECT_EQ(test::last_entry(), "作成\t" + dest + "/260120_{x}.txt.lnk\t" + in + "/{x}.txt");
}

// The root coordinates of a widget's middle, as "X,Y", once the window is on the screen.
std::string middle_of(const char* widget) {
    tk::eval("raise .; update");
    auto number = [&](const char* what) { return std::stoi(tk::call({"winfo", what, widget})); };
    return std::to_string(number("rootx") + number("width") / 2) + "," +
           std::to_string(number("rooty") + number("height") / 2);
}

// A file manager of its own, as a second X client: it drags the URI list over the middles of
// these widgets in turn and drops it at the last through the XDND protocol, while the window
// handles its events. Gives the lines it printed: the target's answers to each XdndPosition,
// then to XdndDrop.
std::vector<std::string> drag_from_another_client(const std::string& uri_list,
                                                  const std::vector<const char*>& over,
                                                  bool always_drop = false) {
    std::vector<std::string> words = {KELBRIN_XDND_DRAG, uri_list};
    for (const char* widget : over) words.push_back(middle_of(widget));
    if (always_drop) words.push_back("--always-drop");
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    test::TempDir out;
    std::string report = out / "report";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid;
    int failed = posix_spawn(&pid, KELBRIN_XDND_DRAG, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("cannot start the drag source");
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        tk::eval("update");
        usleep(5000);
    }
    std::vector<std::string> lines;
    std::istringstream text(read_file(report));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::PrintToString(lines);
    return lines;
}

constexpr const char* ACCEPTED = "status accepted XdndActionCopy";
constexpr const char* REFUSED = "status refused none";

TEST_F(ShortcutCreation, FileDraggedFromAnotherProgramOntoTheOperationFrameBecomesAShortcut) {
    std::string source = in + "/報告 書.txt";
    write_file(source, "report");
    open_window();
    if (tcl("bind .f.op <<Drop>>").empty()) GTEST_SKIP() << "tkdnd is not installed";
    // The name percent-encoded in UTF-8, as file managers put it.
    std::string uri_list = "file://" + in + "/%E5%A0%B1%E5%91%8A%20%E6%9B%B8.txt\r\n";

    // In from the folder frame, dropped over the task box inside the operation frame.
    auto answers = drag_from_another_client(uri_list, {dpf, dp6});
    ASSERT_EQ(answers.size(), 3u) << testing::PrintToString(answers);
    EXPECT_EQ(answers[0], REFUSED);
    EXPECT_EQ(answers[1], ACCEPTED);
    // The source learns that the drop was taken, and as a copy: a file manager told otherwise
    // reports a failure, or with a move offered, may remove the file.
    EXPECT_EQ(answers[2], "finished accepted XdndActionCopy");
    std::string shortcut = dest + "/260120_報告 書.txt.lnk";
    expect_link(shortcut, source, in);
    EXPECT_EQ(log_messages().back(), done_line(shortcut, in, source));
    EXPECT_EQ(test::last_entry(), "作成\t" + shortcut + "\t" + source);
    EXPECT_TRUE(test::listed(shortcut));
}

TEST_F(ShortcutCreation, FileDroppedOutsideTheOperationFrameIsRefusedAndIgnored) {
    std::string source = in + "/memo.txt";
    write_file(source, "memo");
    open_window();
    if (tcl("bind .f.op <<Drop>>").empty()) GTEST_SKIP() << "tkdnd is not installed";
    size_t lines = log_messages().size();
    struct Case {
        std::vector<const char*> over;
        std::vector<std::string> answers;
    } cases[] = {
        {{dpf}, {REFUSED}},
        {{dpf2}, {REFUSED}},
        {{".f.set"}, {REFUSED}},
        {{dp7, ".f.set"}, {ACCEPTED, REFUSED}},  // out again before the drop
    };
    // Even a source that drops in spite of the refusal gets nothing made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.over.back());
        auto answers = drag_from_another_client("file://" + source + "\r\n", c.over, true);
        ASSERT_EQ(answers.size(), c.answers.size() + 1) << testing::PrintToString(answers);
        EXPECT_EQ(answers.back(), "finished refused none");
        answers.pop_back();
        EXPECT_EQ(answers, c.answers);
    }
    EXPECT_TRUE(dest_names().empty());
    EXPECT_EQ(test::lines_since(lines), std::vector<std::string>{});
    EXPECT_EQ(test::last_entry(), "");
}

// A program of its own that owns the clipboard with a text until it is killed.
class ClipboardOwner {
  public:
    explicit ClipboardOwner(const std::string& text) {
        int input[2];
        if (pipe(input) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"xclip", "-quiet", "-selection", "clipboard", "-in", nullptr};
        int failed = posix_spawnp(&pid_, "xclip", &actions, nullptr, const_cast<char* const*>(argv),
                                  environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        if (!failed) {
            EXPECT_EQ(write(input[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        }
        close(input[1]);
        if (failed) pid_ = -1;
    }
    ~ClipboardOwner() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits (bounded) until it serves `text`.
    bool serves(const std::string& text) {
        for (int i = 0; i < 500; ++i) {
            tk::eval("update");  // takes in that the window lost the clipboard
            if (clipboard_text() == text) return true;
            usleep(20000);
        }
        return false;
    }
    void stop() { kill(pid_, SIGSTOP); }

  private:
    pid_t pid_ = -1;
};

TEST_F(ShortcutCreation, ReadsAnotherProgramsClipboardAndLogsWhatFails) {
    std::string source = in + "/日本 語.txt";
    write_file(source, "text");
    open_window();
    tk::call({"clipboard", "clear"});
    {
        ClipboardOwner owner(" " + source + "\n");
        if (!owner.started()) GTEST_SKIP() << "xclip is not installed";
        ASSERT_TRUE(owner.serves(" " + source + "\n"));
        on_click_crshct();
        expect_link(dest + "/260120_日本 語.txt.lnk", source, in);

        // An owner that never answers.
        owner.stop();
        on_click_crshct();
        EXPECT_EQ(log_messages().back(), "e, selection owner didn't respond");
    }

    // A web address needs no existing destination folder: its save fails and says why.
    std::filesystem::remove_all(dest);
    copy("https://example.com/");
    on_click_crshct();
    std::string line = log_messages().back();
    EXPECT_TRUE(line.starts_with("e, No such file or directory: '" + dest + "/260120_")) << line;
    EXPECT_TRUE(line.ends_with("_url.lnk'")) << line;
    EXPECT_FALSE(exists(dest));
}
#endif

}  // namespace
}  // namespace kelbrin

/*
 * Runs on_click_copy and on_click_move on real files, with the save dialog replaced by a prepared
 * answer, and compares the files, the log lines added by the click, the journal and the task list
 * afterwards. The fixture stores its folders in the settings before it starts the window, and the
 * tests count the log lines just before the operation, so only its own lines are compared. The
 * POSIX tests add modes, exact times and mounted file systems, to reach the moves that a plain
 * rename cannot do and the failures halfway through. They skip themselves where the machine or the
 * user does not allow the setup.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "app/boxes.h"
#include "operations/operations.h"
#include "support/gui_support.h"
#include "tasks/refresh.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#endif

namespace kelbrin {
namespace {

namespace fs = std::filesystem;
using test::exists;
using test::journal_entries;
using test::last_entry;
using test::lines_since;
using test::listed;
using test::log_messages;
using test::make_dirs;
using test::native;
using test::read_file;
using test::write_file;

using Operation = void (*)();

#ifndef _WIN32
// Modes, nanosecond times and mounts are POSIX means.
struct stat status_of(const std::string& path) {
    // Zeroed first, so a failed stat returns defined values. The check is an EXPECT because a
    // fatal gtest assertion cannot be used in a function that returns a value.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

void set_mtime(const std::string& path, std::time_t seconds, long nanoseconds) {
    // The first element is the access time and the second the modification time; both get the same
    // value.
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    // A failure here ends only this helper; the calling test is marked failed but runs on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A file system mounted on a folder for the test and unmounted after it; needs root.
struct TestMount {
    // A refused mount is no test failure here: `mounted` stays false and `error` keeps the
    // system's words, so the test can skip itself with the reason.
    TestMount(const std::string& source, const std::string& folder, const char* type,
              unsigned long flags, const char* options)
        : where(folder) {
        // The mount point must exist before mount is called.
        make_dirs(folder);
        mounted = ::mount(source.c_str(), folder.c_str(), type, flags, options) == 0;
        error = mounted ? "" : std::strerror(errno);
    }
    ~TestMount() {
        // The lazy unmount succeeds even if something still has the folder open. As a local of the
        // test body, the object goes before the fixture's TearDown runs.
        if (mounted) ::umount2(where.c_str(), MNT_DETACH);
    }
    std::string where;
    // Also decides whether the destructor unmounts, so a test can clear it when another object
    // already takes care of the same folder.
    bool mounted = false;
    std::string error;
};
#endif

// Tasks in work/tasks (the current folder), a destination folder work/dest.
class CopyAndMove : public test::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        tasks = native(work + "/tasks");
        dest = native(work + "/dest");
        empty = native(work + "/empty");
        for (const auto& folder : {tasks, dest, empty}) make_dirs(folder);
    }
    void start_with_tasks(const std::vector<std::string>& names) {
        // Each file holds its own name, so reading a file at its destination tells which task
        // arrived there.
        for (const auto& name : names) write_file(tasks + "/" + name, name);
        // `empty` is registered as well, so that a test can pick it as the source folder and have
        // no task selected.
        store_settings(settings_value({dest, empty, tasks}, tasks, dest));
        start();
    }
    std::string tasks, dest, empty;  // empty: a registered folder without tasks
};

TEST_F(CopyAndMove, CopyAndMovePutTheTaskWhereTheDialogSays) {
    start_with_tasks({"260101_copied.txt", "260102_moved.txt"});
    struct Case {
        Operation operation;
        const char* word;
        const char* name;
        bool moves;
    } cases[] = {{on_click_copy, "copy", "260101_copied.txt", false},
                 {on_click_move, "move", "260102_moved.txt", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        std::string task = native(tasks + "/" + c.name), chosen = native(dest + "/new " + c.name);
        pick_task(task);
        replace_dialog("tk_getSaveFile", chosen);
        size_t before = log_messages().size();

        c.operation();

        // The dialog offers the bare file name, with no date put in front as a circulation does.
        EXPECT_EQ(dialog_calls("tk_getSaveFile").back(),
                  (std::vector<std::string>{"-initialdir", dest, "-initialfile", c.name}));
        EXPECT_EQ(read_file(chosen), c.name);
        EXPECT_EQ(exists(task), !c.moves);
        std::vector<std::string> lines = {"-, done, " + std::string(c.word) + ", " + task +
                                          ", to, " + chosen};
        // Only a move changes the task folder, so only a move is followed by the refresh and its
        // log line.
        if (c.moves) lines.push_back("-, update");
        EXPECT_EQ(lines_since(before), lines);
        EXPECT_EQ(last_entry(),
                  std::string(c.moves ? "移動" : "コピー") + "\t" + task + "\t" + chosen);
        // The copied task must stay in the list, while the moved one must have left it.
        EXPECT_EQ(listed(task), !c.moves);
    }
}

#ifndef _WIN32
// Names that are not UTF-8 exist only on POSIX file systems.
// Shown through Tcl, the name's stray byte would read as Latin-1: a name other than the task's.
TEST_F(CopyAndMove, ANameThatIsNotUtf8IsNotOfferedChangedInTheDialog) {
    // 0xE9 is é in Latin-1, but followed by a dot it is no valid UTF-8 sequence.
    const std::string name = "260101_caf\xE9.txt";
    start_with_tasks({name});
    const std::string task = tasks + "/" + name, chosen = dest + "/copy.txt";
    pick_task(task);
    replace_dialog("tk_getSaveFile", chosen);
    size_t before = log_messages().size();

    on_click_copy();

    // The dialog opens with the folder alone; -initialfile is left out altogether rather than
    // given an altered name.
    EXPECT_EQ(dialog_calls("tk_getSaveFile").back(),
              (std::vector<std::string>{"-initialdir", dest}));
    EXPECT_EQ(lines_since(before).at(0),
              "w, name not valid UTF-8, not offered, 260101_caf\\xe9.txt");
    // Only the offer is affected: the copy itself still finds the task by its real bytes.
    EXPECT_EQ(read_file(chosen), name);
    EXPECT_EQ(read_file(task), name);
}
#endif

// Every case runs for both operations. An occupied path, the task's own included, stops the click
// after the dialog, while a missing task or destination stops it before, hence the expected 1 or 0
// dialogs.
TEST_F(CopyAndMove, NothingHappensWithoutTaskDestinationOrAFreePath) {
    start_with_tasks({"260101.txt"});
    std::string task = native(tasks + "/260101.txt"), taken = native(dest + "/taken.txt");
    write_file(taken, "taken");
    struct Case {
        const char* what;
        std::string answer;
        bool no_destination, no_task;
        size_t dialogs;
    } cases[] = {
        {"cancelled", "", false, false, 1},
        {"a file is there", taken, false, false, 1},
        {"the task itself", task, false, false, 1},
        {"no destination", dest + "/new.txt", true, false, 0},
        {"no task", dest + "/new.txt", false, true, 0},
    };
    for (const auto& c : cases) {
        for (Operation operation : {on_click_copy, on_click_move}) {
            SCOPED_TRACE(c.what);
            replace_dialog("tk_getSaveFile", c.answer);
            if (c.no_destination) box_set(dpf2, "");
            if (c.no_task) pick_text(dpf, empty);
            size_t before = log_messages().size();

            operation();

            EXPECT_EQ(dialog_calls("tk_getSaveFile").size(), c.dialogs);
            EXPECT_TRUE(lines_since(before).empty());
            // Forgetting the recorded calls keeps the dialog count of each round separate;
            // otherwise the second round would see the first one's call too.
            tcl("unset -nocomplain ::test_dialog_calls");
            // The boxes are set back within the round, since the next operation starts from the
            // same window.
            if (c.no_task) pick_text(dpf, tasks);
            if (c.no_destination) pick_text(dpf2, dest);
        }
    }
    EXPECT_EQ(read_file(task), "260101.txt");
    EXPECT_EQ(read_file(taken), "taken");
    EXPECT_FALSE(exists(dest + "/new.txt"));
    EXPECT_TRUE(journal_entries().empty());
}

#ifndef _WIN32
// Modes, nanosecond times, /dev/shm and mounts are POSIX means.
TEST_F(CopyAndMove, ACopyIsNewButKeepsTheModeAndAMoveKeepsTheTime) {
    start_with_tasks({"260101_read_only.txt", "260102_moved.txt"});
    std::string read_only = tasks + "/260101_read_only.txt", moved = tasks + "/260102_moved.txt";
    ::chmod(read_only.c_str(), 0444);
    ::chmod(moved.c_str(), 0640);
    // Midnight UTC at the start of 2001, far enough back that a kept time and a new one cannot be
    // confused.
    const std::time_t y2001 = 978307200;
    set_mtime(read_only, y2001, 0);
    // The odd nanoseconds reveal rounding: a move that kept only microseconds would give
    // 123456000.
    set_mtime(moved, y2001, 123456789);
    std::time_t before_copy = std::time(nullptr);

    pick_task(read_only);
    replace_dialog("tk_getSaveFile", dest + "/copy.txt");
    on_click_copy();
    pick_task(moved);
    replace_dialog("tk_getSaveFile", dest + "/moved.txt");
    on_click_move();

    struct stat copy = status_of(dest + "/copy.txt");
    EXPECT_EQ(copy.st_mode & 07777, 0444u);
    // The copy counts as a new file, so its time is not earlier than the second noted before the
    // click, while the original keeps its 2001 time.
    EXPECT_GE(copy.st_mtim.tv_sec, before_copy) << "the time of copying";
    EXPECT_EQ(status_of(read_only).st_mtim.tv_sec, y2001);
    struct stat move = status_of(dest + "/moved.txt");
    EXPECT_EQ(move.st_mode & 07777, 0640u);
    EXPECT_TRUE(same_time(move.st_mtim, {y2001, 123456789}));
}

TEST_F(CopyAndMove, AMoveToAnotherFileSystemKeepsContentModeAndTime) {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm to move across to";
    test::TempDir other_dir(test::TempDir::Under{"/dev/shm"});
    std::string other = other_dir.path;
    start_with_tasks({"260101_across.txt"});
    std::string task = tasks + "/260101_across.txt", chosen = other + "/across.txt";
    // On a single file system a rename would do the whole move, and the way under test, copying
    // and then deleting, would not be reached.
    if (status_of(other).st_dev == status_of(tasks).st_dev) {
        GTEST_SKIP() << "/dev/shm is on the same file system as " << tasks;
    }
    ::chmod(task.c_str(), 0604);
    // 5000 nanoseconds are 5 microseconds, which a time kept only to the millisecond would lose.
    set_mtime(task, 978307200, 5000);
    pick_task(task);
    replace_dialog("tk_getSaveFile", chosen);
    size_t before = log_messages().size();

    on_click_move();

    EXPECT_FALSE(exists(task));
    EXPECT_EQ(read_file(chosen), "260101_across.txt");
    struct stat st = status_of(chosen);
    // 0604 is a mode that a new file would hardly get by default, so it must have been carried
    // over from the task.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_TRUE(same_time(st.st_mtim, {978307200, 5000}));
    // The move took the folder's only file: the refresh finds it empty, and says so.
    EXPECT_EQ(
        lines_since(before),
        (std::vector<std::string>{"-, done, move, " + task + ", to, " + chosen, "-, update",
                                  "w, folder holds nothing, is its share mounted?, " + tasks}));
    EXPECT_EQ(last_entry(), "移動\t" + task + "\t" + chosen);
}

TEST_F(CopyAndMove, AMoveWhoseSourceCannotBeDeletedTakesItsCopyBack) {
    // The tasks folder seen through a read-only bind mount: the rename is refused across
    // mounts, the copy succeeds, the deletion fails; the file is not left in two places.
    make_dirs(work + "/real");
    write_file(work + "/real/260101.txt", "task");
    TestMount bind(work + "/real", tasks, nullptr, MS_BIND, nullptr);
    if (!bind.mounted) GTEST_SKIP() << "cannot bind-mount as this user: " << bind.error;
    // Linux ignores the read-only flag in the call that creates a bind mount, so a second call
    // must remount it read-only.
    TestMount read_only(work + "/real", tasks, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    if (!read_only.mounted) GTEST_SKIP() << "cannot remount read-only: " << read_only.error;
    read_only.mounted = false;  // one unmount undoes both
    // No names are passed because the task is already visible through the mount, and writing into
    // `tasks` would now fail.
    start_with_tasks({});
    std::string task = tasks + "/260101.txt", chosen = dest + "/moved.txt";
    pick_task(task);
    replace_dialog("tk_getSaveFile", chosen);
    size_t before = log_messages().size();

    on_click_move();

    EXPECT_EQ(read_file(task), "task");
    EXPECT_FALSE(exists(chosen));
    // Checks the whole folder, so a leftover under some temporary name would be noticed as well as
    // one at the chosen path.
    EXPECT_TRUE(fs::is_empty(dest));
    // The message names the task, since it was the deletion that failed, not the writing of the
    // copy.
    EXPECT_EQ(lines_since(before),
              std::vector<std::string>{"e, Read-only file system: '" + task + "'"});
    EXPECT_TRUE(journal_entries().empty());
    EXPECT_TRUE(listed(task));
}

TEST_F(CopyAndMove, ACopyOrMoveOntoAFullVolumeLeavesNothingThere) {
    std::string full = work + "/full";
    // The volume holds 64 KiB and the task has 256 KiB, so the writing starts normally and runs
    // out of space partway.
    TestMount small("tmpfs", full, "tmpfs", 0, "size=64k");
    if (!small.mounted) GTEST_SKIP() << "cannot mount a small tmpfs as this user: " << small.error;
    start_with_tasks({"260101_big.bin"});
    std::string task = tasks + "/260101_big.bin", content(256 * 1024, 'x');
    // Replaces the short content from start_with_tasks with one that cannot fit.
    write_file(task, content);
    for (auto [operation, chosen] : std::vector<std::pair<Operation, std::string>>{
             {on_click_copy, full + "/copy.bin"}, {on_click_move, full + "/moved.bin"}}) {
        SCOPED_TRACE(chosen);
        pick_task(task);
        replace_dialog("tk_getSaveFile", chosen);
        size_t before = log_messages().size();

        operation();

        EXPECT_FALSE(exists(chosen));
        // For the move this is the main point: the source may go only once the copy is complete.
        EXPECT_EQ(read_file(task), content);
        // Here the message names the destination, where the writing failed.
        EXPECT_EQ(lines_since(before),
                  std::vector<std::string>{"e, No space left on device: '" + chosen + "'"});
    }
    EXPECT_TRUE(fs::is_empty(full));
    EXPECT_TRUE(journal_entries().empty());
}
#endif

}  // namespace
}  // namespace kelbrin

// The file primitives on Windows: nothing is ever replaced, both separators and long paths work.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/win/win_text.h"
#include "support/slowfs_mount.h"
#include "support/test_support.h"
#include "tasks/scan.h"

namespace kelbrin {
namespace {

// Runs the act and gives the error_number of the FileError it throws, or 0 when it returns
// normally, so success and failure can both be compared as plain numbers. An exception of another
// type passes through and fails the test.
int error_of(const std::function<void()>& act) {
    try {
        act();
    } catch (const FileError& e) {
        return e.error_number;
    }
    return 0;
}

// A target that is there before the act (also one that appeared after the caller looked) is
// never replaced, and the source stays.
TEST(NoOverwrite, ExistingTargetStaysForEveryAct) {
    // Both paths go to each act so that the four share one signature; write_new_file has no source
    // and uses only the target.
    struct Case {
        const char* name;
        std::function<void(const std::string& from, const std::string& to)> act;
    };
    const Case cases[] = {
        {"write_new_file", [](auto&, auto& to) { write_new_file(to, "new"); }},
        {"rename_no_replace", [](auto& from, auto& to) { rename_no_replace(from, to); }},
        {"move_file_no_replace", [](auto& from, auto& to) { move_file_no_replace(from, to); }},
        {"copy_file_exclusive", [](auto& from, auto& to) { copy_file_exclusive(from, to); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each case keeps one act's result from being the next one's
        // starting state.
        test::TempDir dir;
        test::write_file(dir / "260101_a.txt", "source");
        test::write_file(dir / "260101_b.txt", "old");
        // The error alone would not show that the files survived. "old" proves that the target was
        // neither truncated nor replaced, "source" that a refused move or rename did not remove
        // its source.
        EXPECT_EQ(error_of([&] { c.act(dir / "260101_a.txt", dir / "260101_b.txt"); }), EEXIST);
        EXPECT_EQ(test::read_file(dir / "260101_b.txt"), "old");
        EXPECT_EQ(test::read_file(dir / "260101_a.txt"), "source");
    }
}

// One file passes through three acts: a.txt is copied to b.txt, which is moved to c.txt, which is
// renamed to 済.txt. Only the copy keeps its source, so a.txt and 済.txt remain with the text, while
// b.txt and c.txt must be gone.
TEST(NoOverwrite, ActsSucceedOnAFreeTarget) {
    test::TempDir dir;
    test::write_file(dir / "a.txt", "text");
    copy_file_exclusive(dir / "a.txt", dir / "b.txt", true);
    move_file_no_replace(dir / "b.txt", dir / "c.txt");
    rename_no_replace(dir / "c.txt", dir / "済.txt");
    EXPECT_FALSE(path_exists(dir / "b.txt"));
    EXPECT_FALSE(path_exists(dir / "c.txt"));
    EXPECT_EQ(test::read_file(dir / "済.txt"), "text");
    EXPECT_EQ(test::read_file(dir / "a.txt"), "text");
}

TEST(Files, ReplaceAtomicallyLeavesNoTemporaryFileAndRefusesReadOnly) {
    test::TempDir dir;
    replace_file_atomically(dir / "value", "one");
    // The first call has no file to replace, the second has one; both must work, and the folder
    // listing then shows that neither left a second name behind.
    replace_file_atomically(dir / "value", "two");
    EXPECT_EQ(test::read_file(dir / "value"), "two");
    EXPECT_EQ(test::names_in(dir.path), std::vector<std::string>{"value"});

    SetFileAttributesW(win::file_path(dir / "value").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(error_of([&] { replace_file_atomically(dir / "value", "three"); }), EACCES);
    EXPECT_EQ(test::read_file(dir / "value"), "two");
    // DeleteFileW refuses a file with the read-only attribute, so it is cleared again before the
    // test lets go of the folder.
    SetFileAttributesW(win::file_path(dir / "value").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Files, AppendAddsToTheEnd) {
    test::TempDir dir;
    // The first append has to create the log. The line breaks are written out as CR LF and
    // compared byte for byte, so a translation of line ends on writing or reading would show.
    append_to_file(dir / "log", "a\r\n");
    append_to_file(dir / "log", "b\r\n");
    EXPECT_EQ(test::read_file(dir / "log"), "a\r\nb\r\n");
    auto bytes = read_file_bytes(dir / "log");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->view(), "a\r\nb\r\n");
    // A missing file is an empty result and not a FileError; callers can tell "not there" from
    // "could not be read", which the next test expects to throw.
    EXPECT_FALSE(read_file_bytes(dir / "missing"));
    EXPECT_FALSE(read_whole_file(dir / "missing"));
}

// A folder or a device where the program keeps a file of its own is neither read nor written.
TEST(Files, OnlyRegularFilesAreReadAndWrittenAtTheProgramsOwnPlaces) {
    test::TempDir dir;
    create_folders(dir / "value");
    auto in_pieces = [](const std::string& path) {
        // The pieces are dropped because only the error matters here; the lambda gives this reader
        // the same one-argument form as the others.
        read_own_file_in_pieces(path, [](std::string_view) {});
    };
    // NUL is a device name that Windows recognises without any folder. For these four calls the
    // test asks only that some error is thrown, not which one.
    for (const std::string& path : {dir / "value", std::string("NUL")}) {
        SCOPED_TRACE(path);
        EXPECT_NE(error_of([&] { read_whole_file(path); }), 0);
        EXPECT_NE(error_of([&] { read_file_bytes(path); }), 0);
        EXPECT_NE(error_of([&] { in_pieces(path); }), 0);
        EXPECT_NE(error_of([&] { append_to_file(path, "line\r\n"); }), 0);
    }
    // Here the error numbers are part of the contract: EINVAL for replacing a folder, EISDIR for
    // copying one. The listing below also shows that neither attempt left a temporary file or a
    // "copy".
    EXPECT_EQ(error_of([&] { replace_file_atomically(dir / "value", "x"); }), EINVAL);
    EXPECT_EQ(error_of([&] { copy_file_exclusive(dir / "value", dir / "copy"); }), EISDIR);
    EXPECT_TRUE(is_directory(dir / "value"));
    EXPECT_EQ(test::names_in(dir.path), std::vector<std::string>{"value"});
}

TEST(Files, PiecesRenamesAndWhatLinksLeadTo) {
    test::TempDir dir;
    std::string big(200000, 'x');
    // In a run of equal letters, swapped pieces would go unnoticed. The single y fixes position
    // 150000, so the joined text matches only if the pieces arrive complete and in order.
    big[150000] = 'y';
    test::write_file(dir / "journal", big);
    std::string read;
    int pieces = 0;
    EXPECT_TRUE(read_own_file_in_pieces(dir / "journal", [&](std::string_view piece) {
        read += piece;
        ++pieces;
    }));
    EXPECT_EQ(read, big);
    // More than one piece proves that the 200000 bytes were not handed over at once; the size must
    // stay above the reader's piece size for this to hold.
    EXPECT_GT(pieces, 1);
    EXPECT_FALSE(read_own_file_in_pieces(dir / "missing", [](std::string_view) {}));

    test::write_file(dir / "new", "new");
    // Unlike rename_no_replace, this act is meant to take over an existing name. The source is
    // gone afterwards, which is why the same call repeated gives ENOENT.
    rename_replacing(dir / "new", dir / "journal");
    EXPECT_EQ(test::read_file(dir / "journal"), "new");
    EXPECT_FALSE(path_exists(dir / "new"));
    EXPECT_EQ(error_of([&] { rename_replacing(dir / "new", dir / "journal"); }), ENOENT);

    EXPECT_TRUE(exists_through_links(dir / "journal"));
    EXPECT_TRUE(exists_through_links(dir.path));
    EXPECT_FALSE(exists_through_links(dir / "missing"));
}

// Temporary files of writers that no longer run go with the next write; a running writer's stay,
// and so do names that only look alike.
TEST(Files, ReplaceRemovesTheTemporaryFilesOfEndedWriters) {
    test::TempDir dir;
    // A temporary name ends in the writer's process id and a further number. This one carries the
    // test's own id, so its writer counts as running and the file must stay.
    std::string running = ".kelbrin-partial." + std::to_string(GetCurrentProcessId()) + ".7";
    const std::vector<std::string> kept = {
        ".kelbrin-partial.12x.0", ".kelbrin-partial.999999996.tmp", ".value.999999996.0", running};
    for (const std::string& name : kept) test::write_file(dir / name, "kept");
    // The only name that has the full form and an ended writer. The kept ones each miss a
    // condition: 12x is no number, .tmp is no number, .value is another prefix, and the last
    // writer still runs.
    test::write_file(dir / ".kelbrin-partial.999999996.0", "left by a killed writer");
    replace_file_atomically(dir / "value", "one");
    std::vector<std::string> expected = kept;
    expected.push_back("value");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::names_in(dir.path), expected);
}

TEST(Files, BothSeparatorsAndPathsBeyondMaxPath) {
    test::TempDir dir;
    std::string deep = dir.path;
    // Each round adds 26 wide characters: the slash, four kana, the underscore and 20 letters.
    // Twelve rounds make 312, beyond MAX_PATH (260) even without the temporary folder's own path.
    // The check below counts UTF-8 bytes, which are more.
    for (int i = 0; i < 12; ++i) deep += "/フォルダ_" + std::string(20, char('a' + i));
    ASSERT_GT(deep.size(), size_t(MAX_PATH));
    create_folders(deep);
    // The path now mixes both separators on purpose: slashes between the folders, a backslash
    // before the file name.
    std::string file = deep + "\\260101_深い.txt";
    write_new_file(file, "deep");
    EXPECT_TRUE(is_regular_file(to_native_separators(file)));
    EXPECT_TRUE(is_directory(deep));
    EXPECT_EQ(test::read_file(file), "deep");
    replace_file_atomically(file, "deeper");
    rename_no_replace(file, deep + "/260101_moved.txt");
    EXPECT_EQ(test::read_file(deep + "\\260101_moved.txt"), "deeper");
    auto found = scan_folder(dir.path, "全", {2026, 1, 1});
    ASSERT_EQ(found.size(), 1u);
    // The scan must descend through all twelve folders and give the path with native separators,
    // although the folders were created with slashes.
    EXPECT_EQ(found[0], join_path(to_native_separators(deep), "260101_moved.txt"));
}

TEST(ScanOnWindows, FilesBeforeSubFoldersAndNeverTheDoneFolder) {
    test::TempDir dir;
    create_folders(dir / "b");
    create_folders(dir / "済");
    create_folders(dir / "保留");
    test::write_file(dir / "b\\260101_in_b.txt", "");
    test::write_file(dir / "済\\260101_done.txt", "");
    test::write_file(dir / "保留\\260101_held.txt", "");
    test::write_file(dir / "260101_top.txt", "");
    test::write_file(dir / "260102_later.txt", "");
    // With 1 January 2026 as the day, the names starting with 260101 are due and 260102 is not. Of
    // the four due files, the one in 済 is left out, which makes three.
    auto overdue = scan_folder(dir.path, "失", {2026, 1, 1});
    ASSERT_EQ(overdue.size(), 3u);
    EXPECT_EQ(overdue[0], dir / "260101_top.txt");
    // Only the top file's place is fixed by the test. The two from sub-folders are sorted first,
    // so the order in which the folders are visited does not matter.
    std::sort(overdue.begin() + 1, overdue.end());
    EXPECT_EQ(overdue[1], dir / "b\\260101_in_b.txt");
    EXPECT_EQ(overdue[2], dir / "保留\\260101_held.txt");
    EXPECT_EQ(scan_folder(dir.path, "保", {2026, 1, 1}),
              (std::vector<std::string>{dir / "保留\\260101_held.txt"}));
}

std::wstring beside_this_program(const wchar_t* name) {
    wchar_t self[32768];
    DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    std::wstring path(self, n);
    // The cut keeps the last backslash, so C:\t\tests.exe with the name x.exe gives C:\t\x.exe.
    return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

// Writes whole blocks of 16 MiB, so a size in between is rounded up; the 384 MiB used below are
// exactly 24 blocks. A failed ASSERT leaves only this function, so the caller wraps it in
// ASSERT_NO_FATAL_FAILURE.
void write_big_file(const std::string& path, size_t size) {
    HANDLE file = CreateFileW(win::file_path(path).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string block(1 << 24, 'o');
    for (size_t done = 0; done < size; done += block.size()) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, block.data(), DWORD(block.size()), &written, nullptr));
    }
    CloseHandle(file);
}

// Another process saves the source anew (truncated and rewritten) as soon as the copy's partial
// file appears: the copy fails, nothing takes the chosen name, no partial file stays, and the
// source holds the new version. The source is large so that the save falls within the copy; a
// run where it still came late is tried again.
TEST(Copy, ASourceSavedAnewDuringTheCopyLeavesNothingUnderTheName) {
    test::TempDir dir;
    create_folders(dir / "from");
    create_folders(dir / "to");
    const std::string from = dir / "from\\260101_big.dat", to = dir / "to\\260101_big.dat";
    // The process id in the name keeps test programs running at the same time from signalling each
    // other's event.
    std::wstring event_name = L"Local\\kelbrin-saver-" + std::to_wstring(GetCurrentProcessId());
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    ASSERT_NE(ready, nullptr);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(write_big_file(from, size_t(384) << 20));
        // The event is a manual-reset one and stays signalled after a wait. Without this, a second
        // attempt would start copying before its own saver is ready.
        ResetEvent(ready);
        std::wstring saver = beside_this_program(L"source_saver.exe");
        std::wstring command = L"\"" + saver + L"\" \"" + win::wide(dir / "to") + L"\" \"" +
                               win::wide(from) + L"\" " + event_name;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(saver.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &process));
        // The copy may start only once the saver is ready; otherwise it could be finished before
        // anyone looked for the partial file.
        ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0) << "the saver did not start";
        int error = error_of([&] { copy_file_exclusive(from, to, true); });
        // The saver must have ended before its exit status is read and before the source is
        // checked for the new text.
        WaitForSingleObject(process.hProcess, 90000);
        DWORD status = 1;
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        ASSERT_TRUE(status == 0 || status == 2) << "the saver failed with status " << status;
        if (status == 2) {  // the save came after the copy had its name
            // The finished copy has to go, or the next attempt would fail with EEXIST instead of
            // meeting the save.
            DeleteFileW(win::file_path(to).c_str());
            continue;
        }
        CloseHandle(ready);
        EXPECT_EQ(error, EAGAIN);
        EXPECT_FALSE(path_exists(to));
        EXPECT_EQ(test::names_in(dir / "to"), std::vector<std::string>{});
        EXPECT_EQ(test::read_file(from), "saved anew");
        return;
    }
    CloseHandle(ready);
    GTEST_SKIP() << "the other program's save never fell within the copy";
}

// Runs a command line (a command of cmd among them) and waits for it; true when it ended with 0.
bool run_command(const std::string& line) {
    std::wstring text = win::wide(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, text.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
        return false;
    }
    WaitForSingleObject(process.hProcess, 30000);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return status == 0;
}

// Plants links in place of filing folders with `make` and tries the filing through each:
// none is followed, and the task stays where it is; a real folder there then takes it.
// The links must go before the folder `dir` that holds them.
void expect_no_filing_through_links(
    const test::TempDir& dir,
    const std::function<void(const std::string& target, const std::string& link)>& make) {
    const std::string elsewhere = dir / "elsewhere";
    create_folders(elsewhere);
    const std::vector<std::vector<std::string>> filings = {{"済"}, {"保留"}, {"済", "2601"}};
    int n = 0;
    for (const auto& below : filings) {
        // A folder of its own for each: a Linux link goes only at the test's end.
        const std::string folder = dir / ("case" + std::to_string(++n));
        const std::string task = join_path(folder, "260101.txt");
        std::string link = join_path(folder, below[0]);
        create_folders(folder);
        if (below.size() > 1) {
            create_folders(link);
            link = join_path(link, below[1]);
        }
        test::write_file(task, "task");
        SCOPED_TRACE(link);
        ASSERT_NO_FATAL_FAILURE(make(elsewhere, link));
        ASSERT_TRUE(is_symbolic_link(link)) << "not a reparse point";
        EXPECT_EQ(error_of([&] { rename_into_subfolder(task, below); }), ELOOP);
        EXPECT_EQ(test::read_file(task), "task");
        EXPECT_EQ(test::names_in(elsewhere), std::vector<std::string>{});
    }
    // A real folder takes the task.
    const std::string task = dir / "260101.txt";
    test::write_file(task, "task");
    EXPECT_EQ(rename_into_subfolder(task, filings[2]), dir / "済\\2601\\260101.txt");
    EXPECT_EQ(test::read_file(dir / "済\\2601\\260101.txt"), "task");
}

// Links that a Linux program made on the drive: Wine shows them as reparse points.
TEST(Filing, ALinuxLinkInPlaceOfAFilingFolderIsNeverFollowed) {
    test::TempDir dir;
    test::Links links;
    expect_no_filing_through_links(dir,
                                   [&](auto& target, auto& link) { links.make(target, link); });
}

// A junction and a symbolic link made by Windows itself, where the system makes them.
TEST(Filing, AJunctionOrSymbolicLinkInPlaceOfAFilingFolderIsNeverFollowed) {
    test::TempDir probe;
    create_folders(probe / "target");
    if (!run_command("cmd /c mklink /J \"" + (probe / "junction") + "\" \"" + (probe / "target") +
                     "\"") ||
        !is_symbolic_link(probe / "junction")) {
        GTEST_SKIP() << "this system makes no junctions (Wine 8 makes no reparse points)";
    }
    RemoveDirectoryW(win::file_path(probe / "junction").c_str());
    for (const char* kind : {"junction", "symbolic link"}) {
        SCOPED_TRACE(kind);
        test::TempDir dir;
        std::vector<std::string> made;
        expect_no_filing_through_links(dir, [&](auto& target, auto& link) {
            bool ok = kind == std::string("junction")
                          ? run_command("cmd /c mklink /J \"" + link + "\" \"" + target + "\"")
                          : CreateSymbolicLinkW(win::file_path(link).c_str(),
                                                win::file_path(target).c_str(),
                                                SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
            ASSERT_TRUE(ok) << "no " << kind << " at " << link;
            made.push_back(link);
        });
        for (const auto& link : made) RemoveDirectoryW(win::file_path(link).c_str());
    }
}

// A move to another drive (here a share, a Linux file system of its own) deletes a read-only
// source as the system's own move does; a source that still cannot go (another program holds
// it open without sharing its deletion) stays, and its copy goes: never a file in two places.
TEST(MoveAcrossDrives, AReadOnlySourceGoesAndOneThatCannotGoKeepsNoCopy) {
    test::TempDir shared;
    test::SlowFsMount share(shared.path, {});
    if (share.path.empty()) GTEST_SKIP() << share.error;
    test::TempDir dir;
    const std::string read_only = dir / "260101_read_only.txt", held = dir / "260102_held.txt";
    test::write_file(read_only, "read-only");
    test::write_file(held, "held");
    ASSERT_TRUE(SetFileAttributesW(win::file_path(read_only).c_str(), FILE_ATTRIBUTE_READONLY));

    const std::string moved = join_path(share.path, "260101_read_only.txt");
    EXPECT_EQ(error_of([&] { move_file_no_replace(read_only, moved); }), 0);
    EXPECT_FALSE(path_exists(read_only));
    EXPECT_EQ(test::read_file(moved), "read-only");
    EXPECT_TRUE(GetFileAttributesW(win::file_path(moved).c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(win::file_path(moved).c_str(), FILE_ATTRIBUTE_NORMAL);

    HANDLE holder =
        CreateFileW(win::file_path(held).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_NE(error_of([&] { move_file_no_replace(held, join_path(share.path, "held.txt")); }), 0);
    CloseHandle(holder);
    EXPECT_EQ(test::read_file(held), "held");
    EXPECT_EQ(test::names_in(share.path), std::vector<std::string>{"260101_read_only.txt"});
}

// The same folder, named with either separator or case, is one lock: the second holder waits.
TEST(Folders, FolderLockIsTakenInTurns) {
    test::TempDir dir;
    std::vector<std::string> order;
    std::mutex order_mutex;
    auto note = [&](const char* what) {
        std::lock_guard guard(order_mutex);
        order.push_back(what);
    };
    std::thread second;
    {
        FolderLock first(dir.path, std::chrono::seconds(5));
        ASSERT_GE(first.fd, 0);
        std::string other_name = dir.path;
        for (char& c : other_name) c = c == '\\' ? '/' : static_cast<char>(std::toupper(c));
        second = std::thread([&, other_name] {
            FolderLock lock(other_name, std::chrono::seconds(5));
            note("second holds");
        });
        Sleep(200);  // gives the second holder the chance to run ahead, were the lock not held
        note("first releases");
    }
    second.join();
    EXPECT_EQ(order, (std::vector<std::string>{"first releases", "second holds"}));
}

// A holder that keeps its turn past the other's bound: the other holds nothing and says so.
TEST(Folders, FolderLockWaitsOnlyUpToItsBound) {
    test::TempDir dir;
    FolderLock first(dir.path, std::chrono::seconds(5));
    ASSERT_GE(first.fd, 0);
    std::thread([&] {
        FolderLock second(dir.path, std::chrono::milliseconds(200));
        EXPECT_EQ(second.fd, -1);
        EXPECT_TRUE(second.timed_out);
    }).join();
    EXPECT_FALSE(first.timed_out);
}

}  // namespace
}  // namespace kelbrin

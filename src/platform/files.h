// File-system acts that never replace an existing file, and whole-file reads and writes.
// Failures throw FileError, whose text is the system's error text and the path(s). Files the
// program keeps for itself are opened without blocking and read or written only when regular: a
// FIFO or a device there fails as a file that cannot be read or written.
#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelbrin {

struct FileError : std::runtime_error {
    FileError(int number, const std::string& what)
        : std::runtime_error(what), error_number(number) {}
    int error_number;
};

// True when anything (file, folder, or a link even when dangling) is at the path.
bool path_exists(const std::string& path);
// path_exists for a path the user asked about: false only when nothing is there (the path or a
// folder on it is missing); any other failure to look (a path beyond the system's limit, a
// folder that may not be searched) throws, so that it shows.
bool path_exists_checked(const std::string& path);
bool is_directory(const std::string& path);     // follows links
bool is_regular_file(const std::string& path);  // follows links
// True when the path, links followed, leads to a file or folder (a dangling link does not).
bool exists_through_links(const std::string& path);
// The modification time of the file (links followed), in whole seconds since 1970.
std::time_t modification_time(const std::string& path);
// True when the path itself is a symbolic link, not followed (Windows: any reparse point).
bool is_symbolic_link(const std::string& path);
// What tells a file or folder apart from every other, whatever path names it: the device and
// the inode (Windows: the volume serial number and the file index).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of what the path leads to, links followed; nullopt when it cannot be looked at.
std::optional<FileIdentity> file_identity(const std::string& path);
// The absolute path with every link on it resolved (Windows: the final path name); nullopt
// when the path cannot be resolved.
std::optional<std::string> resolved_path(const std::string& path);
// The system's reason why the folder's entries cannot be listed (permission, I/O error, not a
// folder); nullopt when they can.
std::optional<std::string> folder_listing_error(const std::string& folder);

// The whole regular file; nullopt when it does not exist. Refuses a symbolic link when no_follow.
// The string has room to grow by 64 KB without moving.
std::optional<std::string> read_whole_file(const std::string& path, bool no_follow = false);

// The whole regular file when it holds at most `limit` bytes; nullopt when it does not exist. A
// larger file is refused (EFBIG) before any of it is read, and so is one that grows past the limit
// while it is read: no more than limit + 1 bytes are ever held.
std::optional<std::string> read_small_file(const std::string& path, size_t limit);

// A whole file read into fresh memory that needs no clearing (the journal is read whole at
// every entry); movable, not copyable.
class FileBytes {
  public:
    FileBytes(FileBytes&& other) noexcept
        : data_(other.data_), capacity_(other.capacity_), size_(other.size_) {
        other.data_ = nullptr;
        other.capacity_ = 0;
    }
    FileBytes& operator=(FileBytes&&) = delete;
    ~FileBytes();
    std::string_view view() const { return {data_, size_}; }

  private:
    friend std::optional<FileBytes> read_file_bytes(const std::string& path);
    FileBytes(char* data, size_t capacity) : data_(data), capacity_(capacity) {}
    char* data_;
    size_t capacity_;
    size_t size_ = 0;
};

// The regular file's bytes; nullopt when it does not exist.
std::optional<FileBytes> read_file_bytes(const std::string& path);

// Hands the bytes of a file in a shared folder to `take` piece by piece, in constant memory; false
// when nothing is there. Only the user's own regular file is read, never through a link.
bool read_own_file_in_pieces(const std::string& path,
                             const std::function<void(std::string_view)>& take);

// Appends the bytes with one write at the file's end (Linux: O_APPEND; Windows: the end-of-file
// offset) to the user's own regular file (created when missing, never through a symbolic link).
// All or nothing: a write cut short by a full disk is taken back and throws ENOSPC.
void append_to_file(const std::string& path, const std::string& bytes);

// Replaces the file's content atomically: a temporary file in the same folder, flushed, then
// renamed over the path. The temporary file has a name only once complete (where the file system
// offers unnamed files); temporary files that killed writers left beside it go with the next
// write. A symbolic link stays: the file it leads to is replaced, in that file's own folder. A
// path the user may not write, and one that is not a regular file, stays untouched.
// The content is the parts in order.
void replace_file_atomically(const std::string& path, std::span<const std::string_view> parts);
inline void replace_file_atomically(const std::string& path, const std::string& bytes) {
    std::string_view part = bytes;
    replace_file_atomically(path, std::span(&part, 1));
}

// Linux: replace_file_atomically for a file that is the program's own, made anew from another
// (the journal's copy for reading): whatever stands at the path, a symbolic link too, is itself
// replaced, so nothing is ever written through a link. The new file is the user's alone (0600).
void replace_own_file_atomically(const std::string& path, const std::string& bytes);

// Writes a new file, failing with EEXIST when anything is at the path already.
void write_new_file(const std::string& path, const std::string& bytes, unsigned mode = 0644);

// An advisory lock for a folder, held while this lives: copies of the program take turns at
// reading and rewriting a file in it, while other programs are not held back. Only the user can
// take it, so no other user can hold the program back. Waits at most `bound` for another holder,
// then holds nothing and says so (timed_out); holds nothing as well when the lock cannot be had.
// Linux: flock on the file ".lock" in the folder, made for the user alone and used only while
// it is the user's own regular file that nobody else may open; Windows: a named mutex per folder
// path (case ignored) in the session's namespace, nothing written into the folder.
struct FolderLock {
    FolderLock(const std::string& folder, std::chrono::milliseconds bound);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int fd;  // -1 while nothing is held
    bool timed_out = false;
};

// Creates the folder and its missing parents; existing folders are left as they are.
void create_folders(const std::string& path);

// Removes the folder when it is empty; a folder with anything in it, or none there, stays as is.
void remove_empty_folder(const std::string& path) noexcept;

// Renames, refusing an existing target (EEXIST), also one that appears meanwhile.
void rename_no_replace(const std::string& from, const std::string& to);

// Renames the file, never replacing, into the folder that `below` names (one name per level,
// as {"済", "2601"}) inside the file's own folder, making the levels that are missing. No level
// is ever followed when it is a symbolic link (Windows: any reparse point, a junction too): such
// a level fails with ELOOP and the file stays, so that a link planted there cannot send the file
// elsewhere. Levels made for a rename that fails are taken back. Gives the new path.
std::string rename_into_subfolder(const std::string& from, std::span<const std::string> below);

// Renames, replacing whatever is at the target (a link there is replaced, not followed).
void rename_replacing(const std::string& from, const std::string& to);

// Copies content and permission bits of a regular file to a new file; the copy's times are new
// unless keep_mtime. The copy gets its name only once complete and taken from a source that did
// not change meanwhile (its size, times and identity, and the file its name leads to), and
// never an existing name: a copy cut short, even by a kill, or of a source that another program
// saved meanwhile leaves nothing at the target (the latter throws). Until named, the copy is
// unnamed, or a temporary file (TEMP_NAME_START) where the file system has no unnamed files;
// such files that killed copies left in the folder go with a later copy there.
void copy_file_exclusive(const std::string& from, const std::string& to, bool keep_mtime = false);

// Moves a regular file, a folder or a link by renaming without replacing. Across file systems a
// link is made anew there and a file copied as copy_file_exclusive does (content, mode, mtime);
// the source is deleted only when it is still the file that was copied, unchanged, else it
// stays, nothing stays at the target, and it throws. A source that cannot be deleted stays and
// its copy goes (a file is never left in two places), and it throws. On Windows a read-only
// source is deleted as the system's own move deletes it.
void move_file_no_replace(const std::string& from, const std::string& to);

}  // namespace kelbrin

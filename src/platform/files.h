// File-system acts that never replace an existing file, and whole-file reads and writes.
// Failures throw FileError, whose text is the system's error text and the path(s).
#pragma once
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelbrin {

struct FileError : std::runtime_error {
    FileError(int error_number, const std::string& what);
    int error_number;
};

// True when anything (file, folder, or a link even when dangling) is at the path.
bool path_exists(const std::string& path);
bool is_directory(const std::string& path);     // follows links
bool is_regular_file(const std::string& path);  // follows links

// The whole file; nullopt when it does not exist. Refuses a symbolic link when no_follow. The
// string has room to grow by 64 KB without moving.
std::optional<std::string> read_whole_file(const std::string& path, bool no_follow = false);

// A whole file read into fresh memory that needs no clearing (the journal is read whole at
// every entry); movable, not copyable.
class FileBytes {
  public:
    FileBytes(FileBytes&& other) noexcept;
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

// The file's bytes; nullopt when it does not exist.
std::optional<FileBytes> read_file_bytes(const std::string& path);

// Appends the bytes with one write() on an O_APPEND descriptor (never through a symbolic link).
// All or nothing: a write cut short by a full disk is taken back and throws ENOSPC.
void append_to_file(const std::string& path, const std::string& bytes);

// Replaces the file's content atomically: a temporary file in the same folder, flushed, then
// renamed over the path. The temporary file has a name only once complete (where the file system
// offers unnamed files), so that a process killed meanwhile leaves none behind. A path the user
// may not write stays untouched (EACCES).
// The content is the parts in order.
void replace_file_atomically(const std::string& path, std::span<const std::string_view> parts);
void replace_file_atomically(const std::string& path, const std::string& bytes);

// Writes a new file, failing with EEXIST when anything is at the path already.
void write_new_file(const std::string& path, const std::string& bytes, unsigned mode = 0644);

// An advisory lock on a folder, held while this lives: copies of the program take turns at
// reading and rewriting a file in it, while other programs are not held back. Waits for another
// holder; holds nothing when the folder cannot be opened or locked.
struct FolderLock {
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int fd;
};

// Creates the folder and its missing parents; existing folders are left as they are.
void create_folders(const std::string& path);

// Renames, refusing an existing target (EEXIST), also one that appears meanwhile.
void rename_no_replace(const std::string& from, const std::string& to);

// Copies content and permission bits to a new file created exclusively; the copy's times are new
// unless keep_mtime. A copy that fails part-way is removed.
void copy_file_exclusive(const std::string& from, const std::string& to, bool keep_mtime = false);

// Moves by renaming without replacing; across file systems it copies (content, mode, mtime),
// then deletes the source. A source that cannot be deleted leaves both and throws.
void move_file_no_replace(const std::string& from, const std::string& to);

}  // namespace kelbrin

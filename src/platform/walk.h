// The walk of a folder tree, one folder at a time: a folder is opened from its parent by name and
// listed as names with their kind. The rules of what to enter and what to list are the task
// list's; this is only the asking. Every call may run on any thread, for any folder at once.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrin {

enum class EntryKind : uint8_t {
    file,         // anything that is not a folder: files, links to files, dangling links, devices
    folder,       // a real folder, not a link
    folder_link,  // a symbolic link to a folder; on Windows any folder that is a reparse point
    unknown,  // the listing did not say (a link, or a file system without types): ask entry_kind
};

// The entries of one folder in the order the system lists them, without "." and "..". Each name
// is kept with a NUL after it, so that it can be handed to the system as it is.
class Listing {
  public:
    size_t size() const { return entries_.size(); }
    std::string_view name(size_t i) const {
        return {names_.data() + entries_[i].offset, entries_[i].size};
    }
    const char* c_name(size_t i) const { return names_.data() + entries_[i].offset; }
    EntryKind kind(size_t i) const { return entries_[i].kind; }
    void set_kind(size_t i, EntryKind kind) { entries_[i].kind = kind; }
    void add(std::string_view name, EntryKind kind) {
        entries_.push_back(
            {static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(name.size()), kind});
        names_.append(name);
        names_.push_back('\0');
    }
    // Empties the listing and keeps its room, for the next folder.
    void clear() {
        names_.clear();
        entries_.clear();
    }

  private:
    struct Entry {
        uint32_t offset;
        uint32_t size;
        EntryKind kind;
    };
    std::string names_;
    std::vector<Entry> entries_;
};

// How an open or a listing ended.
enum class WalkStatus : uint8_t {
    ok,
    // Not there, not a folder, a link where a folder was, or not ours to read: passed over.
    cannot_list,
    // The process holds as many descriptors as it may (POSIX only): release some and ask again.
    out_of_handles,
    // The file system failed: an I/O error, a network share or FUSE daemon gone (EIO, ENOTCONN,
    // ESTALE; on Windows ERROR_NETNAME_DELETED, ERROR_UNEXP_NET_ERR, ERROR_DEV_NOT_EXIST, ...).
    failed,
};

struct WalkOutcome {
    WalkStatus status = WalkStatus::ok;
    int error = 0;  // the system's code: errno on POSIX, the Win32 error code on Windows
    bool ok() const { return status == WalkStatus::ok; }
};

// The system's text for a WalkOutcome's error code ("Input/output error").
std::string walk_error_text(int error);

// Where a folder lies: on a share, whose every request may be a round trip (a network file
// system, a FUSE one), on a local disk, or unknown (Windows' fixed drives, which Wine also gives
// its mapped Linux folders, shares among them).
enum class FolderSite : uint8_t { local_disk, share, unknown };

// A folder open for listing and for opening its sub-folders. POSIX: a descriptor, held until
// the object goes. Windows: the folder's path; nothing is held open between listings.
class WalkFolder {
  public:
    WalkFolder() = default;
    ~WalkFolder();
    WalkFolder(WalkFolder&& other) noexcept;
    WalkFolder& operator=(WalkFolder&& other) noexcept;
    WalkFolder(const WalkFolder&) = delete;
    WalkFolder& operator=(const WalkFolder&) = delete;

    bool is_open() const;
    // Lets the folder go (the descriptor closed); is_open() is false after.
    void close();

  private:
    friend WalkOutcome open_walk_top(const std::string& path, WalkFolder& folder);
    friend WalkOutcome open_walk_subfolder(const WalkFolder& parent, const char* name,
                                           WalkFolder& folder);
    friend WalkOutcome duplicate_walk_folder(const WalkFolder& from, WalkFolder& folder);
    friend WalkOutcome list_walk_folder(const WalkFolder& folder, Listing& listing,
                                        bool resolve_kinds);
    friend EntryKind entry_kind(const WalkFolder& folder, const char* name, WalkOutcome& outcome);
    friend FolderSite walk_folder_site(const WalkFolder& folder);
#ifdef _WIN32
    std::string path_;
    bool open_ = false;
#else
    int fd_ = -1;
#endif
};

// Opens the walk's top folder by its path; a link there is followed (a registered folder may be
// one).
WalkOutcome open_walk_top(const std::string& path, WalkFolder& folder);

// Opens the sub-folder `name` of an open folder, never through a link: a link put in the
// folder's place gives cannot_list. Windows only names it, trusting its parent's listing that it
// is no reparse point; its own listing then tells whether it is there.
WalkOutcome open_walk_subfolder(const WalkFolder& parent, const char* name, WalkFolder& folder);

// A second handle on the same folder.
WalkOutcome duplicate_walk_folder(const WalkFolder& from, WalkFolder& folder);

// Lists the folder into `listing` (emptied first). With resolve_kinds, no entry stays unknown:
// the kinds the listing lacks are asked for here, as entry_kind does. On a failure part way,
// the entries read so far stay in the listing.
WalkOutcome list_walk_folder(const WalkFolder& folder, Listing& listing, bool resolve_kinds);

// The kind of the entry `name` of the folder, asked of the system: file when the system cannot
// say (the entry gone meanwhile), unknown with `outcome` failed when the file system failed.
EntryKind entry_kind(const WalkFolder& folder, const char* name, WalkOutcome& outcome);

// Where the open folder lies, as far as the system tells.
FolderSite walk_folder_site(const WalkFolder& folder);

// Whether the process may hold `handles` more folder handles at once on top of what it needs
// besides (always on Windows, where the walk holds none).
bool walk_handles_available(size_t handles);

}  // namespace kelbrin

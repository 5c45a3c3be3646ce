// Folders listed ahead of the walk, for trees whose every request is a round trip (a network
// share): threads sized for latency, not for cores, open and list the sub-folders that the walk
// will enter next, while the walk takes the listings in its own order. The threads start only
// once one of the walk's own listings on a share proves slow, so a local tree is walked as
// before.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/walk.h"

namespace kelbrin {

using WalkKey = std::vector<uint32_t>;

// The key of the sub-folder at `index` of the folder whose key is `key`. Keys go no deeper than
// a few dozen levels, where folders below tie: fetching them in any order costs nothing
// measurable, and a key as long as the depth would make the walk's memory and time grow with
// the square of the depth.
inline void descend(WalkKey& key, size_t index) {
    constexpr size_t DEEPEST = 48;
    if (key.size() < DEEPEST) key.push_back(static_cast<uint32_t>(index));
}

// A sub-folder's listing asked for ahead of the walk. The threads fill it in; the walk reads it
// once taken.
struct AheadListing {
    enum class State { queued, running, done, taken, dropped };
    State state = State::queued;
    std::shared_ptr<const WalkFolder> parent;  // held until the sub-folder is opened
    std::string name;
    // Where the folder comes in the walk's order: the indices of the sub-folders that lead to
    // it. The threads fetch the earliest first.
    WalkKey key;
    WalkOutcome outcome;                 // of the open, else of the listing
    std::shared_ptr<WalkFolder> folder;  // open while the folder has sub-folders to give
    Listing listing;                     // every kind resolved where the file system answered
    std::vector<std::shared_ptr<AheadListing>> subfolders;  // those the walk enters, queued
};

using AheadListings = std::vector<std::shared_ptr<AheadListing>>;

class ListingsAhead {
  public:
    // `enters` is the walk's rule of which listed entries it walks into.
    using EntersRule = bool (*)(EntryKind kind, std::string_view name);
    explicit ListingsAhead(EntersRule enters) : enters_(enters) {}
    ~ListingsAhead();
    ListingsAhead(const ListingsAhead&) = delete;
    ListingsAhead& operator=(const ListingsAhead&) = delete;

    // Tells how long the walk took to open and list `folder`, of `entries` entries, itself. At
    // the first slow one on a share, the threads start (where the process may hold their
    // descriptors), as many as its time asks.
    void timed(const WalkFolder& folder, size_t entries, std::chrono::steady_clock::duration spent);
    bool active() const { return active_.load(std::memory_order_acquire); }

    // Queues the sub-folders `names` of the open `parent`, whose key is `key`; the first of
    // them has the index `first` among the parent's sub-folders.
    AheadListings queue(const std::shared_ptr<const WalkFolder>& parent,
                        std::span<const std::string> names, const WalkKey& key, size_t first);
    // The listing when fetched, waiting while a thread fetches it; false when the walk is to
    // open and list the folder itself (not begun yet, or dropped). Either way, the listing is
    // the walk's from now on: no thread touches it again.
    bool take(AheadListing& ahead);
    // Whether a thread fetched the listing or is fetching it.
    bool begun(const AheadListing& ahead);
    // Drops the queued ones among `listings`, which the walk will fetch itself if it comes to
    // them: their parent is let go.
    void drop(std::span<const std::shared_ptr<AheadListing>> listings);
    // No new request starts, and what was fetched ahead is let go.
    void stop();

    // Asks the kinds that the listing of the open folder lacks, many at once where the threads
    // run, helping them meanwhile; as list_walk_folder with resolve_kinds does.
    WalkOutcome resolve_kinds(const WalkFolder& folder, Listing& listing);

  private:
    // A few entries of one listing whose kinds are asked on one thread.
    struct KindBatch;
    struct KindJob {
        KindBatch* batch;
        size_t begin;
        size_t end;
    };
    bool run_kind_job(std::unique_lock<std::mutex>& hold, KindBatch* only);
    bool room_ahead() const;
    void work() noexcept;
    void fetch(AheadListing& ahead);
    void start(size_t wanted);

    EntersRule enters_;
    std::mutex lock_;
    std::condition_variable wanted_;   // a request queued, room ahead, or stop
    std::condition_variable fetched_;  // a request done
    AheadListings queued_;             // a heap, the earliest in the walk's order on top
    std::vector<KindJob> kind_jobs_;   // taken before any listing: a listing waits on them
    size_t outstanding_ = 0;           // running or done, not yet taken
    size_t open_ahead_ = 0;            // of those, running or holding their folder open
    size_t entries_ahead_ = 0;         // the entries of those done
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::atomic<bool> decided_ = false;
    std::atomic<bool> active_ = false;
};

}  // namespace kelbrin

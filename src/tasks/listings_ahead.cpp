#include "tasks/listings_ahead.h"

#include <algorithm>
#include <system_error>

namespace kelbrin {
namespace {

// Listings fetched and not yet taken, at most, and those of them that hold their folder open for
// its sub-folders, and their entries: bounds the memory and descriptors ahead of the walk,
// whatever the width and depth of the tree. A deep tree's side folders, fetched on the way down
// and taken only on the way back up, hold no descriptor and little memory: were they bounded as
// tightly as the open ones, they would fill the room ahead, and the walk would list the deeper
// side folders itself, one round trip after another.
constexpr size_t MOST_AHEAD = 4096;
constexpr size_t MOST_OPEN_AHEAD = 256;
constexpr size_t MOST_ENTRIES_AHEAD = 64 * 1024;
// Requests in flight: each thread waits on one round trip. A listing costs the walk some 20 µs
// of work; to keep the walk fed, as many listings are in flight as fit into the time one of them
// takes, up to the listings that may wait ahead: tens on a LAN, all of them over a VPN.
constexpr size_t FEWEST_THREADS = 16;
constexpr size_t MOST_THREADS = MOST_OPEN_AHEAD;
constexpr auto LISTING_WORK = std::chrono::microseconds(20);
// Descriptors the walk may hold besides: the folders it holds, the listings ahead and those
// being opened.
constexpr size_t HANDLES = 16 + MOST_OPEN_AHEAD + MOST_THREADS;
// A local folder opens and lists in microseconds; a round trip costs a millisecond or more. The
// threads start at the first listing slower than this on a share: a local disk never starts
// them, however long a listing waits for the processor. Where the system cannot tell a share
// from a local disk, a listing must also take this long for each of its entries: a local one
// under Wine takes tens of microseconds an entry, one on a share a round trip an entry.
constexpr auto SLOW_LISTING = std::chrono::microseconds(200);

size_t threads_for(std::chrono::steady_clock::duration spent) {
    return std::clamp<size_t>(static_cast<size_t>(spent / LISTING_WORK), FEWEST_THREADS,
                              MOST_THREADS);
}

// Entries whose kinds one thread asks, one after another: a listing without types asks as
// many questions as it has entries.
constexpr size_t KINDS_PER_JOB = 2;

// The heap's order: the listing that comes later in the walk sinks.
bool later(const std::shared_ptr<AheadListing>& a, const std::shared_ptr<AheadListing>& b) {
    return a->key > b->key;
}

std::shared_ptr<AheadListing> asked(std::shared_ptr<const WalkFolder> parent, std::string name,
                                    const WalkKey& key, size_t index) {
    auto ahead = std::make_shared<AheadListing>();
    ahead->parent = std::move(parent);
    ahead->name = std::move(name);
    ahead->key = key;
    descend(ahead->key, index);
    return ahead;
}

}  // namespace

struct ListingsAhead::KindBatch {
    const WalkFolder* folder;
    Listing* listing;
    std::vector<size_t> unknown;  // the entries to ask about
    size_t left = 0;              // jobs not yet done
    WalkOutcome outcome;
};

WalkOutcome ListingsAhead::resolve_kinds(const WalkFolder& folder, Listing& listing) {
    KindBatch batch{&folder, &listing, {}, 0, {}};
    for (size_t i = 0; i < listing.size(); ++i) {
        if (listing.kind(i) == EntryKind::unknown) batch.unknown.push_back(i);
    }
    if (!active() || batch.unknown.size() <= KINDS_PER_JOB) {
        for (size_t i : batch.unknown) {
            listing.set_kind(i, entry_kind(folder, listing.c_name(i), batch.outcome));
        }
        return batch.outcome;
    }
    std::unique_lock hold(lock_);
    for (size_t at = 0; at < batch.unknown.size(); at += KINDS_PER_JOB) {
        kind_jobs_.push_back({&batch, at, std::min(at + KINDS_PER_JOB, batch.unknown.size())});
        ++batch.left;
    }
    wanted_.notify_all();
    while (batch.left > 0) {
        if (!run_kind_job(hold, &batch)) fetched_.wait(hold);
    }
    return batch.outcome;
}

// Runs a queued kind job (of `only` where given) with the lock let go meanwhile; false when
// there was none.
bool ListingsAhead::run_kind_job(std::unique_lock<std::mutex>& hold, KindBatch* only) {
    auto job = std::find_if(kind_jobs_.rbegin(), kind_jobs_.rend(),
                            [only](const KindJob& j) { return !only || j.batch == only; });
    if (job == kind_jobs_.rend()) return false;
    KindJob taken = *job;
    kind_jobs_.erase(std::next(job).base());
    hold.unlock();
    KindBatch& batch = *taken.batch;
    WalkOutcome outcome;
    for (size_t k = taken.begin; k < taken.end; ++k) {
        size_t i = batch.unknown[k];
        batch.listing->set_kind(i, entry_kind(*batch.folder, batch.listing->c_name(i), outcome));
    }
    hold.lock();
    if (!outcome.ok()) batch.outcome = outcome;
    --batch.left;
    fetched_.notify_all();
    return true;
}

ListingsAhead::~ListingsAhead() {
    stop();
    for (std::thread& thread : threads_) thread.join();
}

void ListingsAhead::timed(const WalkFolder& folder, size_t entries,
                          std::chrono::steady_clock::duration spent) {
    if (spent <= SLOW_LISTING || decided_.load(std::memory_order_relaxed)) return;
    // A share mounted deep in a local tree counts too: each slow listing is asked about.
    switch (walk_folder_site(folder)) {
        case FolderSite::local_disk:
            return;
        case FolderSite::unknown:
            if (spent <= SLOW_LISTING * static_cast<long>(entries + 1)) return;
            break;
        case FolderSite::share:
            break;
    }
    std::lock_guard hold(lock_);
    if (decided_ || stopping_) return;
    decided_ = true;
    if (walk_handles_available(HANDLES)) start(threads_for(spent));
}

void ListingsAhead::start(size_t wanted) {
    while (threads_.size() < wanted) {
        try {
            threads_.emplace_back(&ListingsAhead::work, this);
        } catch (const std::system_error&) {
            break;  // the threads there are do it
        }
    }
    active_.store(!threads_.empty(), std::memory_order_release);
}

AheadListings ListingsAhead::queue(const std::shared_ptr<const WalkFolder>& parent,
                                   std::span<const std::string> names, const WalkKey& key,
                                   size_t first) {
    AheadListings listings;
    listings.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        listings.push_back(asked(parent, names[i], key, first + i));
    }
    std::lock_guard hold(lock_);
    if (stopping_) {
        for (auto& ahead : listings) ahead->state = AheadListing::State::dropped;
        return listings;
    }
    for (const auto& ahead : listings) {
        queued_.push_back(ahead);
        std::push_heap(queued_.begin(), queued_.end(), later);
    }
    wanted_.notify_all();
    return listings;
}

bool ListingsAhead::take(AheadListing& ahead) {
    std::unique_lock hold(lock_);
    fetched_.wait(hold, [&] { return ahead.state != AheadListing::State::running; });
    bool done = ahead.state == AheadListing::State::done;
    if (done) {
        --outstanding_;
        if (ahead.folder) --open_ahead_;
        entries_ahead_ -= ahead.listing.size();
        wanted_.notify_one();
    }
    ahead.state = AheadListing::State::taken;
    ahead.parent.reset();
    return done;
}

bool ListingsAhead::begun(const AheadListing& ahead) {
    std::lock_guard hold(lock_);
    return ahead.state == AheadListing::State::running || ahead.state == AheadListing::State::done;
}

void ListingsAhead::drop(std::span<const std::shared_ptr<AheadListing>> listings) {
    std::lock_guard hold(lock_);
    for (const auto& ahead : listings) {
        if (!ahead || ahead->state != AheadListing::State::queued) continue;
        ahead->state = AheadListing::State::dropped;
        ahead->parent.reset();
    }
}

void ListingsAhead::stop() {
    AheadListings let_go;
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
        let_go.swap(queued_);
        for (auto& ahead : let_go) {
            if (ahead->state == AheadListing::State::queued) {
                ahead->state = AheadListing::State::dropped;
            }
        }
        wanted_.notify_all();
    }
    // The listings fetched and not taken go with the walk's frames that hold them.
}

bool ListingsAhead::room_ahead() const {
    return outstanding_ < MOST_AHEAD && open_ahead_ < MOST_OPEN_AHEAD &&
           entries_ahead_ < MOST_ENTRIES_AHEAD;
}

void ListingsAhead::work() noexcept {
    std::unique_lock hold(lock_);
    for (;;) {
        wanted_.wait(hold, [&] {
            return stopping_ || !kind_jobs_.empty() || (!queued_.empty() && room_ahead());
        });
        if (run_kind_job(hold, nullptr)) continue;
        if (stopping_) return;
        std::pop_heap(queued_.begin(), queued_.end(), later);
        std::shared_ptr<AheadListing> ahead = std::move(queued_.back());
        queued_.pop_back();
        if (ahead->state != AheadListing::State::queued) continue;
        ahead->state = AheadListing::State::running;
        ++outstanding_;
        ++open_ahead_;  // until it proves to hold no folder
        hold.unlock();
        auto began = std::chrono::steady_clock::now();
        fetch(*ahead);
        auto spent = std::chrono::steady_clock::now() - began;
        hold.lock();
        // Listings slower than the first: more of them in flight.
        if (!stopping_ && threads_for(spent) > threads_.size()) start(threads_for(spent));
        ahead->state = AheadListing::State::done;
        if (!ahead->folder) --open_ahead_;
        entries_ahead_ += ahead->listing.size();
        fetched_.notify_all();
        if (!ahead->subfolders.empty() && !stopping_) {
            for (const auto& sub : ahead->subfolders) {
                queued_.push_back(sub);
                std::push_heap(queued_.begin(), queued_.end(), later);
            }
            wanted_.notify_all();
        }
    }
}

// Opens and lists the folder, every kind asked; a folder with sub-folders to give stays open
// for them, which are queued once it is done.
void ListingsAhead::fetch(AheadListing& ahead) {
    try {
        auto folder = std::make_shared<WalkFolder>();
        ahead.outcome = open_walk_subfolder(*ahead.parent, ahead.name.c_str(), *folder);
        ahead.parent.reset();
        if (!ahead.outcome.ok()) return;
        ahead.outcome = list_walk_folder(*folder, ahead.listing, false);
        WalkOutcome kinds = resolve_kinds(*folder, ahead.listing);
        if (ahead.outcome.ok()) ahead.outcome = kinds;
        std::vector<std::string> names;
        for (size_t i = 0; i < ahead.listing.size(); ++i) {
            if (enters_(ahead.listing.kind(i), ahead.listing.name(i))) {
                names.emplace_back(ahead.listing.name(i));
            }
        }
        if (names.empty()) return;  // the folder is let go: nothing more is opened from it
        ahead.folder = std::move(folder);
        for (size_t j = 0; j < names.size(); ++j) {
            ahead.subfolders.push_back(asked(ahead.folder, std::move(names[j]), ahead.key, j));
        }
    } catch (const std::exception&) {
        // Out of memory: the walk fetches this folder itself, as it would without threads.
        ahead.outcome = {WalkStatus::out_of_handles, 0};
        ahead.folder.reset();
        ahead.subfolders.clear();
    }
}

}  // namespace kelbrin

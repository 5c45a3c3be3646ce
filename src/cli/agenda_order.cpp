#include "cli/agenda_order.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

namespace kelbrin::cli {
namespace {

// The length of the prefix that every task's path begins with.
size_t shared_prefix(std::span<const Task> tasks) {
    if (tasks.empty()) return 0;
    std::string_view prefix = tasks.front().path;
    for (const Task& task : tasks) {
        if (task.path.starts_with(prefix)) continue;
        auto [end, unused] =
            std::mismatch(prefix.begin(), prefix.end(), task.path.begin(), task.path.end());
        prefix = prefix.substr(0, static_cast<size_t>(end - prefix.begin()));
    }
    return prefix.size();
}

// A key's part at some depth: the day at depth 0, then the path eight bytes at a time, as a
// big-endian word and how many bytes it holds. Comparing parts orders keys as their bytes would:
// a path that ends sorts before the paths it begins.
struct Chunk {
    uint64_t word;
    uint32_t bytes;
    auto operator<=>(const Chunk&) const = default;
};

constexpr uint32_t CHUNK = 8;

// What the agenda sorts in place of its tasks: each task's day, worked out once, its path past
// the prefix that all share, and its part at the depth the sort has reached. Equal paths keep
// the walk's order, by index.
struct SortKey {
    Chunk part;
    std::string_view rest;
    int day;
    uint32_t index;
};

Chunk chunk_at(const SortKey& key, size_t depth) {
    if (depth == 0) return {static_cast<uint64_t>(key.day), CHUNK};
    size_t start = (depth - 1) * CHUNK;
    size_t left = start < key.rest.size() ? key.rest.size() - start : 0;
    auto bytes = static_cast<uint32_t>(std::min<size_t>(CHUNK, left));
    uint64_t word = 0;
    if (bytes == CHUNK) {
        std::memcpy(&word, key.rest.data() + start, CHUNK);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        return {word, CHUNK};
    }
    for (uint32_t i = 0; i < bytes; ++i) {
        word |= uint64_t{static_cast<unsigned char>(key.rest[start + i])} << (56 - 8 * i);
    }
    return {word, bytes};
}

bool key_less(const SortKey& a, const SortKey& b) {
    if (a.day != b.day) return a.day < b.day;
    int order = a.rest.compare(b.rest);
    return order != 0 ? order < 0 : a.index < b.index;
}

// Three-way radix quicksort of the keys in [first, last), which agree on their parts before
// `depth` and hold their part at `depth`: paths with long shared parts are compared a word at a
// time, never again from their start. Recurses only into parts of at most half the keys, so the
// stack stays shallow.
void sort_keys(SortKey* first, SortKey* last, size_t depth) {
    constexpr ptrdiff_t SMALL = 16;
    while (last - first > SMALL) {
        const Chunk& a = first[0].part;
        const Chunk& b = first[(last - first) / 2].part;
        const Chunk& c = last[-1].part;
        const Chunk pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        SortKey* less = first;
        SortKey* more = last;
        for (SortKey* at = first; at < more;) {
            if (at->part < pivot) {
                std::swap(*less++, *at++);
            } else if (pivot < at->part) {
                std::swap(*at, *--more);
            } else {
                ++at;
            }
        }
        // Keys that end here are equal: they go by index, which the partitions may have mixed.
        bool ended = pivot.bytes < CHUNK;
        if (ended) {
            std::sort(less, more, key_less);
        } else {
            // The paths lie in the walk's order, the keys no longer: reading ahead hides the
            // wait for each path's bytes.
            constexpr ptrdiff_t AHEAD = 8;
            const size_t start = depth * CHUNK;
            for (SortKey* key = less; key < more; ++key) {
                if (more - key > AHEAD && key[AHEAD].rest.size() > start) {
                    __builtin_prefetch(key[AHEAD].rest.data() + start);
                }
                key->part = chunk_at(*key, depth + 1);
            }
        }
        struct Range {
            SortKey* first;
            SortKey* last;
            size_t depth;
        };
        Range ranges[] = {
            {first, less, depth}, {less, more, ended ? SIZE_MAX : depth + 1}, {more, last, depth}};
        auto size = [](const Range& r) { return r.last - r.first; };
        Range* largest =
            std::max_element(std::begin(ranges), std::end(ranges),
                             [&](const Range& x, const Range& y) { return size(x) < size(y); });
        for (Range& range : ranges) {
            if (&range != largest && range.depth != SIZE_MAX)
                sort_keys(range.first, range.last, range.depth);
        }
        if (largest->depth == SIZE_MAX) return;
        first = largest->first;
        last = largest->last;
        depth = largest->depth;
    }
    std::sort(first, last, key_less);
}

// One list's tasks in sort order.
std::vector<const Task*> sorted_order(std::span<const Task> tasks) {
    const size_t shared = shared_prefix(tasks);
    std::vector<SortKey> keys;
    keys.reserve(tasks.size());
    for (const Task& task : tasks) {
        Date d = task.due.value_or(NO_DUE_DATE);
        SortKey key{{},
                    task.path.substr(shared),
                    d.year * 10000 + d.month * 100 + d.day,
                    static_cast<uint32_t>(keys.size())};
        key.part = chunk_at(key, 0);
        keys.push_back(key);
    }
    sort_keys(keys.data(), keys.data() + keys.size(), 0);
    // The tasks stay where they are: moving them into order costs a long list more than the
    // sort, as each move waits on memory.
    std::vector<const Task*> order;
    order.reserve(keys.size());
    for (const SortKey& key : keys) order.push_back(&tasks[key.index]);
    return order;
}

bool task_less(const Task& a, const Task& b) {
    Date day_a = a.due.value_or(NO_DUE_DATE);
    Date day_b = b.due.value_or(NO_DUE_DATE);
    return day_a != day_b ? day_a < day_b : a.path < b.path;
}

}  // namespace

std::vector<const Task*> sorted_tasks(std::span<const std::span<const Task>> lists) {
    std::vector<std::vector<const Task*>> orders(lists.size());
    std::atomic<size_t> next = 0;
    auto sort_lists = [&] {
        for (size_t i; (i = next++) < lists.size();) orders[i] = sorted_order(lists[i]);
    };
    std::vector<std::thread> threads;
    const size_t helpers = std::min<size_t>(lists.size(), std::thread::hardware_concurrency());
    for (size_t i = 1; i < helpers; ++i) {
        try {
            threads.emplace_back(sort_lists);
        } catch (const std::system_error&) {
            break;  // the threads there are sort them all
        }
    }
    sort_lists();
    for (std::thread& thread : threads) thread.join();
    while (orders.size() > 1) {
        std::vector<std::vector<const Task*>> merged;
        for (size_t i = 0; i + 1 < orders.size(); i += 2) {
            auto& both = merged.emplace_back(orders[i].size() + orders[i + 1].size());
            std::merge(orders[i].begin(), orders[i].end(), orders[i + 1].begin(),
                       orders[i + 1].end(), both.begin(),
                       [](const Task* a, const Task* b) { return task_less(*a, *b); });
        }
        if (orders.size() % 2 == 1) merged.push_back(std::move(orders.back()));
        orders = std::move(merged);
    }
    return orders.empty() ? std::vector<const Task*>() : std::move(orders.front());
}

}  // namespace kelbrin::cli

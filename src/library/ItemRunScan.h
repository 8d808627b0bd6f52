#pragma once

// Whether any item of a list is a candidate that `work` takes, asked again after each change of
// the list: the runs of places the list shares with the one asked last (ItemList::sharesChunk),
// where no item was a candidate then, hold the very same items and are passed over; only the runs
// a change touched are read. `candidate` must read the item alone, and what else it reads the scan
// is keyed by: `key` (the library) and `context` (held, so its identity is never another's): a
// scan asked with either changed reads every run again. `work` may read anything (the disk, what
// was given up): it is asked again each time of every candidate met. Safe from any thread.

#include "library/ItemList.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace roza {

class ItemRunScan {
public:
    template <class Candidate, class Work>
    bool any(const ItemList& items, const std::string& key, std::shared_ptr<const void> context, Candidate&& candidate,
             Work&& work) {
        std::lock_guard guard(lock_);
        const bool sameKey = key == key_ && context == context_;
        std::vector<bool> clear(items.chunkCount(), false);
        bool found = false;
        for (std::size_t run = 0; run < items.chunkCount() && !found; ++run) {
            if (sameKey && run < clear_.size() && clear_[run] && items.sharesChunk(seen_, run)) {
                clear[run] = true;
                continue;
            }
            bool none = true;
            const std::size_t end = std::min(items.size(), (run + 1) * ItemList::kChunk);
            for (std::size_t at = run * ItemList::kChunk; at < end && !found; ++at)
                if (candidate(items[at])) {
                    none = false;
                    found = work(items[at]);
                }
            clear[run] = none;
        }
        // The list is kept for its runs alone: the next list of the same library shares most of them.
        seen_ = items;
        key_ = key;
        context_ = std::move(context);
        clear_ = std::move(clear);
        return found;
    }

private:
    std::mutex lock_;
    ItemList seen_;
    std::string key_;
    std::shared_ptr<const void> context_;
    std::vector<bool> clear_;
};

} // namespace roza

namespace roza {

// What a look takes of each item that it takes anything of (`pick`: a few fields, reading the item
// alone), kept by runs of places: asked again after a change, the runs the list shares with the one
// asked last give what was taken of them then, without reading their items. What is taken may point
// at the item itself: the list asked last, which holds every item taken, is kept beside it, and is
// read by `visit` only while it is. Safe from any thread.
template <class Picked> class ItemRunPicks {
public:
    template <class Pick, class Visit>
    void each(const ItemList& items, const std::string& key, Pick&& pick, Visit&& visit) {
        std::lock_guard guard(lock_);
        const bool sameKey = key == key_;
        std::vector<std::shared_ptr<const std::vector<Picked>>> runs(items.chunkCount());
        for (std::size_t run = 0; run < items.chunkCount(); ++run) {
            if (sameKey && run < runs_.size() && items.sharesChunk(seen_, run)) {
                runs[run] = runs_[run];
            } else {
                auto picked = std::make_shared<std::vector<Picked>>();
                const std::size_t end = std::min(items.size(), (run + 1) * ItemList::kChunk);
                for (std::size_t at = run * ItemList::kChunk; at < end; ++at)
                    if (std::optional<Picked> one = pick(items[at])) picked->push_back(std::move(*one));
                runs[run] = std::move(picked);
            }
            for (const Picked& one : *runs[run]) visit(one);
        }
        seen_ = items;
        key_ = key;
        runs_ = std::move(runs);
    }

private:
    std::mutex lock_;
    ItemList seen_;
    std::string key_;
    std::vector<std::shared_ptr<const std::vector<Picked>>> runs_;
};

} // namespace roza

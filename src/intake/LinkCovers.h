#pragma once

// The slow catch-up of link covers: links saved without a cover (on another machine, or before their
// page answered) get their page fetched again, one at a time with a pause between them, each link
// only once per library; the tried links of each library are kept in a file of the link-covers
// folder, so a later launch does not try them again.

#include "library/ItemList.h"
#include "library/ItemRunScan.h"
#include "library/LibraryItem.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace roza {

class LinkCovers {
public:
    using FetchCover = std::function<void(const std::filesystem::path& library, const std::string& id)>;
    using Progress = std::function<void(std::size_t done, std::size_t total)>;
    using Callback = std::function<void()>;

    // A link is due this long after it was saved (its own page read has had its chance by then).
    static constexpr std::uint64_t kDueAfterMillis = 120'000;

    // The one instance the program uses, made on first use.
    static LinkCovers& shared();

    // Process-wide settings, each readable and replaceable from any thread; a setter gives the value
    // it replaces. The cover fetch by default reads the link's page again and keeps its cover.
    static FetchCover fetchCover();
    static FetchCover setFetchCover(FetchCover fetch);
    static double pause(); // seconds between two links; 1 by default
    static double setPause(double seconds);
    static std::filesystem::path folder(); // "link-covers" in the program's support folder
    static std::filesystem::path setFolder(std::optional<std::filesystem::path> folder);

    // The ids, in list order, of the live link items with an "http" address and no cover that were
    // not tried in this library and were saved more than two minutes ago.
    std::vector<std::string> cover(const ItemList& items, const std::filesystem::path& library);
    std::vector<std::string> dueForCatchUp(const ItemList& items, const std::filesystem::path& library) {
        return cover(items, library);
    }

    // Queues the ids for the library (an id already queued joins once) and, unless a pass over that
    // library runs, starts one on a utility-priority worker and returns. Per link: the cover fetch,
    // the link remembered as tried, the library read again and `changed` called when the link now
    // has a cover, the progress reported (links done, links in the pass), then the pause. `finished`
    // is called when the pass ends. Every callback may come on any thread. An empty list does nothing.
    void fill(std::vector<std::string> ids, const std::filesystem::path& library, Progress progress, Callback changed,
              Callback finished = {});

private:
    struct Library {
        std::deque<std::string> queued; // in the order they came
        // The same ids, for joining once: views of the queued ones, which keep their places while
        // others come and go at the deque's ends, so that a queue of 200,000 links holds each id once.
        std::unordered_set<std::string_view> inQueue;
        std::set<std::string> tried;
        bool triedRead = false;
        bool running = false;
        std::size_t done = 0;
    };

    Library& libraryLocked(const std::filesystem::path& library);
    void pass(std::filesystem::path library, Progress progress, Callback changed, Callback finished);
    void rememberTried(const std::filesystem::path& library, const std::string& id);

    std::mutex lock_;
    // The links without their picture of the list last covered, by runs of places: each the item
    // itself, which the picks' list holds (a copy of every id of 200,000 links took some 15 MB).
    struct Uncovered {
        const LibraryItem* item = nullptr;
    };
    ItemRunPicks<Uncovered> uncovered_;
    std::set<std::string> running_;            // ids being fetched
    std::map<std::string, Library> libraries_; // by the library's standardised path
};

} // namespace roza

#pragma once

// The slow catch-up of link covers: links saved without a cover (on another machine, or before their
// page answered) get their page fetched again, one at a time with a pause between them, each link
// only once per library; the tried links of each library are kept in a file of the link-covers
// folder, so a later launch does not try them again.

#include "library/ItemList.h"
#include "library/ItemRunScan.h"
#include "library/LibraryItem.h"

#include <cstddef>
#include <cstdint>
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
    // Ids in the order they came, each batch's end to end in one text of its own: a queue of 200,000 links holds some 5
    // MB of them, where each id's text, its heap block and its place in a queue of texts took some 80 bytes. A batch's
    // text never changes once made, so the views of its ids stay good until the batch is done.
    class IdQueue {
    public:
        // Adds the ids that `join` lets in (told each as a view into the queue), in their order.
        void push(const std::vector<std::string>& ids, const std::function<bool(std::string_view)>& join);
        bool empty() const { return count_ == 0; }
        std::size_t size() const { return count_; }
        std::string_view front() const;
        void pop();

    private:
        struct Span {
            std::uint32_t start = 0;
            std::uint32_t length = 0;
        };
        struct Batch {
            std::string text;
            std::vector<Span> spans; // of the ids let in
            std::size_t next = 0;
            std::string_view view(const Span& span) const {
                return std::string_view(text).substr(span.start, span.length);
            }
        };
        std::deque<Batch> batches_;
        std::size_t count_ = 0;
    };

    struct Library {
        IdQueue queued;
        // The same ids, for joining once: views of the queued ones.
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

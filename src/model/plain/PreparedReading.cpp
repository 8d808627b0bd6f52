#include "model/plain/PreparedReading.h"

#include "base/Collator.h"
#include "base/ThreadPool.h"
#include "chat/AskSearch.h"
#include "intake/LooksReader.h"
#include "library/LibraryStore.h"
#include "prefs/LaunchClock.h"
#include "prefs/MemoryTrim.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace roza {

namespace fs = std::filesystem;

namespace {

std::int64_t millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

bool PreparedReading::madeMostAnew(const LibraryQuery& query) { return query.freshCount() * 8 > query.items().size(); }

PreparedReading PreparedReading::make(const fs::path& folder, const LibraryQuery* prior, const Beside& beside) {
    std::string stamp = LibraryStore(folder).changeStamp();
    auto started = std::chrono::steady_clock::now();
    LibraryReading reading(folder);
    const std::int64_t readMillis = millisSince(started);
    LaunchClock::shared().mark("library-read");
    std::optional<LibraryQuery> orders;
    const auto index = [&] {
        orders.emplace(reading.manifest().items, Collator::userLocale(), ItemLabels(), prior,
                       LibraryQuery::Depth::orders);
        // The grid finds ids through it (and the next index takes it over while ids keep their places):
        // made here, off the main thread, when the index before could not lend it. The first reading
        // of a library does not wait for it: its cards are found by place, and its index of words
        // brings one.
        if (prior) orders->firstById();
    };
    if (beside)
        ThreadPool::userInitiated().parallelFor(2, [&](std::size_t part) { part == 0 ? index() : beside(reading); });
    else
        index();
    // A first reading lets go of its parse: handed back now. A reading after a change lets go of
    // little, which the allocator's background threads give back in their time.
    if (!prior) MemoryTrim::releaseFreeMemory();
    return {std::move(reading), std::move(*orders), readMillis, std::move(stamp)};
}

LibraryQuery PreparedReading::indexWords(const LibraryReading& reading, std::int64_t readMilliseconds,
                                         const LibraryQuery* prior, bool shown) {
    auto indexing = std::chrono::steady_clock::now();
    const fs::path labelsFile = LooksReader::labelsURL(reading.root());
    std::string stamp = AskSearch::labelsStamp(labelsFile);
    // The labels and the index of words the chat's search keeps of this library, when they are of
    // the same labels file: the very same labels let the runs of entries a change left alone come
    // as they are.
    const std::optional<AskSearch::Matcher> kept = AskSearch::shared().kept(reading, stamp);
    std::shared_ptr<const ItemLabels> labels =
        kept ? kept->labels : std::make_shared<const ItemLabels>(AskSearch::labelsIn(labelsFile));
    if ((!prior || !prior->findsWords()) && kept) prior = &kept->query;
    LibraryQuery query(reading.manifest().items, Collator::userLocale(), LibraryQuery::SharedLabels(labels), prior);
    // What a whole build let go of goes back before the orders are made beside the words (one over
    // an earlier index lets go of little; see `make`).
    if (madeMostAnew(query)) MemoryTrim::releaseFreeMemory();
    // The chat's search keeps the index of the reading shown, not one a newer reading overtook.
    if (shown) AskSearch::shared().keep(reading, std::move(stamp), AskSearch::Matcher{query, std::move(labels)});
    const std::int64_t indexMillis = millisSince(indexing);
    LaunchClock::shared().mark("search-words");

    // Said for every reading, the launch's and each one after a change; in one write, as this runs on
    // the pool, beside lines other threads write whole.
    const std::string line = "[startup] library read " + std::to_string(readMilliseconds) + "ms, " +
                             std::to_string(reading.manifest().items.size()) + " items, search words " +
                             std::to_string(indexMillis) + "ms\n";
    std::cout << line << std::flush;
    return query;
}

void PreparedReading::indexWordsAside(PreparedReading prepared, std::shared_ptr<const LibraryQuery> prior) {
    auto held = std::make_shared<PreparedReading>(std::move(prepared));
    ThreadPool::utility().async([held = std::move(held), prior = std::move(prior)] {
        try {
            indexWords(held->reading, held->readMilliseconds, prior.get(), false);
        } catch (const std::exception&) {
            // No index, and so no line: the reading goes all the same.
        }
    });
}

FirstReading& FirstReading::shared() {
    static FirstReading first;
    return first;
}

void FirstReading::start(const std::optional<fs::path>& folder) {
    if (!folder) return;
    auto promise = std::make_shared<std::promise<PreparedReading>>();
    Task task = promise->get_future().share();
    auto ending = std::make_shared<Ending>();
    ThreadPool::userInitiated().async([promise, ending, folder = *folder] {
        // What the reading's taker asked for beside its orders, when it asked before the folder was read.
        const auto beside = [&ending](const LibraryReading& reading) {
            PreparedReading::Beside asked;
            {
                std::lock_guard guard(ending->lock);
                ending->read = true;
                asked = std::move(ending->beside);
            }
            if (!asked) return;
            try {
                asked(reading);
            } catch (const std::exception&) {
                // The taker makes it itself once the reading comes.
            }
        };
        try {
            promise->set_value(PreparedReading::make(folder, nullptr, beside));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
        std::function<void()> then;
        {
            std::lock_guard guard(ending->lock);
            ending->ended = true;
            then = std::move(ending->then);
        }
        if (then) then();
    });
    std::lock_guard guard(lock_);
    started_ = Started{*folder, std::move(task), std::move(ending)};
}

std::optional<FirstReading::Started> FirstReading::takeStarted(const fs::path& folder) {
    std::lock_guard guard(lock_);
    if (!started_ || started_->folder != folder) return std::nullopt;
    std::optional<Started> taken = std::move(started_);
    started_.reset();
    return taken;
}

bool FirstReading::takeWhenRead(const fs::path& folder, std::function<void(Task)> then,
                                PreparedReading::Beside beside) {
    std::optional<Started> taken = takeStarted(folder);
    if (!taken) return false;
    std::function<void()> run = [then = std::move(then), task = std::move(taken->task)] { then(task); };
    {
        std::lock_guard guard(taken->ending->lock);
        if (!taken->ending->read) taken->ending->beside = std::move(beside);
        if (!taken->ending->ended) {
            taken->ending->then = std::move(run);
            return true;
        }
    }
    ThreadPool::userInitiated().async(std::move(run));
    return true;
}

void FirstReading::letGoUnless(const fs::path& shown) {
    std::optional<Task> left;
    {
        std::lock_guard guard(lock_);
        if (!started_ || started_->folder == shown) return;
        left = std::move(started_->task);
        started_.reset();
    }
    // Waited for on the utility pool: the read itself runs on the user-initiated one.
    ThreadPool::utility().async([left = std::move(*left)] {
        try {
            PreparedReading::indexWordsAside(left.get());
        } catch (...) {
            // A read that failed has no line to say.
        }
    });
}

std::optional<FirstReading::Task> FirstReading::peek(const fs::path& folder) {
    std::lock_guard guard(lock_);
    if (!started_ || started_->folder != folder) return std::nullopt;
    return started_->task;
}

} // namespace roza

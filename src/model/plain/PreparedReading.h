#pragma once

// A read of a library made ready for the window: the reading, the index of its scopes, filters and
// orders, and how long the read took; the index of its words (with the looks labels of its pictures)
// follows, so that it never stands between the list and the first cards. Made off the main thread, by
// every reload and by the read the process starts at launch (FirstReading), which the window's first
// reload takes over.

#include "library/LibraryQuery.h"
#include "library/LibraryReading.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace roza {

struct PreparedReading {
    LibraryReading reading;
    LibraryQuery query; // without words
    std::int64_t readMilliseconds = 0;
    // The folder's change stamp (LibraryStore::changeStamp) taken before the read, so that a change
    // made during it is seen by the next look at the disk, and a look that finds the folder as it was
    // read does not read it again.
    std::string stamp;

    // What is made of a reading beside the index of its orders.
    using Beside = std::function<void(const LibraryReading&)>;
    // Reads the folder and indexes its orders (over `prior`, the index of an earlier reading of it,
    // when given), calling `beside` with the reading meanwhile on another thread of the pool. Blocks
    // for the length of the read.
    static PreparedReading make(const std::filesystem::path& folder, const LibraryQuery* prior = nullptr,
                                const Beside& beside = {});
    // The whole search index of a reading (reusing what it can of `prior`, or of the index the
    // chat's search keeps of the library when `prior` holds no words): hands it to the chat's
    // search when the reading is `shown` and prints the "[startup] library read" line.
    static LibraryQuery indexWords(const LibraryReading& reading, std::int64_t readMilliseconds,
                                   const LibraryQuery* prior, bool shown = true);
    // For a prepared reading that will not be shown (a newer one overtook it, the window moved to
    // another library, a damaged list kept the fuller reading shown, or the launch's read was never
    // taken): its words are indexed on the pool all the same, for the line every prepared reading
    // says, and the reading goes there.
    static void indexWordsAside(PreparedReading prepared, std::shared_ptr<const LibraryQuery> prior = nullptr);
    // Whether an index of words made most of its entries anew (rather than over an earlier index).
    static bool madeMostAnew(const LibraryQuery& query);
};

// The read of the current library started at launch, until the window's first reload takes it.
class FirstReading {
public:
    using Task = std::shared_future<PreparedReading>;

    static FirstReading& shared();
    FirstReading() = default;

    // Starts reading the folder in the background (nothing for none); a read started earlier and not
    // taken is forgotten.
    void start(const std::optional<std::filesystem::path>& folder);
    // Takes the read of exactly this folder, once, and hands it to `then` once it has ended: on the
    // thread that read it, or on the user-initiated pool at once when it has ended already, so that no
    // thread of the pool waits for it meanwhile. False, with nothing called, without one. `beside` is
    // called with the reading beside the index of its orders (PreparedReading::make) when the folder
    // is not read yet, and never when it is; what it throws is dropped.
    bool takeWhenRead(const std::filesystem::path& folder, std::function<void(Task)> then,
                      PreparedReading::Beside beside = {});
    // Once the window shows a reading of `shown`: a read of another folder still untaken never will
    // be. It is forgotten, saying its line once it ends (PreparedReading::indexWordsAside).
    void letGoUnless(const std::filesystem::path& shown);
    // The read of exactly this folder while it is not taken, left to be taken; nothing otherwise.
    std::optional<Task> peek(const std::filesystem::path& folder);

private:
    // Whether a read has ended, and what its taker left for then.
    struct Ending {
        std::mutex lock;
        bool read = false, ended = false;
        std::function<void()> then;
        PreparedReading::Beside beside;
    };
    struct Started {
        std::filesystem::path folder;
        Task task;
        std::shared_ptr<Ending> ending;
    };
    // The read of exactly this folder with its ending, once.
    std::optional<Started> takeStarted(const std::filesystem::path& folder);
    std::mutex lock_;
    std::optional<Started> started_;
};

} // namespace roza

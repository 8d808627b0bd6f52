#pragma once

// The link-first queue: a page's address is saved as a link card at once, marked as waiting, and its
// page is read in the background (four at a time) to fill the same card with the page's name, words
// and cover, or to turn it into the picture or clip the address really is. A card stops waiting when
// its page has been read or its patience has run out, whichever comes first; a page that answers late
// still lands.

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace roza {

class ThreadPool;

class LinkPreviews {
public:
    // The work for one waiting link: the library folder, the item's id and whether its cover is wanted
    // as part of the save (the capture's flag). The real one is readPage.
    using Worker = std::function<void(const std::filesystem::path& library, const std::string& id, bool withCover)>;
    using Change = std::function<void()>;

    static LinkPreviews& shared();

    // Process-wide hooks, readable and replaceable from any thread; a setter gives what it replaces.
    static Worker worker();
    static Worker setWorker(Worker worker);
    // Called after each read, and when a card's patience runs out while its page is still read. By
    // default it asks the window to reload, on the main thread.
    static Change onChange();
    static Change setOnChange(Change change);
    // Seconds a card waits for its page: 30 by default.
    static double patience();
    static double setPatience(double seconds);

    // Guards `reading`: the ids of the items whose pages are being read, which cards show as waiting.
    std::mutex lock;
    std::set<std::string> reading;
    bool isReading(const std::string& id);

    // Marks the id as waiting, schedules the end of its patience, and queues the worker on the line
    // ("roza.link-previews", four at once), after which the id stops waiting and onChange is called.
    void start(const std::filesystem::path& library, const std::string& id, bool withCover);
    // Blocks until every operation queued on the line has finished.
    void waitUntilAllOperationsAreFinished();

    // Reads the link's page through the fetcher in use and completes the item with the same id: the
    // page's name (og:title before the title element) becomes the title when the title was guessed
    // and always the preview title, og:description the preview description, the first cover that
    // can be fetched the cover; an address answering a picture turns the item into that picture
    // (kind "image", a file, no address); a page carrying og:video turns it into that clip, keeping
    // the page's address. An item put in the Trash meanwhile is left as it is; a page or picture
    // that fails leaves the title it had and no cover.
    static void readPage(const std::filesystem::path& library, const std::string& id, bool withCover = true);

    LinkPreviews();
    ~LinkPreviews();

private:
    void finish(const std::string& id);

    std::unique_ptr<ThreadPool> line_;
    std::mutex countLock_;
    std::condition_variable idle_;
    std::size_t outstanding_ = 0;
};

} // namespace roza

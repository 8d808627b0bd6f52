#pragma once

// The one service that turns the library's picture files (the grid thumbnail, the larger thumbnail
// or the item's own file) into decoded pictures of the size a view asks for. Decoding runs on the
// "roza.thumbnails" pool, reads no more pixels than needed and never more than the picture reader's
// cap; results stay in a memory cache bounded by a byte budget and come back on the main thread.
// Thumbnails that lie only in the cloud are skipped, watched and announced when they arrive.

#include <QImage>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace roza {

class Thumbnails {
public:
    struct Crop {
        enum class Case { none, top, fit };
        Case kind = Case::none;
        double ratio = 0; // top: the wanted width over height

        static Crop none() { return {Case::none, 0}; }
        static Crop top(double ratio) { return {Case::top, ratio}; }
        static Crop fit() { return {Case::fit, 0}; }
        bool operator==(const Crop& other) const {
            return kind == other.kind && (kind != Case::top || ratio == other.ratio);
        }
        std::size_t hash() const;
        // "none", "fit" or "top(<ratio>)" with the ratio's shortest exact decimal.
        std::string text() const;
    };

    struct Request {
        std::vector<std::string> sources; // absolute paths, the most preferred first
        int pixelWidth = 0;
        int pixelHeight = 0;
        Crop crop;
        // The first source, both sizes rounded up to 64-pixel steps, and the crop.
        std::string cacheKey() const;
    };

    struct Box {
        QImage image;
    };

    struct Operation {
        std::atomic<bool> cancelled{false};
    };

    class Ticket {
    public:
        std::weak_ptr<Operation> operation;
        bool cancelled = false;
        // Main thread: the completion never runs after this.
        void cancel();
    };

    using Completion = std::function<void(std::optional<QImage>)>;

    static Thumbnails& shared();
    // Main thread, once: the budget and width follow the frame watch's level from now on, and the
    // memory trim empties the cache.
    static void joinHeadroom();

    // Main thread. A cached key answers before this returns; otherwise the completion runs later on
    // the main thread, once, unless the ticket is cancelled first.
    std::shared_ptr<Ticket> request(const Request& request, Completion completion);
    // The synchronous decoder; safe on any thread; touches no cache.
    static std::optional<QImage> decode(const Request& request);
    // Drops the decodes still waiting and waits for the running ones: they draw with the
    // application's resources, so they end before the application goes. Main thread, at quit.
    void finishForQuit();

    // The cache, safe from any thread.
    std::shared_ptr<const Box> cached(const std::string& key);
    // The largest uncut picture kept for any request whose first source is `source`, whatever size it
    // was asked at: what a view shows while the size it asks for is decoded.
    std::shared_ptr<const Box> cachedOfSource(const std::string& source);
    void store(const std::string& key, QImage image);
    void empty();
    std::size_t totalCost() const;
    std::size_t costLimit() const;
    std::size_t entryCount() const;

    // The budget and decode width of a settled headroom level; a pinned budget keeps its value.
    void applyHeadroom(int megabytes, int width);
    int queueWidth() const;
    bool budgetPinned() const { return pinned_; }
    // Empties the cache and tells the grid that these files were rewritten sharper.
    void sharpened(std::set<std::string> names);

    // The budget in bytes a ROZA_THUMB_CACHE_MB value gives: 48 MiB when it is absent, empty, not a
    // whole number or negative; "0" for no limit; a value too large to count in bytes is capped.
    static std::size_t budgetFor(const std::optional<std::string>& value);
    // Whether such a value pins the budget against headroom changes: any value present but a
    // negative number.
    static bool pinsBudget(const std::optional<std::string>& value);
    // The item file name a thumbnail or file path stands for.
    static std::string arrivalName(const std::string& path);
    // The top of a picture cut to a width-over-height ratio; nothing when it cannot be drawn.
    static std::optional<QImage> cutToTop(const QImage& image, double ratio);

private:
    Thumbnails();
    void evictLocked();

    mutable std::mutex lock_;
    std::list<std::string> recency_; // most recent first
    struct Entry {
        std::shared_ptr<const Box> box;
        std::size_t cost = 0;
        std::list<std::string>::iterator place;
    };
    std::unordered_map<std::string, Entry> entries_;
    std::size_t cost_ = 0;
    std::size_t limit_ = 0;
    bool pinned_ = false;
    QThreadPool queue_;
    std::shared_ptr<Thumbnails*> alive_;
};

// Thumbnails found only in the cloud, polled once a second until they are on disk or gone.
class ThumbnailArrivals {
public:
    static ThumbnailArrivals& shared();
    void watch(const std::string& path);
    std::size_t waitingCount() const;

private:
    void schedulePoll();
    void poll();
    mutable std::mutex lock_;
    std::set<std::string> waiting_;
    bool looking_ = false;
};

} // namespace roza

/*
 * Answers requests for pictures at their drawn size, from a cache bounded by bytes or by a decode
 * on a worker queue. A miss queues a decode, which picks one of the request's sources, scales and
 * cuts it, stores the result and posts the answer to the main thread. The entries, their order of
 * use and their total cost change together under one lock, since workers store while other threads
 * look up. A source still held in the cloud is passed over; if it is a thumbnail file, a
 * once-a-second poll watches for it and announces its name when it has arrived.
 */
#include "UI/Grid/Thumbnails.h"

#include "base/Environment.h"
#include "base/HandOff.h"
#include "base/MainActor.h"
#include "base/MainTimer.h"
#include "base/ThreadPool.h"
#include "platform/FileHere.h"
#include "platform/Picture.h"
#include "prefs/FrameHeadroom.h"
#include "prefs/MemoryTrim.h"
#include "UI/Grid/GridNotices.h"

#include <QPainter>
#include <QRunnable>

#include <sys/stat.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

namespace roza {

namespace {

constexpr std::size_t kMiB = 1048576;
constexpr std::size_t kDefaultBudget = 48 * kMiB;
// A request never asks for more than this many pixels on a side, whatever a caller passes.
constexpr int kLargestSide = 8192;

// A decode in the queue, which the queue deletes once it has run. It takes the hand-off's order
// (base/HandOff.h) before it reads what it was given.
class Decode : public QRunnable {
public:
    explicit Decode(std::function<void()> work) : work_(std::move(work)) {}
    void run() override {
        handOffSeen();
        work_();
    }

private:
    std::function<void()> work_;
};

// Rounds up to a multiple of 64: 300 and 320 both give 320, 321 gives 384. In cacheKey() this lets
// requests that differ by a few pixels share one entry.
int roundUp64(int n) { return int((std::int64_t(n) + 63) / 64 * 64); }

bool onlyInCloud(const std::string& path) { return FileHere::Pretending::shared()->isPretended(path); }

// Turns decoded pixels into an image that owns its memory. An empty size, or a band count other
// than 3 or 4 when the data is not in words, gives none.
std::optional<QImage> imageOf(Picture::Pixels&& pixels) {
    if (pixels.width <= 0 || pixels.height <= 0) return std::nullopt;
    if (pixels.words) {
        // The decoder's words are already the image's own pixels: the image takes them over.
        auto* words = new std::vector<std::uint8_t>(std::move(pixels.data));
        QImage image(
            words->data(), pixels.width, pixels.height, pixels.width * 4, QImage::Format_RGB32,
            [](void* held) { delete static_cast<std::vector<std::uint8_t>*>(held); }, words);
        // A null image has not taken the buffer and will not run the clean-up function, so the
        // buffer is freed here.
        if (image.isNull()) delete words;
        return image.isNull() ? std::nullopt : std::optional<QImage>(std::move(image));
    }
    if (pixels.bands == 4) {
        // This image only borrows `pixels`, which the function's result must outlive. Converting
        // to a different format is what makes the copy; asking for the same format would hand back
        // the borrowed memory.
        QImage image(pixels.data.data(), pixels.width, pixels.height, pixels.width * 4, QImage::Format_RGBA8888);
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (pixels.bands == 3) {
        // The row length is passed because these rows are packed: 5 pixels take 15 bytes, while
        // QImage by default expects rows padded to a multiple of 4, here 16.
        QImage image(pixels.data.data(), pixels.width, pixels.height, pixels.width * 3, QImage::Format_RGB888);
        return image.convertToFormat(QImage::Format_RGB32);
    }
    return std::nullopt;
}

} // namespace

// --- keys ----------------------------------------------------------------------------------------

std::size_t Thumbnails::Crop::hash() const {
    std::size_t h = std::hash<int>()(int(kind));
    if (kind == Case::top) {
        const double r = ratio == 0 ? 0.0 : ratio; // negative zero hashes as zero
        h ^= std::hash<double>()(r) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
}

std::string Thumbnails::Crop::text() const {
    switch (kind) {
    case Case::none:
        return "none";
    case Case::fit:
        return "fit";
    case Case::top: {
        char buffer[64];
        // Gives the shortest digits that read back as the same number, whatever the locale, so
        // different ratios get different keys: 0.75 becomes `top(0.75)`.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, ratio);
        return "top(" + std::string(buffer, result.ptr) + ")";
    }
    }
    return "none";
}

// Only the first source is named, whichever one decode() ends up reading. A `fit` request for 300
// by 200 of `/a/b.jpg` gives `/a/b.jpg|320x256|fit`; cachedOfSource() relies on this layout.
std::string Thumbnails::Request::cacheKey() const {
    return (sources.empty() ? std::string() : sources.front()) + "|" + std::to_string(roundUp64(pixelWidth)) + "x" +
           std::to_string(roundUp64(pixelHeight)) + "|" + crop.text();
}

// --- the service ---------------------------------------------------------------------------------

std::size_t Thumbnails::budgetFor(const std::optional<std::string>& value) {
    // Reads a whole number of megabytes with an optional sign. Missing or malformed text and
    // negative numbers give the default, while 0 gives a limit of 0, which evictLocked() takes as
    // no limit.
    if (!value || value->empty()) return kDefaultBudget;
    std::string_view text = *value;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return kDefaultBudget;
    unsigned long long megabytes = 0;
    bool tooLarge = false;
    for (char c : text) {
        if (c < '0' || c > '9') return kDefaultBudget;
        // Stops adding before the number could wrap, but the loop goes on, so that a stray letter
        // after a very long run of digits still gives the default.
        if (megabytes > (ULLONG_MAX - 9) / 10)
            tooLarge = true;
        else
            megabytes = megabytes * 10 + unsigned(c - '0');
    }
    if (negative && (megabytes > 0 || tooLarge)) return kDefaultBudget;
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    if (tooLarge || megabytes > most / kMiB) return most;
    return std::size_t(megabytes) * kMiB;
}

bool Thumbnails::pinsBudget(const std::optional<std::string>& value) {
    // So `-5` leaves the budget open to applyHeadroom(), while `-0`, `abc` and an empty value pin
    // it, the last two at the default.
    if (!value) return false;
    // A negative number of megabytes counts as no setting at all; any other value pins the budget.
    const std::string& text = *value;
    if (text.size() >= 2 && text[0] == '-' && text.find_first_not_of("0123456789", 1) == std::string::npos &&
        text.find_first_not_of('0', 1) != std::string::npos)
        return false;
    return true;
}

Thumbnails::Thumbnails() : alive_(std::make_shared<Thumbnails*>(this)) {
    const std::optional<std::string> pinned = Environment::value("ROZA_THUMB_CACHE_MB");
    pinned_ = pinsBudget(pinned);
    limit_ = budgetFor(pinned);
    queue_.setObjectName(QStringLiteral("roza.thumbnails"));
    queue_.setMaxThreadCount(4);
}

Thumbnails& Thumbnails::shared() {
    static Thumbnails* service = new Thumbnails; // lives for the process: decodes may still be queued at exit
    return *service;
}

void Thumbnails::finishForQuit() {
    // Decodes that have not started are dropped first; otherwise the wait would last until the
    // whole queue had been worked through.
    queue_.clear();
    queue_.waitForDone();
}

void Thumbnails::joinHeadroom() {
    // The static initialiser runs once, so repeated calls do not register the callbacks again.
    static const bool joined = [] {
        FrameWatch::shared().setThumbnailBudget(
            [](int megabytes, int width) { Thumbnails::shared().applyHeadroom(megabytes, width); });
        MemoryTrim::shared().addCache([] { Thumbnails::shared().empty(); });
        return true;
    }();
    (void)joined;
}

std::shared_ptr<const Thumbnails::Box> Thumbnails::cached(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    // Moves the entry to the front as the latest used. Splicing keeps the list node, so the
    // `place` stored in the entry stays valid. The shared box returned below outlives a later
    // eviction.
    recency_.splice(recency_.begin(), recency_, found->second.place);
    return found->second.box;
}

std::shared_ptr<const Thumbnails::Box> Thumbnails::cachedOfSource(const std::string& source) {
    // The separator keeps `/a/1` from also matching the keys of `/a/10`.
    const std::string prefix = source + "|";
    auto uncut = [](std::string_view key) { return key.ends_with("|none") || key.ends_with("|fit"); };
    std::lock_guard<std::mutex> guard(lock_);
    std::shared_ptr<const Box> best;
    // Looks through every entry for the one with the most pixels, leaving out pictures cut to the
    // top. Unlike cached(), this does not count as a use, so the order of eviction stays as it
    // was.
    for (const auto& [key, entry] : entries_) {
        if (!key.starts_with(prefix) || !uncut(key)) continue;
        const QImage& image = entry.box->image;
        if (!best || qint64(image.width()) * image.height() > qint64(best->image.width()) * best->image.height())
            best = entry.box;
    }
    return best;
}

void Thumbnails::store(const std::string& key, QImage image) {
    // Measured in bytes before the image is moved away: 400 by 300 at 4 bytes a pixel costs
    // 480,000.
    const std::size_t cost = std::size_t(image.bytesPerLine()) * std::size_t(image.height());
    auto box = std::make_shared<Box>(Box{std::move(image)});
    std::lock_guard<std::mutex> guard(lock_);
    // Two requests for one key can both miss and both decode. The earlier entry is taken out
    // whole, so that its cost is not counted twice and the key keeps a single place in the list.
    if (auto found = entries_.find(key); found != entries_.end()) {
        cost_ -= found->second.cost;
        recency_.erase(found->second.place);
        entries_.erase(found);
    }
    recency_.push_front(key);
    entries_[key] = Entry{std::move(box), cost, recency_.begin()};
    cost_ += cost;
    // The new entry is at the front and so goes last, but a picture larger than the whole limit is
    // evicted at once. The request that decoded it is still answered, from its own copy.
    evictLocked();
}

// The caller holds `lock_`. The least recently used entries go first, until the cost is within the
// limit.
void Thumbnails::evictLocked() {
    if (limit_ == 0) return;
    while (cost_ > limit_ && !recency_.empty()) {
        // The key is read from the list's last node, so the node is removed only after the entry
        // has been found.
        auto found = entries_.find(recency_.back());
        cost_ -= found->second.cost;
        entries_.erase(found);
        recency_.pop_back();
    }
}

void Thumbnails::empty() {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
    recency_.clear();
    cost_ = 0;
}

std::size_t Thumbnails::totalCost() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cost_;
}

std::size_t Thumbnails::costLimit() const {
    std::lock_guard<std::mutex> guard(lock_);
    return limit_;
}

std::size_t Thumbnails::entryCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

void Thumbnails::applyHeadroom(int megabytes, int width) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A pinned budget ignores the memory figure, but the thread count below still follows
        // `width`, with at least one thread so that queued decodes keep running.
        if (!pinned_) {
            limit_ = std::size_t(std::max(megabytes, 0)) * kMiB;
            evictLocked();
        }
    }
    queue_.setMaxThreadCount(std::max(width, 1));
}

int Thumbnails::queueWidth() const { return queue_.maxThreadCount(); }

void Thumbnails::sharpened(std::set<std::string> names) {
    // Emptied before the notice, so that a request made in answer to it does not find the old
    // picture.
    empty();
    GridNotices::postSharpened(std::move(names));
}

// Two flags, for two moments: the operation's stops a decode that has not begun, and the ticket's
// holds back the answer of one already past that check.
void Thumbnails::Ticket::cancel() {
    cancelled = true;
    if (auto op = operation.lock()) op->cancelled = true;
}

// On a hit, `completion` runs before this returns, on the caller's thread. On a miss it runs later
// through the main actor, with no picture if decoding failed. After a cancel in time it does not
// run at all.
std::shared_ptr<Thumbnails::Ticket> Thumbnails::request(const Request& request, Completion completion) {
    auto ticket = std::make_shared<Ticket>();
    const std::string key = request.cacheKey();
    if (auto box = cached(key)) {
        completion(box->image);
        return ticket;
    }
    auto op = std::make_shared<Operation>();
    ticket->operation = op;
    std::weak_ptr<Thumbnails*> service = alive_;
    std::weak_ptr<Operation> weakOp = op;
    // The queue holds the operation while it waits; the body only looks at it through a weak handle.
    // The answer holds the ticket, so a holder that lets go of it without cancelling is still answered.
    const HandOffPosting posting;
    queue_.start(new Decode([service, weakOp, op, request, key, ticket, completion = std::move(completion)]() mutable {
        (void)op;
        auto self = service.lock();
        auto running = weakOp.lock();
        if (!self || !running || running->cancelled) return;
        std::optional<QImage> picture = Thumbnails::decode(request);
        // Stored before the ticket is looked at, so a picture whose request was cancelled during
        // the decode still serves the next one.
        if (picture) (*self)->store(key, *picture);
        MainActor::post([ticket, completion = std::move(completion), picture = std::move(picture)] {
            if (ticket->cancelled) return;
            completion(picture);
        });
    }));
    return ticket;
}

// --- decoding ------------------------------------------------------------------------------------

std::optional<QImage> Thumbnails::cutToTop(const QImage& image, double ratio) {
    // Written as a negation so that a ratio that is not a number is refused too.
    if (!(ratio > 0) || image.isNull()) return std::nullopt; // no cut without a positive ratio
    const int W = image.width();
    const int H = image.height();
    // The ratio is width over height. An image of 400 by 1000 at 0.5 keeps its top 800 rows; at
    // 0.25 it would need 1600, more than it has, and is returned whole.
    const double wanted = std::round(double(W) / ratio);
    if (!(wanted < H)) return image;
    const int height = std::max(int(wanted), 1);
    QImage cut(W, height, QImage::Format_ARGB32_Premultiplied);
    if (cut.isNull()) return std::nullopt;
    cut.fill(Qt::transparent);
    QPainter painter(&cut);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    return cut;
}

std::optional<QImage> Thumbnails::decode(const Request& request) {
    if (request.sources.empty()) return std::nullopt;
    const int pixelWidth = std::min(request.pixelWidth, kLargestSide);
    const int pixelHeight = std::min(request.pixelHeight, kLargestSide);
    std::optional<std::string> best;
    double bestScale = 0;
    double bestLongest = 0;
    for (const std::string& source : request.sources) {
        if (onlyInCloud(source)) {
            // A held-back source is skipped, not waited for, so a later source can still answer
            // now.
            if (source.find("/thumbs/") != std::string::npos) ThumbnailArrivals::shared().watch(source);
            continue;
        }
        const std::optional<Picture::Size> size = Picture::pixelSize(source);
        if (!size || size->width == 0 || size->height == 0) continue;
        const double width = size->width;
        const double height = size->height;
        const double wScale = std::max(pixelWidth, 1) / width;
        double scale = wScale;
        // The scale that brings this source to the drawn size. For 2000 by 1000 drawn at 500 by
        // 500, `none` takes the larger of 0.25 and 0.5 and covers the area, while `fit` takes the
        // smaller and stays inside it. A height below 1 leaves the width to decide.
        switch (request.crop.kind) {
        case Crop::Case::none:
            scale = std::max(wScale, pixelHeight >= 1 ? pixelHeight / height : 0.0);
            break;
        case Crop::Case::fit:
            scale = pixelHeight >= 1 ? std::min(wScale, pixelHeight / height) : wScale;
            break;
        case Crop::Case::top:
            scale = wScale;
            break;
        }
        // The source needing the least enlargement wins. For a width of 300, one 200 wide needs
        // 1.5 and the search goes on; one 600 wide needs 0.5, replaces it and ends the search.
        // Sources after the first good enough one are not opened, so their order matters.
        if (!best || scale < bestScale) {
            best = source;
            bestScale = scale;
            bestLongest = std::max(width, height);
        }
        if (scale <= 1.1) break;
    }
    if (!best) return std::nullopt;
    Picture::DecodeOptions options;
    // The longer side after scaling, with the scale held to 1 so that a small source is not
    // enlarged: 2000 at 0.25 gives 500, and 200 at 1.5 stays 200.
    options.maxSide = std::max(1, int(std::ceil(bestLongest * std::min(bestScale, 1.0))));
    options.keepAlpha = true;
    options.decoderScaleOnly = true;
    options.opaqueWords = true;
    std::optional<Picture::Pixels> pixels = Picture::decode(*best, options);
    if (!pixels) return std::nullopt;
    std::optional<QImage> image = imageOf(std::move(*pixels));
    if (!image) return std::nullopt;
    // The decoder scaled by halvings only: the rest of the way to the drawn size.
    const int longest = std::max(image->width(), image->height());
    if (longest > options.maxSide) {
        const double scale = double(options.maxSide) / longest;
        const QSize target(std::max(1, int(std::lround(image->width() * scale))),
                           std::max(1, int(std::lround(image->height() * scale))));
        *image = image->scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (image->isNull()) return std::nullopt;
    }
    if (request.crop.kind == Crop::Case::top) {
        // Cut after scaling, so fewer pixels are copied. Without a usable cut the whole picture is
        // returned.
        if (auto cut = cutToTop(*image, request.crop.ratio)) return cut;
    }
    return image;
}

std::string Thumbnails::arrivalName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    auto drop = [&](std::string_view ending) {
        if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            name.resize(name.size() - ending.size());
    };
    // Both kinds of thumbnail file reduce to the same name: `x.thumb.v2.jpg` and `x.grid.v1.jpg`
    // give `x`. Other names keep their extension.
    drop(".thumb.v2.jpg");
    drop(".grid.v1.jpg");
    return name;
}

// --- the arrival watch ---------------------------------------------------------------------------

ThumbnailArrivals& ThumbnailArrivals::shared() {
    static ThumbnailArrivals* watch = new ThumbnailArrivals;
    return *watch;
}

void ThumbnailArrivals::watch(const std::string& path) {
    bool schedule = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const bool added = waiting_.insert(path).second;
        // `looking_` stays true while a poll is due or running, so there is one chain of polls
        // however many paths are added.
        if (added && !looking_) {
            looking_ = true;
            schedule = true;
        }
    }
    // Linux keeps no placeholder files of its own that a request could bring down: a file held back
    // in the cloud arrives through whatever syncs the folder, and the poll below notices it.
    if (schedule) schedulePoll();
}

std::size_t ThumbnailArrivals::waitingCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_.size();
}

void ThumbnailArrivals::schedulePoll() {
    // The timer fires on the main thread but hands the file checks to the utility pool.
    MainTimer::after(std::chrono::milliseconds(1000), [] { ThreadPool::utility().async([] { shared().poll(); }); });
}

void ThumbnailArrivals::poll() {
    std::set<std::string> copy;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The paths are checked on a copy, so watch() is not blocked meanwhile.
        copy = waiting_;
    }
    std::set<std::string> arrived;
    for (const auto& path : copy)
        if (!onlyInCloud(path)) arrived.insert(path);
    bool again = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only the arrived paths are removed, since watch() may have added others during the
        // checks. Clearing `looking_` under the same lock as the empty test means a path added
        // just afterwards starts a new chain.
        for (const auto& path : arrived) waiting_.erase(path);
        if (!waiting_.empty())
            again = true;
        else
            looking_ = false;
    }
    if (again) schedulePoll();
    if (!arrived.empty()) {
        std::set<std::string> names;
        // Being a set, it announces an item once even when both of its thumbnail files arrived
        // together.
        for (const auto& path : arrived) names.insert(Thumbnails::arrivalName(path));
        GridNotices::postArrived(std::move(names));
    }
}

} // namespace roza

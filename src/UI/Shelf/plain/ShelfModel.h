#pragma once

// The one model of the drop shelf: what it holds (a pile of staged drops), the phase its card is in,
// its short notices, the progress of a send, and the thumbnails of what it holds. The card's views
// draw what it publishes; the shelf's controller gives it its `holding` and `hide`; the window side
// gives it its timers, sounds, toast, thumbnail decoder and the import that sends. Main thread only:
// thumbnails and sends run elsewhere and come back through their services, and a result that lands
// after a reset is recognised by the model's `round` and dropped.

#include "library/LibraryItem.h"
#include "platform/Picture.h"
#include "UI/Shelf/plain/ShelfSend.h"

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// What a drop on the shelf carried, as far as the shelf reads it; `whole` is the drop as the window
// side read it, shared by the items the drop made and handed back to its importer with `paths` in
// place of its own.
struct ShelfDrop {
    std::vector<std::string> paths;
    std::vector<std::string> uris;
    std::optional<std::string> html;
    std::vector<std::string> types;
    std::optional<std::string> text;      // the drag's plain text
    std::optional<std::string> imagePath; // the picture file the drag's bytes were written to
    std::shared_ptr<const std::any> whole;
};

struct ShelfItem {
    std::string key;  // "file:<name>:<bytes>:<modified ms>" or "web:<address, HTML or types>"
    std::string name; // the file's name, the address's last piece, or "Item"
    std::shared_ptr<const Picture::Pixels> thumb;
    ShelfDrop drop;                     // for a file, narrowed to its one path
    std::optional<std::string> picture; // the local picture its thumbnail is drawn from
};

class ShelfModel {
public:
    enum class Phase { idle, hover, staged, importing, done, failed };

    struct FileFacts {
        std::uintmax_t bytes = 0;
        std::int64_t modifiedMs = 0;
        // The file's size and modification time from one look at its attributes; both 0 when it
        // cannot be read.
        static FileFacts of(const std::string& path);
    };

    struct Services {
        // Work on the main thread that many seconds from now.
        std::function<void(double seconds, std::function<void()> work)> after;
        // Seconds of a steady clock.
        std::function<double()> now;
        // An interface sound ("success", "error", "loading") at a volume.
        std::function<void(std::string_view sound, double volume)> play;
        // The application toast of a refused send.
        std::function<void(const std::string& text)> toast;
        // The library folder a send saves into; none when it must not be written.
        std::function<std::optional<std::filesystem::path>()> library;
        // A file's size and modification time (both 0 when they cannot be read).
        std::function<FileFacts(const std::string& path)> fileFacts;
        // Decodes a thumbnail of the picture file (longest side 384) off the main thread and answers
        // on it; none when the file is no picture.
        std::function<void(const std::string& picture,
                           std::function<void(std::shared_ptr<const Picture::Pixels>)> done)>
            drawThumb;
        // Saves the items' drops, chunk after chunk of `chunks`, into the library at `root` (on the
        // board, when given) off the main thread, and releases the held-back copies of repeats.
        // `progress(k, total, savedSomething)` after each chunk and `done(tally)` at the end, one
        // outcome per item, both on the main thread.
        std::function<void(std::vector<ShelfDrop> drops, std::vector<ShelfSend::Range> chunks,
                           std::filesystem::path root, std::optional<std::string> board,
                           std::function<void(std::size_t k, std::size_t total, bool savedSomething)> progress,
                           std::function<void(ShelfSend::Tally)> done)>
            importRun;
        // After a send saved something: the window reloads, the dock badge rises, the notch shows
        // the last save.
        std::function<void()> reload;
        std::function<void(int)> bumpBadge;
        std::function<void(const LibraryItem&, const std::filesystem::path&)> showSaved;
        // The board names a send may target, in their stored order: the writable library's, read
        // afresh at every call; none when there is no such library.
        std::function<std::vector<std::string>()> boards;
        // Keep the shelf up (true) or let it go (false); hide it, then run the follow-up.
        std::function<void(bool)> holding;
        std::function<void(std::function<void()>)> hide;
    };

    explicit ShelfModel(Services services);
    ShelfModel(const ShelfModel&) = delete;
    ShelfModel& operator=(const ShelfModel&) = delete;
    ~ShelfModel();

    Services& services() { return services_; }
    // False once the model is gone: for follow-ups that may outlive it.
    std::weak_ptr<bool> lifetime() const { return alive_; }
    // Called after every change of what the card shows.
    void observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }

    // --- published ---
    Phase phase() const { return phase_; }
    const std::vector<ShelfItem>& staged() const { return staged_; }
    const std::optional<std::string>& toast() const { return toast_; }
    const std::string& reason() const { return reason_; }
    bool over() const { return over_; }
    double progress() const { return progress_; }
    bool ringUp() const { return ringUp_; }
    bool drawing() const { return drawing_; }
    long round() const { return round_; }

    bool isBusy() const { return phase_ == Phase::importing || phase_ == Phase::done || phase_ == Phase::failed; }
    // The card's main line: the failure, "Drop files here", or "3 images" / "1 item".
    std::string headline() const;
    // "1 image", "3 images", "1 item", "3 items".
    static std::string countText(std::size_t count, bool pictures);
    // How drops travel when sent: those that carry files and follow one another together, any other alone.
    static std::vector<ShelfSend::Range> groups(const std::vector<ShelfDrop>& drops);
    // The key of a dropped file: its name, size and modification time.
    static std::string fileKey(const std::string& path, const FileFacts& facts);
    // The shelf's picture of a dropped file: a thumbnail of longest side 384; none when it is no picture.
    // It decodes the file, so it runs off the main thread.
    static std::shared_ptr<const Picture::Pixels> filePicture(const std::string& path);
    struct Pill {
        std::string title;
        bool active = false;
        bool enabled = false;
        friend bool operator==(const Pill&, const Pill&) = default;
    };
    Pill sendPill() const;
    // The items drawn in the pile: the last four.
    std::vector<const ShelfItem*> pileItems() const;
    int moreCount() const;
    // While staged, sending or done: the first staged item's thumbnail that is drawn.
    std::shared_ptr<const Picture::Pixels> firstThumb() const;

    // --- operations ---
    void takeDrop(const ShelfDrop& drop);
    void dragEntered();
    void dragExited();
    void prepareToShow();
    void removeNewest();
    void remove(const std::set<std::string>& keys);
    void flash(const std::string& text);
    // Sends what is staged into the library, or onto the board.
    void send(const std::optional<std::string>& board);
    void reset();

    static constexpr std::string_view alreadyOnShelf = "Already on the shelf";
    static constexpr std::string_view alreadyInRoza = "Already in Roza";
    static constexpr std::string_view readOnly = "Read-only in Roza. Your library is safe.";
    static constexpr std::string_view dropFilesHere = "Drop files here";

private:
    void publish();
    void drawNextThumb();
    void finishSend(const ShelfSend::Tally& tally, const std::filesystem::path& root, long round);
    void showDone(long round, ShelfSend::Tally tally);
    void afterDone(long round, const ShelfSend::Tally& tally);
    void play(std::string_view sound, double volume) const;
    bool isPicture(const ShelfItem& item) const;

    Services services_;
    std::vector<std::function<void()>> observers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    Phase phase_ = Phase::idle;
    std::vector<ShelfItem> staged_;
    std::optional<std::string> toast_;
    std::string reason_;
    bool over_ = false;
    double progress_ = 0;
    bool ringUp_ = false;
    std::optional<double> ringAt_;
    std::set<std::string> tried_;
    bool drawing_ = false;
    long round_ = 0;
    long toastTurn_ = 0;
    std::vector<std::string> sentKeys_; // the items of the running send, in order
};

} // namespace roza

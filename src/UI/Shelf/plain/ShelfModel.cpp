/*
 * Keeps the pile of dropped items and moves the card through its phases. `takeDrop` stages items,
 * `send` hands them to the import service, and `finishSend`, `showDone` and `afterDone` follow one
 * another through timers until the shelf is emptied or shows a failure. Work that comes back later
 * first checks `alive_`, then `round_`, which `reset` raises, so an answer for an earlier pile
 * changes nothing here. State is changed first and `publish` then tells the observers.
 */
#include "UI/Shelf/plain/ShelfModel.h"

#include "base/TellEach.h"
#include "intake/KnownExtensions.h"

#include <algorithm>
#include <sys/stat.h>
#include <unordered_set>

namespace roza {

namespace fs = std::filesystem;

namespace {

std::string lastComponent(const std::string& path) { return fs::path(path).filename().string(); }

// The last non-empty piece of an address split at "/"; empty when it has none.
std::string lastPiece(const std::string& address) {
    // The added "/" closes the final piece, so the loop needs no extra step after it. Empty pieces
    // never replace `last`: "host/pics/cat/" gives "cat".
    std::string last, piece;
    for (const char c : address + "/") {
        if (c != '/') {
            piece += c;
            continue;
        }
        if (!piece.empty()) last = piece;
        piece.clear();
    }
    return last;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t at = 0; at < parts.size(); ++at) {
        if (at) text += separator;
        text += parts[at];
    }
    return text;
}

// The first 120 characters of a text, counted in Unicode scalars.
std::string prefixOf(const std::string& text, std::size_t characters) {
    std::size_t at = 0, taken = 0;
    while (at < text.size() && taken < characters) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte of a UTF-8 character tells its length, so the cut never falls inside a
        // well-formed character. A text that ends in the middle of one can push `at` past the end,
        // which the `min` below catches.
        at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++taken;
    }
    return text.substr(0, std::min(at, text.size()));
}

} // namespace

ShelfModel::FileFacts ShelfModel::FileFacts::of(const std::string& path) {
    FileFacts facts;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        facts.bytes = std::uintmax_t(status.st_size);
        // Whole milliseconds, the rest cut off: 5 s and 250,900,000 ns give 5250.
        facts.modifiedMs = std::int64_t(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    }
    return facts;
}

ShelfModel::ShelfModel(Services services) : services_(std::move(services)) {}

// Callbacks hold `alive_` weakly and test both that it still exists and that it is true before
// they touch the model.
ShelfModel::~ShelfModel() { *alive_ = false; }

void ShelfModel::publish() { tellEach(observers_); }

void ShelfModel::play(std::string_view sound, double volume) const {
    if (services_.play) services_.play(sound, volume);
}

bool ShelfModel::isPicture(const ShelfItem& item) const {
    // A dropped file is judged by the extension of its path alone; its contents are not read here.
    if (!item.drop.paths.empty())
        return KnownExtensions::isImageType(KnownExtensions::fileExtension(item.drop.paths.front()));
    return item.drop.imagePath.has_value();
}

std::string ShelfModel::headline() const {
    // A failure hides the count even while items are still staged. Otherwise one item that is no
    // picture changes the wording for the whole pile: two pictures and a document read "3 items".
    if (phase_ == Phase::failed) return reason_;
    if (staged_.empty()) return std::string(dropFilesHere);
    const bool pictures =
        std::all_of(staged_.begin(), staged_.end(), [&](const ShelfItem& item) { return isPicture(item); });
    return countText(staged_.size(), pictures);
}

namespace {

std::vector<bool> carriesFiles(const std::vector<ShelfDrop>& drops) {
    std::vector<bool> carries;
    carries.reserve(drops.size());
    for (const ShelfDrop& drop : drops) carries.push_back(!drop.paths.empty());
    return carries;
}

} // namespace

std::vector<ShelfSend::Range> ShelfModel::groups(const std::vector<ShelfDrop>& drops) {
    return ShelfSend::batches(carriesFiles(drops));
}

std::string ShelfModel::countText(std::size_t count, bool pictures) {
    return std::to_string(count) + (pictures ? " image" : " item") + (count == 1 ? "" : "s");
}

std::string ShelfModel::fileKey(const std::string& path, const FileFacts& facts) {
    // The folder is not part of the key, so copies in two folders with the same name, size and
    // time count as one item.
    return "file:" + lastComponent(path) + ":" + std::to_string(facts.bytes) + ":" + std::to_string(facts.modifiedMs);
}

std::shared_ptr<const Picture::Pixels> ShelfModel::filePicture(const std::string& path) {
    Picture::DecodeOptions options;
    options.maxSide = 384;
    std::optional<Picture::Pixels> pixels = Picture::decode(path, options);
    if (!pixels) return nullptr;
    return std::make_shared<const Picture::Pixels>(std::move(*pixels));
}

ShelfModel::Pill ShelfModel::sendPill() const {
    switch (phase_) {
    case Phase::staged:
        return {"Send to Roza", true, true};
    case Phase::importing:
        return {"Sending", true, false};
    case Phase::done:
        return {"Sent", true, false};
    default:
        // Idle, hover and failed end here. The pill is enabled in the staged phase only, the same
        // phase `send` insists on.
        return {"Send to Roza", false, false};
    }
}

std::vector<const ShelfItem*> ShelfModel::pileItems() const {
    std::vector<const ShelfItem*> pile;
    // With six items this starts at index 2 and `moreCount` gives 2. The pointers lead into
    // `staged_`, so they hold only until the pile changes.
    const std::size_t from = staged_.size() > 4 ? staged_.size() - 4 : 0;
    for (std::size_t at = from; at < staged_.size(); ++at) pile.push_back(&staged_[at]);
    return pile;
}

int ShelfModel::moreCount() const { return staged_.size() > 4 ? int(staged_.size() - 4) : 0; }

std::shared_ptr<const Picture::Pixels> ShelfModel::firstThumb() const {
    if (phase_ != Phase::staged && phase_ != Phase::importing && phase_ != Phase::done) return nullptr;
    for (const ShelfItem& item : staged_)
        if (item.thumb) return item.thumb;
    return nullptr;
}

void ShelfModel::takeDrop(const ShelfDrop& drop) {
    over_ = false;
    std::unordered_set<std::string> keys;
    keys.reserve(staged_.size() + drop.paths.size());
    // Starting from the keys already staged lets one set catch both a file that is on the shelf
    // and a file that comes twice in the same drop. Keys therefore stay unique in the pile, which
    // removal and thumbnails rely on.
    for (const ShelfItem& item : staged_) keys.insert(item.key);
    bool repeat = false;
    std::vector<ShelfItem> fresh;
    if (!drop.paths.empty()) {
        fresh.reserve(drop.paths.size());
        // Each file's item carries the drop without the other paths (copying them all into every
        // item would make a big drop slow in its square).
        ShelfDrop narrowed = drop;
        narrowed.paths.clear();
        for (const std::string& path : drop.paths) {
            const FileFacts facts = services_.fileFacts ? services_.fileFacts(path) : FileFacts{};
            std::string key = fileKey(path, facts);
            if (!keys.insert(key).second) {
                repeat = true;
                continue;
            }
            ShelfItem item;
            item.key = std::move(key);
            item.name = lastComponent(path);
            item.drop = narrowed;
            item.drop.paths = {path};
            item.picture = path;
            fresh.push_back(std::move(item));
        }
    } else {
        // A drop without files makes one item, however many addresses it has. Its key is the first
        // address, else the start of its HTML, else its type names, so two drops without an
        // address whose HTML begins with the same 120 characters count as a repeat.
        std::string key = "web:";
        if (!drop.uris.empty())
            key += drop.uris.front();
        else if (drop.html && !prefixOf(*drop.html, 120).empty())
            key += prefixOf(*drop.html, 120);
        else
            key += joined(drop.types, ",");
        if (keys.count(key)) {
            repeat = true;
        } else {
            ShelfItem item;
            item.key = std::move(key);
            const std::string piece = drop.uris.empty() ? std::string() : lastPiece(drop.uris.front());
            item.name = piece.empty() ? "Item" : piece;
            item.drop = drop;
            item.picture = drop.imagePath;
            fresh.push_back(std::move(item));
        }
    }
    // A drop can be both: repeats raise the notice while the new items are still staged below.
    if (repeat) flash(std::string(alreadyOnShelf));
    if (!fresh.empty()) {
        for (ShelfItem& item : fresh) staged_.push_back(std::move(item));
        if (services_.holding) services_.holding(true);
        phase_ = Phase::staged;
        play("success", 1.0);
        publish();
        drawNextThumb();
        return;
    }
    publish();
}

void ShelfModel::dragEntered() {
    // A failed card counts as busy too, so dragging over it leaves the failure and its reason in
    // place.
    if (isBusy()) return;
    phase_ = staged_.empty() ? Phase::hover : Phase::staged;
    over_ = true;
    publish();
}

void ShelfModel::dragExited() {
    over_ = false;
    // The highlight goes in any phase, but a running send or a failure keeps its phase.
    if (!isBusy()) phase_ = staged_.empty() ? Phase::idle : Phase::staged;
    publish();
}

void ShelfModel::prepareToShow() {
    // Showing the shelf again ends a failure: the items left over become staged and can be sent
    // again. A send under way, or one just done, keeps its phase.
    if (!isBusy() || phase_ == Phase::failed) phase_ = staged_.empty() ? Phase::idle : Phase::staged;
    reason_.clear();
    over_ = false;
    publish();
}

void ShelfModel::removeNewest() {
    // Nothing may be taken off while a send runs or has just finished, but after a failure it may.
    if (isBusy() && phase_ != Phase::failed) return;
    if (staged_.empty()) return;
    remove({staged_.back().key});
}

void ShelfModel::remove(const std::set<std::string>& keys) {
    if (keys.empty()) return;
    std::erase_if(staged_, [&](const ShelfItem& item) { return keys.count(item.key) > 0; });
    if (!staged_.empty()) {
        phase_ = Phase::staged;
        publish();
        return;
    }
    if (services_.holding) services_.holding(false);
    phase_ = Phase::idle;
    publish();
    // The emptied card is reset only once it is hidden. The follow-up may run after the model is
    // gone, hence the check.
    if (services_.hide)
        services_.hide([this, alive = std::weak_ptr<bool>(alive_)] {
            if (const auto live = alive.lock(); live && *live) reset();
        });
}

void ShelfModel::flash(const std::string& text) {
    toast_ = text;
    // Each flash takes a new number. With one at 0 s and another at 2 s, the timer at 2.8 s finds
    // a newer number and does nothing, and the one at 4.8 s clears the text.
    const long turn = ++toastTurn_;
    publish();
    if (services_.after)
        services_.after(2.8, [this, turn, alive = std::weak_ptr<bool>(alive_)] {
            const auto live = alive.lock();
            if (!live || !*live || turn != toastTurn_) return; // only the latest flash's timer clears
            toast_.reset();
            publish();
        });
}

void ShelfModel::drawNextThumb() {
    // One thumbnail is drawn at a time, newest first, and only for the items in the pile.
    // `drawing_` holds further calls back until the answer arrives, which then starts the next
    // one.
    while (!drawing_) {
        const ShelfItem* next = nullptr;
        const auto pile = pileItems();
        for (auto at = pile.rbegin(); at != pile.rend(); ++at) {
            if ((*at)->thumb || tried_.count((*at)->key)) continue;
            next = *at;
            break;
        }
        if (!next) return;
        // Marked before the attempt, so a file that gives no thumbnail is passed over next time
        // instead of being asked for again and again.
        tried_.insert(next->key);
        if (!next->picture) continue; // nothing to draw it from; never tried again before a reset
        if (!services_.drawThumb) return;
        drawing_ = true;
        publish();
        const long round = round_;
        const std::string key = next->key;
        services_.drawThumb(*next->picture, [this, round, key, alive = std::weak_ptr<bool>(alive_)](
                                                std::shared_ptr<const Picture::Pixels> thumb) {
            const auto live = alive.lock();
            if (!live || !*live || round != round_) return;
            drawing_ = false;
            // The item may have been removed meanwhile; then no key matches and the thumbnail is
            // dropped. Since keys are unique, `thumb` is moved at most once.
            if (thumb)
                for (ShelfItem& item : staged_)
                    if (item.key == key) item.thumb = std::move(thumb);
            publish();
            drawNextThumb();
        });
    }
}

void ShelfModel::send(const std::optional<std::string>& board) {
    if (staged_.empty() || phase_ != Phase::staged) return;
    const auto root = services_.library ? services_.library() : std::nullopt;
    // Without a library to write to, nothing is sent and the items stay staged under the failure.
    if (!root) {
        if (services_.toast) services_.toast(std::string(readOnly));
        play("error", 0.45);
        reason_ = std::string(readOnly);
        phase_ = Phase::failed;
        publish();
        return;
    }
    phase_ = Phase::importing;
    progress_ = 0;
    ringUp_ = false;
    ringAt_.reset();
    play("loading", 0.4);
    publish();
    const long round = round_;
    const auto alive = std::weak_ptr<bool>(alive_);
    // The order matters: `round_` is a member, so it may be read only after the model is known to
    // exist.
    const auto current = [this, round, alive] {
        const auto live = alive.lock();
        return live && *live && round == round_;
    };
    // The ring comes up 0.2 s into the send. One that fails or finds everything already saved
    // before that has left the importing phase, so no ring appears.
    if (services_.after)
        services_.after(0.2, [this, current] {
            if (!current() || phase_ != Phase::importing) return;
            ringUp_ = true;
            ringAt_ = services_.now ? services_.now() : 0;
            publish();
        });
    std::vector<ShelfDrop> drops;
    // These keys stand in the same order as `drops`, and so as the outcomes that come back;
    // `afterDone` pairs them by index.
    sentKeys_.clear();
    for (const ShelfItem& item : staged_) {
        drops.push_back(item.drop);
        sentKeys_.push_back(item.key);
    }
    if (!services_.importRun) return;
    // The plan is made from `drops` before the call below moves them away.
    std::vector<ShelfSend::Range> chunks = ShelfSend::plan(carriesFiles(drops));
    // `reload` is captured as a copy so that the progress callback can use it without touching the
    // model, which may be gone by then.
    services_.importRun(
        std::move(drops), std::move(chunks), *root, board,
        [this, current, reload = services_.reload](std::size_t k, std::size_t total, bool savedSomething) {
            if (current()) {
                // After the first of four chunks this is 0.25; `max` keeps the value from going
                // backwards. The last chunk does not reload below, because `finishSend` does so
                // for a send that is still current.
                progress_ = std::max(progress_, double(k + 1) / double(total));
                publish();
            }
            // With the shelf closed or emptied meanwhile the saves still land, so the window still
            // lists them: only the progress step goes.
            if (savedSomething && k + 1 < total && reload) reload();
        },
        [this, current, root = *root, round](ShelfSend::Tally tally) {
            if (current()) finishSend(tally, root, round);
        });
}

void ShelfModel::finishSend(const ShelfSend::Tally& tally, const fs::path& root, long round) {
    if (round != round_) return;
    const std::vector<LibraryItem> saved = tally.saved();
    if (!saved.empty()) {
        if (services_.reload) services_.reload();
        if (services_.bumpBadge) services_.bumpBadge(int(saved.size()));
        if (services_.showSaved) services_.showSaved(saved.back(), root);
        progress_ = 1;
        publish();
        const double now = services_.now ? services_.now() : 0;
        const double ringStart = ringAt_.value_or(now + 0.2);
        // Keeps the ring up for at least 0.24 s. If it rose at 0.2 s and the import ends at 0.3 s,
        // the wait is 0.14 s; if the import ends at 1 s, there is none. When the ring is not up
        // yet, its start is taken as 0.2 s from now, which makes the wait 0.44 s.
        const double wait = std::max(0.0, ringStart + 0.24 - now);
        if (services_.after)
            services_.after(wait, [this, round, tally, alive = std::weak_ptr<bool>(alive_)] {
                if (const auto live = alive.lock(); live && *live) showDone(round, tally);
            });
        return;
    }
    ringUp_ = false;
    progress_ = 0;
    // Nothing new was saved. If the only reason is that items were there already, the pile goes
    // back to staged with a notice; anything else is a failure, with a general reason when the
    // tally gives none.
    if (tally.already() >= 1 && tally.fail().empty()) {
        flash(std::string(alreadyInRoza));
        phase_ = Phase::staged;
        play("success", 1.0);
    } else {
        play("error", 0.45);
        const std::string fail = tally.fail();
        reason_ = fail.empty() ? std::string(ShelfSend::failedDrop) : fail;
        phase_ = Phase::failed;
    }
    publish();
}

void ShelfModel::showDone(long round, ShelfSend::Tally tally) {
    // The phase is checked as well as the round, because only `reset` raises the round and the
    // card can leave the importing phase without it.
    if (round != round_ || phase_ != Phase::importing) return;
    ringUp_ = false;
    phase_ = Phase::done;
    play("success", 1.0);
    publish();
    if (services_.after)
        services_.after(0.4, [this, round, tally = std::move(tally), alive = std::weak_ptr<bool>(alive_)] {
            if (const auto live = alive.lock(); live && *live) afterDone(round, tally);
        });
}

void ShelfModel::afterDone(long round, const ShelfSend::Tally& tally) {
    if (round != round_ || phase_ != Phase::done) return;
    if (tally.whole()) {
        if (services_.holding) services_.holding(false);
        if (services_.hide)
            services_.hide([this, alive = std::weak_ptr<bool>(alive_)] {
                if (const auto live = alive.lock(); live && *live) reset();
            });
        return;
    }
    // Some items could not be saved: what went in leaves the shelf, the rest stays up with why.
    std::set<std::string> landed;
    for (std::size_t at = 0; at < sentKeys_.size() && at < tally.outcomes.size(); ++at)
        if (tally.outcomes[at].kind != ShelfSend::Outcome::Kind::failed) landed.insert(sentKeys_[at]);
    std::erase_if(staged_, [&](const ShelfItem& item) { return landed.count(item.key) > 0; });
    reason_ = tally.fail();
    phase_ = Phase::failed;
    if (services_.holding) services_.holding(true);
    publish();
}

void ShelfModel::reset() {
    staged_.clear();
    over_ = false;
    phase_ = Phase::idle;
    toast_.reset();
    reason_.clear();
    progress_ = 0;
    ringUp_ = false;
    ringAt_.reset();
    tried_.clear();
    // An answer from an earlier round returns before it clears this flag, so it must be cleared
    // here; left true, it would keep `drawNextThumb` from ever starting again.
    drawing_ = false;
    sentKeys_.clear();
    // Makes the callbacks of the old pile stale, so a late import or thumbnail cannot change the
    // next one.
    ++round_;
    publish();
}

} // namespace roza

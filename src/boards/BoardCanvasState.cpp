/*
 * Holds one board's canvas in memory: it loads the canvas, matches its pictures to the library's
 * items, applies edits with undo, and hands out snapshots for saving. The source of truth is
 * things_, a list of shared pointers to const things; rebuildPlaced derives placed_ from it, with
 * sections first, then other things, then arrows, each entry pointing back by index. Edits such as
 * addNote and align go through edit(), while drag-style methods such as moveThings change both
 * lists directly and leave the undo step to recordStep. saveNow queues a snapshot with the host,
 * writeCanvas writes one, and writeFinished takes the outcome. reloadFromDisk takes in a changed
 * file unless edits or writes are pending.
 */
#include "boards/BoardCanvasState.h"

#include "base/Text.h"
#include "boards/CanvasJournal.h"
#include "library/Journal.h"
#include "library/LibraryLine.h"
#include "library/LibraryWriteError.h"
#include "library/SyncIdentity.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace roza {

namespace {

using Thing = BoardCanvas::Thing;
using Point = BoardCanvas::Point;
using Rect = BoardCanvas::Rect;

// Added to each half side of a thing's frame before an arrow end is clipped to it, so the arrow
// stops short of the edge.
constexpr double kArrowClear = 6;
// Margin around an arrow's two points. Without it a level or upright arrow would have a frame with
// no height or no width.
constexpr double kArrowGrow = 14;
constexpr const char* kSaveFailed = "Couldn't save the canvas";
constexpr const char* kReadOnly = "Read-only in Roza. Your library is safe.";

// The view points into the thing's own field, so it must not outlive the thing or a change to that
// field. A missing kind and a kind that isn't text both give an empty view.
std::string_view kindText(const Thing& thing) {
    const JSONValue* kind = thing.fields.find("kind");
    const std::string* text = kind ? kind->stringValue() : nullptr;
    return text ? std::string_view(*text) : std::string_view();
}

// A picture thing whose "item" is a text: its item id.
const std::string* pictureItem(const Thing& thing) {
    // A thing of kind "item" whose "item" field isn't text gives null here, although kindOfThing
    // still calls it a picture. The whole-reading clean-up and restoreSnapshot therefore treat
    // such a thing like any other thing.
    if (kindText(thing) != "item") return nullptr;
    const JSONValue* item = thing.fields.find("item");
    return item ? item->stringValue() : nullptr;
}

// A thing's "id" text without copying it; empty when it has none.
std::string_view idOf(const Thing& thing) {
    const JSONValue* id = thing.fields.find("id");
    const std::string* text = id ? id->stringValue() : nullptr;
    return text ? std::string_view(*text) : std::string_view();
}

Point centre(const Rect& rect) { return {rect.x + rect.w / 2, rect.y + rect.h / 2}; }

void writeFrame(Thing& thing, const Rect& frame) {
    thing.fields.set("x", BoardCanvas::roundedValue(frame.x));
    thing.fields.set("y", BoardCanvas::roundedValue(frame.y));
    thing.fields.set("w", BoardCanvas::roundedValue(frame.w));
    thing.fields.set("h", BoardCanvas::roundedValue(frame.h));
}

// Rounds to one decimal place, so a freed end at 12.34 is stored as 12.3.
BoardCanvas::Thing::End roundedPoint(Point p) {
    return BoardCanvas::Thing::End::point({std::round(p.x * 10) / 10, std::round(p.y * 10) / 10});
}

std::set<std::string> keysOf(const std::vector<Thing>& things) {
    std::set<std::string> keys;
    for (auto& keyed : CanvasJournal::thingsByID(things)) keys.insert(std::move(keyed.first));
    return keys;
}

double roundTo(double value, double scale) { return std::round(value * scale) / scale; }

} // namespace

// Order counts: the same things in another order are a different list, which is what lets reorder
// leave an undo step. Equal pointers settle a pair at once, and contents are compared only for
// things that were replaced.
bool sameThings(const ThingList& a, const ThingList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !(*a[i] == *b[i])) return false;
    return true;
}

// The things become const once shared. Undo steps, snapshots and things_ can then hold the same
// object, because a change swaps a pointer instead of writing into it.
ThingList shareThings(std::vector<BoardCanvas::Thing> things) {
    ThingList shared;
    shared.reserve(things.size());
    for (auto& thing : things) shared.push_back(std::make_shared<const Thing>(std::move(thing)));
    return shared;
}

std::vector<BoardCanvas::Thing> copyThings(const ThingList& things) {
    std::vector<Thing> copies;
    copies.reserve(things.size());
    for (const auto& thing : things) copies.push_back(*thing);
    return copies;
}

// Position keeps one decimal and zoom three, so a zoom of 1.23456 becomes 1.235.
BoardCanvas::Camera roundedCamera(double x, double y, double zoom) {
    return {roundTo(x, 10), roundTo(y, 10), roundTo(zoom, 1000)};
}

// --- Names ------------------------------------------------------------------------------------------

namespace {
// The position in the table is the enum's value, so text that matches entry 2 becomes the
// enumerator with value 2. Matching is exact, including case, and unknown text gives nullopt.
template <class E, std::size_t N>
std::optional<E> named(std::string_view text, const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text) return static_cast<E>(i);
    return std::nullopt;
}
// Each table must list its names in the order of its enum's values, because rawText indexes by
// value and named() casts the index back. Colour, shape, pen and size names are also put into
// things, and code here compares against "circle" and "large", so renaming an entry affects
// canvases already stored.
constexpr std::array<std::string_view, 8> kTools{"select", "hand", "note", "text", "shape", "arrow", "pen", "section"};
constexpr std::array<std::string_view, 6> kColors{"paper", "gold", "green", "blue", "magenta", "orange"};
constexpr std::array<std::string_view, 2> kShapes{"box", "circle"};
constexpr std::array<std::string_view, 2> kPens{"marker", "highlighter"};
constexpr std::array<std::string_view, 2> kSizes{"small", "large"};
} // namespace

std::string_view BoardCanvasState::rawText(Tool tool) { return kTools[static_cast<std::size_t>(tool)]; }
std::string_view BoardCanvasState::rawText(NoteColor color) { return kColors[static_cast<std::size_t>(color)]; }
std::string_view BoardCanvasState::rawText(ShapeKind kind) { return kShapes[static_cast<std::size_t>(kind)]; }
std::string_view BoardCanvasState::rawText(PenKind kind) { return kPens[static_cast<std::size_t>(kind)]; }
std::string_view BoardCanvasState::rawText(TextSize size) { return kSizes[static_cast<std::size_t>(size)]; }
std::optional<BoardCanvasState::Tool> BoardCanvasState::toolNamed(std::string_view text) {
    return named<Tool>(text, kTools);
}
std::optional<BoardCanvasState::NoteColor> BoardCanvasState::noteColorNamed(std::string_view text) {
    return named<NoteColor>(text, kColors);
}
std::optional<BoardCanvasState::ShapeKind> BoardCanvasState::shapeKindNamed(std::string_view text) {
    return named<ShapeKind>(text, kShapes);
}
std::optional<BoardCanvasState::PenKind> BoardCanvasState::penKindNamed(std::string_view text) {
    return named<PenKind>(text, kPens);
}

// Upper-cases the first letter by ASCII arithmetic, so "gold" becomes "Gold". It relies on each
// colour name starting with a lowercase letter from a to z.
std::string BoardCanvasState::title(NoteColor color) {
    std::string text(rawText(color));
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::optional<BoardCanvasState::Kind> BoardCanvasState::kindOfThing(const Thing& thing) {
    std::string_view kind = kindText(thing);
    if (kind == "item") return Kind::picture;
    if (kind == "note") return Kind::note;
    if (kind == "text") return Kind::text;
    if (kind == "shape") return Kind::shape;
    if (kind == "section") return Kind::section;
    if (kind == "arrow") return Kind::arrow;
    if (kind == "pen") return Kind::pen;
    return std::nullopt;
}

// --- Loading ----------------------------------------------------------------------------------------

BoardCanvasState::BoardCanvasState(std::string board, std::filesystem::path root, bool canWrite, Host& host,
                                   Measures measures)
    : board_(std::move(board)), root_(std::move(root)), canWrite_(canWrite), host_(host),
      measures_(std::move(measures)), had_(std::make_shared<Had>()) {
    // The stamp is read before the contents, so that nextStamp can check the file against its
    // state from before the read. The placed list isn't built here: a picture is placed only when
    // items_ holds its item, and placeArrivals is what fills items_.
    file_ = BoardCanvas::fileURL(root_, board_);
    std::string taken = Journal::fileStamp(file_);
    std::optional<BoardCanvas> document;
    ReadKind kind = readInto(document);
    if (kind == ReadKind::unreadable) unreadable_ = true;
    if (kind == ReadKind::canvas) {
        rest_ = std::move(document->rest);
        // The keys are taken before the things are moved out of the document on the next line.
        rememberHad(document->things);
        things_ = shareThings(std::move(document->things));
    }
    stamp_ = nextStamp(taken.empty() ? std::nullopt : std::optional<std::string>(taken));
}

// Fills document only when the result is ReadKind::canvas, so callers must check the kind before
// they use it.
BoardCanvasState::ReadKind BoardCanvasState::readInto(std::optional<BoardCanvas>& document) {
    BoardCanvas::Read read = BoardCanvas::readFile(root_, board_);
    switch (read.kind) {
    case BoardCanvas::Read::Kind::none:
        return ReadKind::none;
    case BoardCanvas::Read::Kind::unreadable:
        return ReadKind::unreadable;
    case BoardCanvas::Read::Kind::canvas:
        document = std::move(read.document);
        return ReadKind::canvas;
    }
    return ReadKind::none;
}

// A missing file is represented by nullopt. If there was no file before the read but there is one
// now, it appeared in between, so it is checked against the empty stamp instead of being reported
// as missing.
std::optional<std::string> BoardCanvasState::nextStamp(const std::optional<std::string>& taken) const {
    if (taken) return Journal::stampIfSame(*taken, file_);
    if (!Journal::fileStamp(file_).empty()) return Journal::stampIfSame("", file_);
    return std::nullopt;
}

// Records which things the file is known to hold. The set is shared with snapshots, and so with
// writeCanvas, hence the lock; the keys are worked out before locking to keep the lock short.
void BoardCanvasState::rememberHad(const std::vector<Thing>& things) {
    std::set<std::string> keys = keysOf(things);
    std::lock_guard lock(had_->lock);
    had_->keys = std::move(keys);
}

BoardCanvas BoardCanvasState::document() const { return BoardCanvas{board_, copyThings(things_), rest_}; }

std::optional<std::size_t> BoardCanvasState::placedIndexOf(const std::string& id) const {
    auto found = placedBy_.find(id);
    if (found == placedBy_.end()) return std::nullopt;
    return found->second;
}

// Takes in a file that has changed since stamp_. A missing file leaves the current things in
// place, and an unreadable one does too but blocks further edits until a later reload succeeds.
void BoardCanvasState::reloadFromDisk() {
    std::string now = Journal::fileStamp(file_);
    std::optional<std::string> current = now.empty() ? std::nullopt : std::optional<std::string>(now);
    if (current == stamp_) return;
    // Reading now would overwrite edits that aren't on disk yet. stamp_ is left as it was, so a
    // later call still sees the difference.
    if (dirty_ || writesInFlight_ != 0) return;
    host_.noticeOutsideEdits();
    std::optional<BoardCanvas> document;
    ReadKind kind = readInto(document);
    // Updated before the result is looked at, so a missing or unreadable file isn't read again on
    // each call while its stamp stays the same.
    stamp_ = nextStamp(current);
    if (kind == ReadKind::none) return;
    if (kind == ReadKind::unreadable) {
        unreadable_ = true;
        return;
    }
    rest_ = std::move(document->rest);
    rememberHad(document->things);
    things_ = shareThings(std::move(document->things));
    rebuildPlaced();
    unreadable_ = false;
    // The steps are lists from before the reload, and going back to one would undo the outside
    // edits as well.
    undoSteps_.clear();
    redoSteps_.clear();
    // Lets setText notice that the canvas was replaced after typing began.
    ++reads_;
    if (view_) {
        view_->cancelDrag();
        view_->modelChanged();
    }
}

// Covers what is in placed_ at the time of the call, which in rebuildPlaced is everything but
// arrows. emplace keeps the first entry when an item or thing id occurs twice, and things without
// an id are left out of placedBy_.
void BoardCanvasState::indexPlaced() {
    placedAt_.clear();
    placedBy_.clear();
    placedAt_.reserve(placed_.size());
    placedBy_.reserve(placed_.size());
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        if (placed_[i].item) placedAt_.emplace(*placed_[i].item, i);
        if (!placed_[i].thing.empty()) placedBy_.emplace(placed_[i].thing, i);
    }
}

// For ends at (10, 20) and (50, 20) the result is x -4, y 6, width 68 and height 28.
BoardCanvas::Rect BoardCanvasState::arrowFrame(Point a, Point b) const {
    double minX = std::min(a.x, b.x), minY = std::min(a.y, b.y);
    return {minX - kArrowGrow, minY - kArrowGrow, std::fabs(a.x - b.x) + 2 * kArrowGrow,
            std::fabs(a.y - b.y) + 2 * kArrowGrow};
}

// Works out where an arrow is drawn. An end is either a free point or the id of a placed thing;
// for a thing the arrow aims at its centre and is then cut back to its edge by arrowEndPoint.
// Gives nullopt when either end is missing or names something that isn't placed.
std::optional<std::pair<Point, Point>> BoardCanvasState::arrowPoints(const Thing& arrow) const {
    auto from = BoardCanvas::fromEnd(arrow);
    auto to = BoardCanvas::toEnd(arrow);
    if (!from || !to) return std::nullopt;
    auto resolve = [&](const Thing::End& end, std::optional<std::size_t>& held, Point& aim) {
        if (const Point* point = end.freePoint()) {
            aim = *point;
            return true;
        }
        auto found = placedBy_.find(*end.thingID());
        // An arrow can't hold on to another arrow. The check is needed because placedBy_ contains
        // arrows too by the time refreshArrows calls this.
        if (found == placedBy_.end() || placed_[found->second].kind == Kind::arrow) return false;
        held = found->second;
        aim = centre(placed_[found->second].frame);
        return true;
    };
    std::optional<std::size_t> fromHeld, toHeld;
    Point fromAim, toAim;
    if (!resolve(*from, fromHeld, fromAim) || !resolve(*to, toHeld, toAim)) return std::nullopt;
    // Each held end is clipped towards the other end's aim, not towards its clipped point, so the
    // result doesn't depend on which end is worked out first.
    Point a = fromHeld ? arrowEndPoint(*fromHeld, toAim) : fromAim;
    Point b = toHeld ? arrowEndPoint(*toHeld, fromAim) : toAim;
    return std::make_pair(a, b);
}

// Rebuilds the derived list from things_ in three passes. Indices into placed_ held from before
// the call may then mean other entries. Things of an unknown kind or without a usable frame are
// skipped here but stay in things_, so they are still saved.
void BoardCanvasState::rebuildPlaced() {
    placed_.clear();
    placed_.reserve(things_.size());
    for (std::size_t i = 0; i < things_.size(); ++i) {
        const Thing& thing = *things_[i];
        // Sections go first, whatever their place in things_. sectionCount counts on this, and
        // thingAt, which searches from the end, reaches them last.
        if (kindText(thing) != "section") continue;
        if (auto frame = BoardCanvas::frameOfThing(thing))
            placed_.push_back({BoardCanvas::thingID(thing), Kind::section, std::nullopt, *frame, i, {}, {}});
    }
    std::vector<std::size_t> arrows;
    for (std::size_t i = 0; i < things_.size(); ++i) {
        const Thing& thing = *things_[i];
        auto kind = kindOfThing(thing);
        if (!kind || *kind == Kind::section) continue;
        if (*kind == Kind::arrow) {
            arrows.push_back(i);
            continue;
        }
        auto frame = BoardCanvas::frameOfThing(thing);
        if (!frame) continue;
        std::optional<std::string> item;
        if (*kind == Kind::picture) {
            const std::string* id = pictureItem(thing);
            std::string text = id ? *id : std::string();
            // A picture whose item isn't among the board's current items isn't shown, but its
            // thing is kept.
            if (!items_.count(text)) continue;
            item = std::move(text);
        }
        placed_.push_back({BoardCanvas::thingID(thing), *kind, std::move(item), *frame, i, {}, {}});
    }
    // Arrows need the index to find the things they hold, so it is built before them and they are
    // added to it afterwards.
    indexPlaced();
    std::size_t firstArrow = placed_.size();
    for (std::size_t i : arrows) {
        auto points = arrowPoints(*things_[i]);
        if (!points) continue;
        placed_.push_back({BoardCanvas::thingID(*things_[i]), Kind::arrow, std::nullopt,
                           arrowFrame(points->first, points->second), i, points->first, points->second});
    }
    for (std::size_t i = firstArrow; i < placed_.size(); ++i)
        if (!placed_[i].thing.empty()) placedBy_.emplace(placed_[i].thing, i);
    // Marks on things that are no longer placed are dropped, so marks_ doesn't name something that
    // can't be found.
    for (auto mark = marks_.begin(); mark != marks_.end();)
        mark = placedBy_.count(*mark) ? std::next(mark) : marks_.erase(mark);
    isEmpty_ = placed_.empty();
}

// Finds where the line from the centre of entry i towards p leaves its enlarged outline. For a
// frame at 0, 0 of 100 by 60 the centre is (50, 30) and the enlarged half sides are 56 and 36.
// With p at (250, 30), dx is 200, the scale is 56 / 200 = 0.28, and the end lands at (106, 30), 6
// past the right edge.
BoardCanvas::Point BoardCanvasState::arrowEndPoint(std::size_t i, Point p) const {
    const Placed& entry = placed_[i];
    Point c = centre(entry.frame);
    double dx = p.x - c.x, dy = p.y - c.y;
    // With p on the centre there is no direction to follow, and the divisions below would have
    // nothing but zeros to work with.
    if (dx == 0 && dy == 0) return c;
    double hw = entry.frame.w / 2 + kArrowClear, hh = entry.frame.h / 2 + kArrowClear;
    auto shape = entry.kind == Kind::shape ? BoardCanvas::shapeOfThing(thing(entry.index)) : std::nullopt;
    if (shape && *shape == "circle") {
        // Scales the direction so that the point falls on the ellipse with radii hw and hh.
        double t = 1 / std::sqrt((dx / hw) * (dx / hw) + (dy / hh) * (dy / hh));
        return {c.x + dx * t, c.y + dy * t};
    }
    // The side reached first has the smaller scale. Infinity stands for a side that the line runs
    // parallel to and so can't reach.
    double sx = dx == 0 ? std::numeric_limits<double>::infinity() : hw / std::fabs(dx);
    double sy = dy == 0 ? std::numeric_limits<double>::infinity() : hh / std::fabs(dy);
    double s = dy != 0 && sy < sx ? sy : sx;
    return {c.x + dx * s, c.y + dy * s};
}

// --- Placing the board's items -------------------------------------------------------------------------

void BoardCanvasState::placeArrivals(const Reading& reading) {
    static const std::vector<LibraryItem> none;
    const std::vector<LibraryItem>& all = reading.items ? *reading.items : none;
    // Known ids are looked for among the canvas's pictures only, so a large reading costs one scan.
    std::unordered_set<std::string_view> known;
    for (const auto& thing : things_)
        if (const std::string* item = pictureItem(*thing)) known.insert(*item);
    std::unordered_set<std::string_view> found;
    found.reserve(known.size());
    std::vector<const LibraryItem*> boardItems;
    for (const LibraryItem& item : all) {
        // An item counts as found even when it is deleted or in another folder. Its picture thing
        // then stays in things_ but isn't placed, since items_ takes only this board's items that
        // aren't deleted.
        if (known.count(item.id)) found.insert(item.id);
        if (item.folder && *item.folder == board_ && !item.deleted) boardItems.push_back(&item);
    }
    // An item that couldn't be read is still there as far as the canvas is concerned, so its
    // picture must not be dropped.
    for (const std::string& id : reading.unreadIDs) found.insert(id);
    // From here on known means the picture ids that the reading vouches for, no longer all ids on
    // the canvas. Its views now point into the reading, so they survive the removal of things
    // below.
    known = std::move(found);
    // Newest first, with the id deciding between equal times so that the order is the same on each
    // run.
    std::sort(boardItems.begin(), boardItems.end(), [](const LibraryItem* a, const LibraryItem* b) {
        if (a->addedAt != b->addedAt) return a->addedAt > b->addedAt;
        return a->id > b->id;
    });
    items_.clear();
    items_.reserve(boardItems.size());
    for (const LibraryItem* item : boardItems) items_.emplace(item->id, *item);

    bool removed = false;
    auto dropThing = [&](const Thing& thing) {
        // The id goes along with the next save, which is told which things were dropped here.
        autoDropped_.insert(BoardCanvas::thingID(thing));
        removed = true;
    };
    // Only a whole reading can prove an item gone. In a partial one, an absent item may simply not
    // have been reached.
    if (reading.whole) {
        std::unordered_set<std::string_view> held;
        ThingList kept;
        kept.reserve(things_.size());
        for (const auto& thing : things_) {
            const std::string* item = pictureItem(*thing);
            // Drops a picture when its item is gone, and also each further picture of an item
            // already seen, so the first one in the list wins.
            if (item && (!known.count(*item) || !held.insert(*item).second)) {
                dropThing(*thing);
                continue;
            }
            kept.push_back(thing);
        }
        if (removed) things_ = std::move(kept);
    }

    std::unordered_set<std::string_view> placedItems;
    // A picture without a usable frame doesn't count as placed, so its item is treated as missing
    // and gets a new picture.
    for (const auto& thing : things_)
        if (const std::string* item = pictureItem(*thing); item && BoardCanvas::frameOfThing(*thing))
            placedItems.insert(*item);
    std::vector<const LibraryItem*> missing;
    std::unordered_set<std::string_view> missingIDs;
    for (const LibraryItem* item : boardItems)
        if (!placedItems.count(item->id) && missingIDs.insert(item->id).second) missing.push_back(item);

    std::set<std::string> arrived;
    if (missing.empty()) {
        rebuildPlaced();
        if (removed) markDirty();
    } else {
        if (reading.whole) {
            ThingList kept;
            kept.reserve(things_.size());
            bool dropped = false;
            for (const auto& thing : things_) {
                auto item = BoardCanvas::itemOfThing(*thing);
                // Removes the frameless pictures of items about to get a new one; otherwise the
                // canvas would hold two pictures for the same item.
                if (item && missingIDs.count(*item)) {
                    dropThing(*thing);
                    dropped = true;
                    continue;
                }
                kept.push_back(thing);
            }
            if (dropped) things_ = std::move(kept);
        }
        // The area already taken, which the column layout needs. Pictures that aren't shown are
        // left out, so they don't push new items away from what can be seen.
        std::optional<Rect> bounds;
        for (const auto& thing : things_) {
            auto kind = kindOfThing(*thing);
            if (!kind) continue;
            if (*kind == Kind::picture) {
                const std::string* item = pictureItem(*thing);
                if (!item || !items_.count(*item)) continue;
            }
            if (auto frame = BoardCanvas::frameOfThing(*thing)) bounds = bounds ? bounds->united(*frame) : *frame;
        }
        // The wait for items at a chosen point has an end time. Items that turn up after it are
        // laid out in columns like the others.
        if (arrivals_ && arrivals_->until < host_.now()) arrivals_.reset();
        std::vector<const LibraryItem*> arriving, others;
        for (const LibraryItem* item : missing)
            (arrivals_ && arrivals_->items.count(item->id) ? arriving : others).push_back(item);
        auto sizesOf = [&](const std::vector<const LibraryItem*>& list) {
            std::vector<ArrivalLayout::Size> sizes;
            sizes.reserve(list.size());
            for (const LibraryItem* item : list)
                sizes.push_back(measures_.cardSize ? measures_.cardSize(*item) : ArrivalLayout::Size{240, 180});
            return sizes;
        };
        // Frames are matched to items by position, so the layout must give one frame per size in
        // the same order. ids is passed only for pictures that should be selected afterwards.
        auto append = [&](const std::vector<const LibraryItem*>& list, const std::vector<Rect>& frames,
                          std::set<std::string>* ids) {
            for (std::size_t k = 0; k < list.size(); ++k) {
                Thing thing = BoardCanvas::itemThing(list[k]->id, frames[k]);
                if (ids) ids->insert(BoardCanvas::thingID(thing));
                things_.push_back(std::make_shared<const Thing>(std::move(thing)));
            }
        };
        if (arrivals_ && !arriving.empty()) {
            append(arriving, ArrivalLayout::around(sizesOf(arriving), arrivals_->at), &arrived);
            // Each item uses up its claim on the chosen point, and the wait ends once none are
            // left.
            for (const LibraryItem* item : arriving) arrivals_->items.erase(item->id);
            if (arrivals_->items.empty()) arrivals_.reset();
        }
        append(others, ArrivalLayout::columns(sizesOf(others), bounds), nullptr);
        rebuildPlaced();
        markDirty();
    }
    if (view_) {
        // The view hears of the new model first, so that the pictures it is then asked to select
        // are already placed.
        view_->modelChanged();
        if (!arrived.empty()) view_->selectThings(arrived);
    }
}

// --- Saving, undo and redo ------------------------------------------------------------------------------

void BoardCanvasState::markDirty() {
    if (!canWrite_ || unreadable_) return;
    dirty_ = true;
    host_.restartSaveTimer();
}

// Hands the current state to the host for writing. With wait set and nothing to save, it still
// drains writes queued earlier, so wait covers those too.
void BoardCanvasState::saveNow(bool wait) {
    host_.cancelSaveTimer();
    if (canWrite_ && !unreadable_ && dirty_) {
        // Cleared before the write is queued, so an edit made while it is in flight sets the flag
        // again and gets its own save.
        dirty_ = false;
        ++writesInFlight_;
        // things_ is copied as pointers, which is cheap and fixes the state: later edits replace
        // pointers in things_ and don't touch the things in the snapshot.
        Snapshot snapshot{root_, board_, things_, rest_, std::move(autoDropped_), had_};
        // A moved-from set is valid but its contents aren't specified, so it is emptied
        // explicitly.
        autoDropped_.clear();
        host_.queueWrite(std::move(snapshot), wait);
    } else if (wait) {
        host_.drainWrites();
    }
}

// Works from the snapshot alone and touches no member, reporting each failure as an outcome
// instead of letting an exception out. The known keys are copied under the lock, which is released
// during the save, and they are replaced only when the save gives a stamp; after a failure they
// still describe the earlier file.
BoardCanvasState::WriteOutcome BoardCanvasState::writeCanvas(const Snapshot& snapshot) {
    std::optional<std::set<std::string>> keys;
    if (snapshot.had) {
        std::lock_guard lock(snapshot.had->lock);
        keys = snapshot.had->keys;
    }
    std::vector<Thing> things = copyThings(snapshot.things);
    try {
        auto stamp = BoardCanvas::save(snapshot.root, snapshot.board, things, snapshot.rest, snapshot.dropped, keys);
        if (stamp && snapshot.had) {
            std::set<std::string> written = keysOf(things);
            std::lock_guard lock(snapshot.had->lock);
            snapshot.had->keys = std::move(written);
        }
        return {true, std::move(stamp), {}};
    } catch (const LibraryWriteError& error) {
        return {false, std::nullopt, error.what()};
    } catch (const CanvasUnreadable&) {
        return {false, std::nullopt, std::string(CanvasUnreadable::kText)};
    } catch (...) {
        return {false, std::nullopt, kSaveFailed};
    }
}

// Records outside changes to the canvas file in the journal while holding the library's canvas
// lock. Without a cached sync identity there is nothing to record them under, so it does nothing.
void BoardCanvasState::noticeOutsideEdits(const std::filesystem::path& root, const std::filesystem::path& file) {
    auto identity = SyncIdentity::cached(root);
    if (!identity) return;
    LibraryLine::Guard line(root, LibraryLine::Scope::canvas);
    CanvasJournal::recordOutside(root, file, *identity);
}

void BoardCanvasState::writeFinished(const WriteOutcome& outcome, const std::set<std::string>& dropped) {
    if (writesInFlight_ > 0) --writesInFlight_;
    if (outcome.ok) {
        // Storing the stamp of our own write keeps reloadFromDisk from taking that write for an
        // outside change.
        if (outcome.stamp) stamp_ = outcome.stamp;
        return;
    }
    // The dropped ids left autoDropped_ with the snapshot, so they are put back for the next
    // attempt. Setting dirty_ also holds off reloads, which would lose the unsaved edits. The save
    // timer isn't restarted here.
    autoDropped_.insert(dropped.begin(), dropped.end());
    dirty_ = true;
    host_.showToast(outcome.message, true);
}

// Beyond kMostSteps the oldest steps at the front are discarded, so the newest remain.
void BoardCanvasState::pushUndoStep(std::vector<Step>& list, std::string name, ThingList things) {
    list.push_back({std::move(name), std::move(things)});
    if (list.size() > kMostSteps) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kMostSteps));
}

// For changes made outside edit(), such as a drag through moveFromStart or setFrame, which neither
// record a step nor mark the canvas dirty. The caller passes the list as it was before the change
// began; if nothing differs, no step is made and redo stays available.
void BoardCanvasState::recordStep(const ThingList& before, const std::string& name) {
    if (sameThings(things_, before)) return;
    pushUndoStep(undoSteps_, name, before);
    redoSteps_.clear();
    markDirty();
}

// Serves both directions: the step taken from one list is replaced by the current state on the
// other, under the same name. things_ must be pushed before it is overwritten, and redo isn't
// cleared here, unlike after a fresh edit.
void BoardCanvasState::applyStep(std::vector<Step>& from, std::vector<Step>& to) {
    if (!canWrite_ || unreadable_ || from.empty()) return;
    Step step = std::move(from.back());
    from.pop_back();
    pushUndoStep(to, step.name, things_);
    things_ = restoreSnapshot(step.things);
    rebuildPlaced();
    markDirty();
    refreshView();
}

// Goes back to a step without undoing the library's part. Pictures from the step return only if
// they are still on the canvas, and pictures that came later are added at the end. With a step of
// note A and picture P, and a canvas now holding only picture Q, the result is A and Q. Pictures
// in both take their position from the step.
ThingList BoardCanvasState::restoreSnapshot(const ThingList& stepThings) const {
    std::unordered_set<std::string_view> current;
    for (const auto& thing : things_)
        if (pictureItem(*thing)) current.insert(idOf(*thing));
    std::unordered_set<std::string_view> inStep;
    inStep.reserve(stepThings.size());
    for (const auto& thing : stepThings) inStep.insert(idOf(*thing));
    ThingList result;
    result.reserve(stepThings.size());
    for (const auto& thing : stepThings)
        if (!pictureItem(*thing) || current.count(idOf(*thing))) result.push_back(thing);
    for (const auto& thing : things_)
        if (pictureItem(*thing) && !inStep.count(idOf(*thing))) result.push_back(thing);
    return result;
}

// --- The edit frame -------------------------------------------------------------------------------------

bool BoardCanvasState::refused() {
    if (canWrite_ && !unreadable_) return false;
    refuseChange();
    return true;
}

// While said_ is set further refusals are silent, so repeated attempts don't pile up toasts.
void BoardCanvasState::refuseChange() {
    if (said_) return;
    said_ = true;
    if (unreadable_)
        host_.showToast(std::string(CanvasUnreadable::kText), true);
    else
        host_.showToast(kReadOnly, false);
}

// An edit that changed nothing makes no step, and so doesn't throw away the redo list either.
void BoardCanvasState::finishChange(const ThingList& before, const std::string& name) {
    if (sameThings(things_, before)) return;
    pushUndoStep(undoSteps_, name, before);
    redoSteps_.clear();
    markDirty();
}

void BoardCanvasState::refreshView() {
    if (view_) view_->modelChanged();
}

// The common frame for a change to things_. The change runs before placed_ is rebuilt, so it may
// still use placed_ indices worked out beforehand. Returns false only when the edit is refused; a
// change with no effect still gives true.
template <class Change> bool BoardCanvasState::edit(const std::string& name, Change&& change) {
    if (refused()) return false;
    ThingList before = things_;
    change();
    rebuildPlaced();
    finishChange(before, name);
    refreshView();
    return true;
}

// Replaces the pointer instead of writing into the thing, because undo steps and queued snapshots
// may share the old one.
void BoardCanvasState::setThing(std::size_t index, Thing thing) {
    things_[index] = std::make_shared<const Thing>(std::move(thing));
}

// --- Adding and changing --------------------------------------------------------------------------------

std::optional<std::string> BoardCanvasState::addThing(Thing thing, const std::string& name) {
    // Read before the thing is moved into its shared pointer.
    std::string id = BoardCanvas::thingID(thing);
    auto shared = std::make_shared<const Thing>(std::move(thing));
    if (!edit(name, [&] { things_.push_back(shared); })) return std::nullopt;
    return id;
}

// Centres a 200 by 200 note on the point: at (500, 300) its corner is (400, 200).
std::optional<std::string> BoardCanvasState::addNote(Point at) {
    return addThing(BoardCanvas::noteThing(rawText(noteColor_), "", {at.x - 100, at.y - 100, 200, 200}), "Add Note");
}

std::optional<std::string> BoardCanvasState::addShape(ShapeKind kind, const Rect& frame) {
    return addThing(BoardCanvas::shapeThing(rawText(kind), "", frame),
                    kind == ShapeKind::box ? "Add Box" : "Add Circle");
}

// The point becomes the middle of the left edge, so a text 44 high placed at y 100 starts at y 78.
std::optional<std::string> BoardCanvasState::addText(TextSize size, Point at) {
    double h = textHeight("", size == TextSize::large, 320);
    return addThing(BoardCanvas::textThing(rawText(size), "", {at.x, at.y - h / 2, 320, h}), "Add Text");
}

std::optional<std::string> BoardCanvasState::addPenLine(const std::vector<Point>& points, PenKind kind) {
    return addThing(BoardCanvas::penThing(points, rawText(kind)), kind == PenKind::marker ? "Draw" : "Highlight");
}

// Gives a whole number that is at least one line high. Empty words are measured as a space, and
// width is kept to at least 1 for the measuring function. Without that function, lines are counted
// by newlines and wrapping is ignored, so small text with one newline is 48 high.
double BoardCanvasState::textHeight(std::string_view words, bool large, double width) const {
    double line = large ? 44 : 24;
    std::string_view measured = words.empty() ? std::string_view(" ") : words;
    double laidOut = line;
    if (measures_.textHeight) {
        laidOut = measures_.textHeight(measured, large, std::max(width, 1.0));
    } else {
        laidOut = line * static_cast<double>(1 + std::count(measured.begin(), measured.end(), '\n'));
    }
    return std::max(line, std::ceil(laidOut));
}

// Applies finished typing as one undo step. It doesn't go through edit() because the step must
// start from given, the list the caller kept, and a read-only canvas is passed over without a
// toast.
void BoardCanvasState::setText(const std::string& id, const std::string& words, const ThingList& given,
                               std::optional<int> startReads) {
    if (!canWrite_ || unreadable_) return;
    // After a reload, given belongs to the old contents and undoing to it would bring them back,
    // so the present list is used as the starting point.
    ThingList before = startReads && *startReads != reads_ ? things_ : given;
    auto found = placedIndexOf(id);
    if (!found) return;
    const Placed& entry = placed_[*found];
    Kind kind = entry.kind;
    std::size_t index = entry.index;
    const bool blank = trimmed(words).empty();
    // A text thing with nothing but blank space would be invisible, so it is removed. Notes,
    // shapes and sections keep an empty text.
    if (kind == Kind::text && blank) {
        things_.erase(things_.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
        Thing thing = *things_[index];
        thing.fields.set("text", JSONValue::string(words));
        if (kind == Kind::text) {
            if (auto frame = BoardCanvas::frameOfThing(thing)) {
                auto size = BoardCanvas::sizeOfThing(thing);
                // The width stays as it was and only the height follows the words.
                thing.fields.set("h", BoardCanvas::roundedValue(textHeight(words, size && *size == "large", frame->w)));
            }
        }
        if (!(thing == *things_[index])) setThing(index, std::move(thing));
    }
    rebuildPlaced();
    finishChange(before, "Typing");
    refreshView();
}

void BoardCanvasState::setNoteColor(const std::set<std::string>& ids, NoteColor color) {
    // Kept even when no note is in ids, since addNote takes its colour from here.
    noteColor_ = color;
    std::vector<std::size_t> kept;
    for (const auto& id : ids)
        if (auto i = placedIndexOf(id); i && placed_[*i].kind == Kind::note) kept.push_back(placed_[*i].index);
    if (kept.empty()) return;
    edit("Note Colour", [&] {
        // The indices stay valid throughout, because each thing is replaced in its own slot and
        // none are added or removed.
        for (std::size_t index : kept) {
            Thing thing = *things_[index];
            thing.fields.set("color", JSONValue::string(std::string(rawText(color))));
            setThing(index, std::move(thing));
        }
    });
}

void BoardCanvasState::setShapeKind(const std::set<std::string>& ids, ShapeKind kind) {
    shapeKind_ = kind;
    std::vector<std::size_t> kept;
    for (const auto& id : ids)
        if (auto i = placedIndexOf(id); i && placed_[*i].kind == Kind::shape) kept.push_back(placed_[*i].index);
    if (kept.empty()) return;
    edit(kind == ShapeKind::box ? "Make Box" : "Make Circle", [&] {
        for (std::size_t index : kept) {
            Thing thing = *things_[index];
            thing.fields.set("shape", JSONValue::string(std::string(rawText(kind))));
            setThing(index, std::move(thing));
        }
    });
}

// Splits the list in two and joins it again, keeping the order within each part. With A, B, C, D
// and ids A and C, bringing to front gives B, D, A, C and sending to back gives A, C, B, D.
// Sections still come before everything else in placed_.
void BoardCanvasState::reorder(const std::set<std::string>& ids, bool toFront) {
    if (ids.empty()) return;
    edit(toFront ? "Bring to Front" : "Send to Back", [&] {
        ThingList picked, rest;
        for (const auto& thing : things_) (ids.count(BoardCanvas::thingID(*thing)) ? picked : rest).push_back(thing);
        ThingList& first = toFront ? rest : picked;
        ThingList& second = toFront ? picked : rest;
        first.insert(first.end(), second.begin(), second.end());
        things_ = std::move(first);
    });
}

// Pictures are left out, since placeArrivals would add them again for as long as their items are
// on the board. Arrows that held a deleted thing stay, with that end fixed at the point where it
// was drawn.
void BoardCanvasState::deleteThings(const std::set<std::string>& ids) {
    std::set<std::string> kept;
    for (const auto& id : ids)
        if (auto i = placedIndexOf(id); i && placed_[*i].kind != Kind::picture) kept.insert(id);
    if (kept.empty()) return;
    struct FreedEnd {
        std::size_t index;
        bool start;
        Point at;
    };
    std::vector<FreedEnd> freed;
    // Collected before the edit, while placed_ still has the drawn points; once a held thing is
    // gone, its arrow could no longer be resolved. An arrow with both ends freed gets two entries.
    for (const Placed& entry : placed_) {
        if (entry.kind != Kind::arrow || kept.count(entry.thing)) continue;
        const Thing& arrow = thing(entry.index);
        auto from = BoardCanvas::fromEnd(arrow);
        auto to = BoardCanvas::toEnd(arrow);
        if (from && from->thingID() && kept.count(*from->thingID())) freed.push_back({entry.index, true, entry.a});
        if (to && to->thingID() && kept.count(*to->thingID())) freed.push_back({entry.index, false, entry.b});
    }
    edit("Delete", [&] {
        // The ends are written before anything is removed, because their indices refer to the full
        // list. The thing is read afresh each time, so the second end of an arrow builds on the
        // first.
        for (const FreedEnd& end : freed) {
            Thing arrow = *things_[end.index];
            arrow.fields.set(end.start ? "from" : "to", BoardCanvas::endValue(roundedPoint(end.at)));
            setThing(end.index, std::move(arrow));
        }
        ThingList rest;
        rest.reserve(things_.size());
        for (const auto& thing : things_)
            if (!kept.count(BoardCanvas::thingID(*thing))) rest.push_back(thing);
        things_ = std::move(rest);
    });
}

// Undoes an addition without leaving a redo step. It acts only when the newest undo step lacks the
// id and the canvas has it; the whole step is taken back, including changes made along with the
// addition.
void BoardCanvasState::takeBackAddition(const std::string& id) {
    if (!canWrite_ || unreadable_ || undoSteps_.empty()) return;
    const Step& last = undoSteps_.back();
    for (const auto& thing : last.things)
        if (BoardCanvas::thingID(*thing) == id) return;
    bool present = std::any_of(things_.begin(), things_.end(),
                               [&](const SharedThing& thing) { return BoardCanvas::thingID(*thing) == id; });
    if (!present) return;
    // Must come before pop_back, since last refers to the step being removed.
    ThingList restored = restoreSnapshot(last.things);
    undoSteps_.pop_back();
    things_ = std::move(restored);
    rebuildPlaced();
    markDirty();
    refreshView();
}

// --- Arrangement ----------------------------------------------------------------------------------------

std::vector<std::size_t> BoardCanvasState::moveThings(const std::vector<std::size_t>& indices, double dx, double dy) {
    std::vector<std::size_t> changed;
    for (std::size_t i : indices) {
        if (i >= placed_.size()) continue;
        Thing moved = *things_[placed_[i].index];
        BoardCanvas::moveThing(moved, dx, dy);
        putMoved(i, std::move(moved), changed);
    }
    auto arrows = refreshArrows();
    changed.insert(changed.end(), arrows.begin(), arrows.end());
    return changed;
}

void BoardCanvasState::putMoved(std::size_t i, Thing moved, std::vector<std::size_t>& changed) {
    Placed& entry = placed_[i];
    auto frame = BoardCanvas::frameOfThing(moved);
    setThing(entry.index, std::move(moved));
    // An arrow's points and frame are worked out by refreshArrows, which also reports it. Adding
    // it here would list it twice.
    if (entry.kind == Kind::arrow) return;
    if (frame) entry.frame = *frame;
    changed.push_back(i);
}

// Offsets count from the start list, not from the last call: 5 and then 8 leave the thing 8 away
// from where it began, not 13.
std::vector<std::size_t> BoardCanvasState::moveFromStart(const std::vector<std::size_t>& indices,
                                                         const ThingList& start, double dx, double dy) {
    std::vector<std::size_t> changed;
    for (std::size_t i : indices) {
        if (i >= placed_.size()) continue;
        std::size_t c = placed_[i].index;
        if (c >= start.size() || c >= things_.size()) continue;
        // The same index must still hold the same thing; if the list has changed since the start,
        // the thing is skipped and not overwritten with another one.
        if (BoardCanvas::thingID(*start[c]) != BoardCanvas::thingID(*things_[c])) continue;
        Thing moved = *start[c];
        BoardCanvas::moveThing(moved, dx, dy);
        putMoved(i, std::move(moved), changed);
    }
    auto arrows = refreshArrows();
    changed.insert(changed.end(), arrows.begin(), arrows.end());
    return changed;
}

// Arrows take their frame from their ends and pen lines from their points, so neither can be
// framed directly. placed_ keeps the frame as given while the fields get rounded values, which the
// next rebuildPlaced reads back.
std::vector<std::size_t> BoardCanvasState::setFrame(std::size_t i, const Rect& frame) {
    if (i >= placed_.size() || placed_[i].kind == Kind::arrow || placed_[i].kind == Kind::pen) return {};
    placed_[i].frame = frame;
    Thing thing = *things_[placed_[i].index];
    writeFrame(thing, frame);
    setThing(placed_[i].index, std::move(thing));
    return refreshArrows();
}

std::vector<std::size_t> BoardCanvasState::setArrowEnd(std::size_t i, bool start, const Thing::End& end) {
    if (i >= placed_.size() || placed_[i].kind != Kind::arrow) return {};
    Thing arrow = *things_[placed_[i].index];
    arrow.fields.set(start ? "from" : "to", BoardCanvas::endValue(end));
    setThing(placed_[i].index, std::move(arrow));
    return refreshArrows();
}

void BoardCanvasState::setPenPoints(std::size_t i, const std::vector<Point>& points) {
    if (i >= placed_.size() || placed_[i].kind != Kind::pen) return;
    Thing pen = *things_[placed_[i].index];
    BoardCanvas::setPenPoints(pen, points);
    if (auto frame = BoardCanvas::frameOfThing(pen)) placed_[i].frame = *frame;
    setThing(placed_[i].index, std::move(pen));
}

// Recalculates arrows without a full rebuild, so indices into placed_ stay valid during a drag. An
// arrow whose ends can't be resolved keeps its last points. The search can start after the
// sections because they come first.
std::vector<std::size_t> BoardCanvasState::refreshArrows() {
    std::vector<std::size_t> changed;
    for (std::size_t i = sectionCount(); i < placed_.size(); ++i) {
        Placed& entry = placed_[i];
        if (entry.kind != Kind::arrow) continue;
        auto points = arrowPoints(thing(entry.index));
        if (!points || (points->first == entry.a && points->second == entry.b)) continue;
        entry.a = points->first;
        entry.b = points->second;
        entry.frame = arrowFrame(entry.a, entry.b);
        changed.push_back(i);
    }
    return changed;
}

std::vector<std::size_t> BoardCanvasState::thingsInside(std::size_t i) const {
    std::vector<std::size_t> inside;
    if (i >= placed_.size()) return inside;
    const Rect& outer = placed_[i].frame;
    for (std::size_t j = 0; j < placed_.size(); ++j)
        if (j != i && outer.holds(placed_[j].frame)) inside.push_back(j);
    return inside;
}

// Gives placed_ indices in ascending order, since the set is in id order. Arrows are left out
// because their position follows from their ends.
std::vector<std::size_t> BoardCanvasState::arrangeable(const std::set<std::string>& ids) const {
    std::vector<std::size_t> indices;
    for (const auto& id : ids)
        if (auto i = placedIndexOf(id); i && placed_[*i].kind != Kind::arrow) indices.push_back(*i);
    std::sort(indices.begin(), indices.end());
    return indices;
}

// Moves the listed things, and with each listed section the things inside it. A thing with its own
// entry keeps its own offset, and one inside two listed sections follows the section that comes
// first in placed_.
void BoardCanvasState::applyOffsets(std::vector<Offset> table, const std::string& name) {
    std::erase_if(table, [&](const Offset& offset) { return offset.index >= placed_.size(); });
    std::sort(table.begin(), table.end(), [](const Offset& a, const Offset& b) { return a.index < b.index; });
    std::unordered_set<std::size_t> listed;
    for (const Offset& offset : table) listed.insert(offset.index);
    // The table grows inside the loop, so the count is fixed first and only the original entries
    // bring others along.
    std::size_t own = table.size();
    for (std::size_t k = 0; k < own; ++k) {
        if (placed_[table[k].index].kind != Kind::section) continue;
        for (std::size_t j : thingsInside(table[k].index))
            if (listed.insert(j).second) table.push_back({j, table[k].dx, table[k].dy});
    }
    // Done after the sections are expanded: an entry of 0, 0 must still count as listed, so that a
    // thing meant to stay isn't carried off by its section.
    std::erase_if(table, [](const Offset& offset) { return offset.dx == 0 && offset.dy == 0; });
    if (table.empty()) return;
    edit(name, [&] {
        for (const Offset& offset : table) {
            std::size_t index = placed_[offset.index].index;
            Thing moved = *things_[index];
            BoardCanvas::moveThing(moved, offset.dx, offset.dy);
            setThing(index, std::move(moved));
        }
    });
}

// Lines things up with the box around all of them. For a left alignment of frames at x 10 and 40,
// the offsets are 0 and -30.
void BoardCanvasState::align(const std::set<std::string>& ids, Align how) {
    std::vector<std::size_t> list = arrangeable(ids);
    if (list.size() < 2) return;
    Rect bounds = placed_[list.front()].frame;
    for (std::size_t i : list) bounds = bounds.united(placed_[i].frame);
    std::vector<Offset> table;
    for (std::size_t i : list) {
        const Rect& f = placed_[i].frame;
        switch (how) {
        case Align::left:
            table.push_back({i, bounds.x - f.x, 0});
            break;
        case Align::centre:
            table.push_back({i, centre(bounds).x - centre(f).x, 0});
            break;
        case Align::right:
            table.push_back({i, bounds.maxX() - f.maxX(), 0});
            break;
        case Align::top:
            table.push_back({i, 0, bounds.y - f.y});
            break;
        case Align::middle:
            table.push_back({i, 0, centre(bounds).y - centre(f).y});
            break;
        case Align::bottom:
            table.push_back({i, 0, bounds.maxY() - f.maxY()});
            break;
        }
    }
    // Indexed by the value of how, so the names must stay in the order of Align's values.
    static constexpr std::array<const char*, 6> kNames{"Align Left", "Align Centres", "Align Right",
                                                       "Align Tops", "Align Middles", "Align Bottoms"};
    applyOffsets(std::move(table), kNames[static_cast<std::size_t>(how)]);
}

// Keeps the first and last things where they are and makes the gaps between neighbours equal. For
// x 0, 50 and 200 with widths 40, 20 and 40, the span is 240, the widths add up to 100 and the gap
// is 70, so the middle one moves to 110.
void BoardCanvasState::spaceEvenly(const std::set<std::string>& ids, bool down) {
    std::vector<std::size_t> list = arrangeable(ids);
    if (list.size() < 3) return;
    auto minOf = [&](std::size_t i) { return down ? placed_[i].frame.y : placed_[i].frame.x; };
    auto lengthOf = [&](std::size_t i) { return down ? placed_[i].frame.h : placed_[i].frame.w; };
    std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) { return minOf(a) < minOf(b); });
    double start = minOf(list.front());
    double end = minOf(list.back()) + lengthOf(list.back());
    double total = 0;
    for (std::size_t i : list) total += lengthOf(i);
    // Negative when the things are together longer than the span, in which case they overlap by
    // equal amounts. At least three things are needed, so the divisor is 2 or more.
    double gap = (end - start - total) / static_cast<double>(list.size() - 1);
    double pos = start;
    std::vector<Offset> table;
    for (std::size_t i : list) {
        double shift = pos - minOf(i);
        table.push_back(down ? Offset{i, 0, shift} : Offset{i, shift, 0});
        pos += lengthOf(i) + gap;
    }
    applyOffsets(std::move(table), down ? "Space Evenly Down" : "Space Evenly Across");
}

std::vector<BoardCanvas::Thing> BoardCanvasState::thingsForCopy(const std::set<std::string>& ids) const {
    std::vector<const Placed*> entries;
    for (const Placed& entry : placed_)
        if (entry.kind != Kind::picture && ids.count(entry.thing)) entries.push_back(&entry);
    // placed_ has sections first and arrows last; sorting by index restores the stacking order of
    // things_.
    std::sort(entries.begin(), entries.end(), [](const Placed* a, const Placed* b) { return a->index < b->index; });
    std::vector<Thing> copies;
    copies.reserve(entries.size());
    for (const Placed* entry : entries) {
        Thing copy = thing(entry->index);
        if (entry->kind == Kind::arrow) {
            // The drawn points replace the ends, so a copied arrow doesn't depend on things that
            // may not be copied with it.
            copy.fields.set("from", BoardCanvas::endValue(roundedPoint(entry->a)));
            copy.fields.set("to", BoardCanvas::endValue(roundedPoint(entry->b)));
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

// Gives each copy a new id, since two things with one id couldn't be told apart in placedBy_.
// Pictures and unknown kinds are skipped. The ids come back only if the edit was allowed;
// otherwise the set is empty.
std::set<std::string> BoardCanvasState::insertCopies(const std::vector<Thing>& things, const std::string& name,
                                                     double dx, double dy) {
    ThingList copies;
    std::set<std::string> ids;
    for (const Thing& original : things) {
        auto kind = kindOfThing(original);
        if (!kind || *kind == Kind::picture) continue;
        Thing copy = original;
        std::string id = BoardCanvas::newThingID();
        copy.fields.set("id", JSONValue::string(id));
        BoardCanvas::moveThing(copy, dx, dy);
        ids.insert(std::move(id));
        copies.push_back(std::make_shared<const Thing>(std::move(copy)));
    }
    if (!edit(name, [&] { things_.insert(things_.end(), copies.begin(), copies.end()); })) return {};
    return ids;
}

// --- Hit tests ------------------------------------------------------------------------------------------

std::string BoardCanvasState::sectionTitle(std::size_t i) const {
    std::string text = BoardCanvas::textOfThing(thingOfPlaced(i));
    return text.empty() ? "Section" : text;
}

double BoardCanvasState::labelWidth(std::string_view text) const {
    // Without a measuring function each byte counts as 7 wide, so "Plan" gives 28.
    double width = measures_.labelWidth ? measures_.labelWidth(text) : 7.0 * static_cast<double>(text.size());
    return std::ceil(width);
}

// Dividing by the zoom keeps the label the same size on screen. At zoom 2, a title 120 wide over a
// section 300 wide takes 60 canvas units; over one only 30 wide it is cut to 30, the section's own
// width. The floor of 0.1 keeps the division from blowing up.
BoardCanvas::Rect BoardCanvasState::sectionLabelFrame(std::size_t i, std::optional<double> zoom) const {
    double z = std::max(zoom.value_or(zoom_), 0.1);
    const Rect& f = placed_[i].frame;
    double tw = labelWidth(sectionTitle(i));
    return {f.x, f.y - (kLabelLine + 6) / z, std::min(z * f.w, std::max(80.0, tw)) / z, kLabelLine / z};
}

std::optional<std::string> BoardCanvasState::thingAt(const std::optional<std::string>& passOver, Point at) const {
    // From the end, so the thing drawn latest in the list wins where things overlap.
    for (std::size_t k = placed_.size(); k-- > 0;) {
        const Placed& entry = placed_[k];
        if (entry.kind == Kind::arrow || entry.kind == Kind::pen) continue;
        if (passOver && entry.thing == *passOver) continue;
        // A section answers only on its label, which leaves its inside free for things lying there
        // and for empty canvas.
        Rect target = entry.kind == Kind::section ? sectionLabelFrame(k) : entry.frame;
        if (target.contains(at)) return entry.thing;
    }
    return std::nullopt;
}

// Shortest distance to an arrow or pen line; infinity for other kinds and for a line without
// points, so a nearest-line test passes them over.
double BoardCanvasState::distanceToLine(std::size_t i, Point at) const {
    std::vector<Point> line;
    if (placed_[i].kind == Kind::arrow)
        line = {placed_[i].a, placed_[i].b};
    else if (placed_[i].kind == Kind::pen)
        line = BoardCanvas::penPoints(thingOfPlaced(i));
    if (line.empty()) return std::numeric_limits<double>::infinity();
    auto distance = [](Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y); };
    // Starting from the first point also covers a line of a single point, for which the loop
    // doesn't run.
    double d = distance(at, line.front());
    for (std::size_t k = 1; k < line.size(); ++k) {
        Point p = line[k - 1], q = line[k];
        double lx = q.x - p.x, ly = q.y - p.y;
        double length = lx * lx + ly * ly;
        // How far along the segment the nearest point lies, held between its ends. From (0, 0) to
        // (10, 0) with at at (13, 4), 1.3 becomes 1 and the distance to (10, 0) is 5. A segment of
        // no length uses its own point.
        double t = length == 0 ? 0 : std::clamp(((at.x - p.x) * lx + (at.y - p.y) * ly) / length, 0.0, 1.0);
        d = std::min(d, distance(at, {p.x + t * lx, p.y + t * ly}));
    }
    return d;
}

// Stops at the first entry of another kind, which is right only because rebuildPlaced puts the
// sections first.
std::size_t BoardCanvasState::sectionCount() const {
    std::size_t count = 0;
    while (count < placed_.size() && placed_[count].kind == Kind::section) ++count;
    return count;
}

// Covers what is placed, arrows with their margin included; things that aren't shown don't widen
// it.
std::optional<BoardCanvas::Rect> BoardCanvasState::contentBounds() const {
    if (placed_.empty()) return std::nullopt;
    Rect bounds = placed_.front().frame;
    for (const Placed& entry : placed_) bounds = bounds.united(entry.frame);
    return bounds;
}

} // namespace roza

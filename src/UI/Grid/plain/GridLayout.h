#pragma once

// How the library grid is arranged, as plain values: the order and fit of its cards, the shape of
// one card, and the layout that turns a list of shapes into card rectangles with the queries on it
// (the cards that meet a rectangle, the card an arrow key moves to). The grid canvas, the card view,
// the skeleton and the grid checks all call these same functions; nothing here touches a view.

#include "base/PlaceIterator.h"
#include "library/ItemList.h"
#include "library/LibraryFilter.h"
#include "library/LibraryItem.h"
#include "model/plain/LibraryViewState.h"
#include "model/plain/Route.h"
#include "UI/Grid/plain/GridRect.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace roza {

// The grid's order is the library's: "newest", "oldest", "name"; any other text gives no sort.
using GridSort = LibrarySort;
inline std::optional<GridSort> gridSortFromRaw(std::string_view raw) { return librarySortFromRaw(raw); }

// responsive: each card takes the height of its shape ("masonry"); fixed: every card is a square of
// the column width ("uniform").
enum class GridFit { responsive, fixed };
std::optional<GridFit> gridFitFromRaw(std::string_view raw);
std::string_view rawValue(GridFit fit);

struct GridViewSettings {
    GridSort sort = GridSort::newest;
    GridFit fit = GridFit::responsive;
    int tiles = 5;
    bool operator==(const GridViewSettings&) const = default;
    // The grid's reading of the window's saved view.
    static GridViewSettings of(const LibraryViewState& view);
};

// Eight bytes: the ratio itself for `ratio` (always above 0), the other cases as negative codes, so
// a million items' shapes are 8 MB a list rather than 16.
class CardShape {
public:
    enum class Case { ratio, unknownMedia, link, font, icon };
    static constexpr double kFloorRatio = 0.42;

    // `widthOverHeight` above 0.
    static CardShape ratio(double widthOverHeight) { return CardShape(widthOverHeight); }
    static CardShape unknownMedia() { return CardShape(Case::unknownMedia); }
    static CardShape link() { return CardShape(Case::link); }
    static CardShape font() { return CardShape(Case::font); }
    static CardShape icon() { return CardShape(Case::icon); }

    // The shape an item's card takes: its kind and, for pictures and videos, its pixel size.
    static CardShape forItem(const LibraryItem& item);

    Case kind() const { return value_ > 0 ? Case::ratio : Case(int(-value_)); }
    double value() const { return value_ > 0 ? value_ : 0; } // the ratio of `ratio`; 0 for the others
    bool operator==(const CardShape& other) const { return value_ == other.value_; }

private:
    explicit CardShape(double ratio) : value_(ratio) {}
    explicit CardShape(Case kind) : value_(-double(int(kind))) {}
    double value_;
};
static_assert(sizeof(CardShape) == 8);

// The card shape of every item of a list, by its place. A reading takes its shown items' shapes
// from here rather than from each item, which an order by colour reads all over memory (some 15 ms
// at 100,000 items); a list that shares runs of places with the one before makes again only the
// runs a change touched, the others spread over the drawing pool.
class ItemShapes {
public:
    // `spread`: the drawing threads share the runs of any list (off the main thread, where a wait
    // on them holds no window back).
    const std::vector<CardShape>& of(const ItemList& items, bool spread = false);

private:
    ItemList items_; // the list the shapes were made for, sharing its runs
    std::vector<CardShape> shapes_;
};

// The frames of a layout by place, read as GridRects, in 24 bytes each rather than 32 (8 MB of a million cards): a
// card of the masonry stands in a column, whose left edge and width are the layout's, and an icon in a slot of its
// row, whose left edge is too; each frame keeps its column or slot, its top and its height. The left edges are
// worked out as the layout works them out, so a frame reads back the very rectangle laid.
class GridFrames {
public:
    using value_type = GridRect;
    using size_type = std::size_t;
    class const_iterator : public PlaceIterator<const_iterator, const GridFrames, const GridRect, GridRect> {
    public:
        const_iterator() = default;

    private:
        friend class GridFrames;
        friend PlaceIterator;
        const_iterator(const GridFrames* frames, std::size_t at) : PlaceIterator(frames, at) {}
        static GridRect read(const GridFrames& frames, std::size_t at) { return frames[at]; }
    };
    using iterator = const_iterator;
    // The bytes a frame takes.
    static constexpr std::size_t kBytesEach = 24;

    // The columns' width and the step between icon slots that the frames pushed after it stand in.
    void setSteps(double columnWidth, double iconStep) {
        columnWidth_ = columnWidth;
        iconStep_ = iconStep;
    }
    void pushCard(std::size_t column, double top, double height) {
        kept_.push_back({top, height, std::int64_t(column)});
    }
    void pushIcon(std::size_t slot, double top) { kept_.push_back({top, 64, -std::int64_t(slot) - 1}); }

    GridRect operator[](std::size_t at) const {
        const Kept& kept = kept_[at];
        if (kept.place < 0) return {20 + double(-kept.place - 1) * iconStep_, kept.top, 64, 64};
        return {(columnWidth_ + 16) * double(kept.place) + 16, kept.top, columnWidth_, kept.height};
    }
    GridRect front() const { return (*this)[0]; }
    GridRect back() const { return (*this)[size() - 1]; }
    std::size_t size() const noexcept { return kept_.size(); }
    bool empty() const noexcept { return kept_.empty(); }
    std::size_t capacity() const noexcept { return kept_.capacity(); }
    void reserve(std::size_t count) { kept_.reserve(count); }
    void clear() noexcept { kept_.clear(); }
    // Keeps the first `count` frames (at most as many as there are).
    void truncate(std::size_t count) {
        if (count < kept_.size()) kept_.resize(count);
    }
    // The frames' own bytes, for their pages to be faulted in ahead.
    void* data() noexcept { return kept_.data(); }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size()}; }

    friend bool operator==(const GridFrames& a, const GridFrames& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t at = 0; at < a.size(); ++at)
            if (!(a[at] == b[at])) return false;
        return true;
    }

private:
    struct Kept {
        double top = 0;
        double height = 0;
        std::int64_t place = 0; // the column, or minus one less the icon's slot
    };
    static_assert(sizeof(Kept) == kBytesEach);
    std::vector<Kept> kept_;
    double columnWidth_ = 0;
    double iconStep_ = 0;
};

enum class GridMove { left, right, up, down };

struct GridLayout;

struct GridLayout {
    // The line heights the card faces reserve: "body-emphasis" under a link, "caption" under a font.
    static constexpr double kBodyEmphasisLine = 18;
    static constexpr double kCaptionLine = 14;

    GridFrames frames; // one per shape, in shape order
    double contentHeight = 0;
    int columns = 1;
    double columnWidth = 0;
    int iconColumns = 1;
    double masonryTop = 0;

    // The layout of `shapes` in a canvas `width` wide. `ids` (possibly shorter than the shapes) names
    // the items whose measured width-over-height ratio `measured` may hold.
    static GridLayout make(const std::vector<CardShape>& shapes, const std::vector<std::string>& ids, int tiles,
                           bool fixed, const std::unordered_map<std::string, double>& measured, double width);
    // The same, written into the room of the layout it replaces: a million frames and their bands
    // are some 50 MB, which fresh pages would cost more to fault in than the masonry costs to make.
    static GridLayout make(const std::vector<CardShape>& shapes, const std::vector<std::string>& ids, int tiles,
                           bool fixed, const std::unordered_map<std::string, double>& measured, double width,
                           GridLayout&& replaced);
    // A layout made a part at a time: `begin` sets its columns and icon rows for the shapes,
    // `layOutUntil` lays the frames on from those laid to `until` (or, given `pastBottom`, stops
    // sooner, once every column reaches below it: later frames all start below it), and `finish`
    // gives the bands and the content height. `make` is the three at once; the frames are the same.
    static GridLayout begin(const std::vector<CardShape>& shapes, int tiles, bool fixed, double width,
                            GridLayout&& replaced);
    void layOutUntil(const std::vector<CardShape>& shapes, const std::vector<std::string>& ids,
                     const std::unordered_map<std::string, double>& measured, std::size_t until,
                     std::optional<double> pastBottom = std::nullopt);
    void finish();
    // Whether frames are still to lay or the bands to make (until `finish`).
    bool pending() const { return pending_; }
    // Takes the layout up again for shapes that are those laid out up to `place`, `icons` of them
    // icons, with the same settings: the frames before `place` are kept (back to the last place
    // the column heights were noted at) and the later ones are to be laid again. False, and
    // nothing changed, when the settings differ or the icons take other rows: a new layout is due.
    bool resumeFrom(std::size_t place, std::size_t count, std::size_t icons, int tiles, bool fixed, double width);
    // The places the column heights are noted at, every so many.
    static constexpr std::size_t kNoteEvery = 4096;

    // Masonry columns in an inner width for a tile setting.
    static int columnCount(int tiles, double innerWidth);
    // The tile cap the window's grid uses for a clip view `width` wide: one tile per 236 points, at
    // least 6 with both side panels shut (`roomy`) and 5 otherwise.
    static int responsiveTileCount(double width, bool roomy);

    // Per block of kBandBlock places, the lowest bottom edge of the frames up to its last place and the
    // highest top edge of the frames from its first place on: both grow with the block, so the frames that
    // may meet a band of the canvas are found by two halvings and a look at the frames of two blocks, not at
    // every frame. Kept a block at a time rather than a place, as a place's took 16 bytes a card (16 MB of a
    // million cards). Made by `make`; without them every frame is looked at.
    static constexpr std::size_t kBandBlock = 16;
    static constexpr std::size_t bandBlocks(std::size_t places) { return (places + kBandBlock - 1) / kBandBlock; }
    std::vector<double> bottomsSoFar;
    std::vector<double> topsFromHere;
    static_assert(kNoteEvery % kBandBlock == 0, "a layout taken up again begins at a block's first place");

    // What the layout was begun for and where its laying stands: the settings, the count of
    // shapes and of icons, the icons' columns and spacing, the column heights and icons so far,
    // and those noted at every kNoteEvery-th place.
    struct Run {
        int tiles = 0;
        bool fixed = false;
        double width = -1;
        std::size_t count = 0;
        std::size_t icons = 0;
        double iconStep = 0;
        std::vector<double> heights;
        std::size_t iconsSoFar = 0;
        std::vector<double> notedHeights;
        std::vector<std::size_t> notedIcons;
        // The first place laid again since the bands were last made: those before it are the
        // frames the bands were made for.
        std::size_t laidFrom = 0;
    };
    Run run;

    // The frames that meet the rectangle, edges included, ascending.
    std::vector<std::size_t> indicesNear(const GridRect& rect) const;
    // The frames that share interior with the rectangle, ascending.
    std::vector<std::size_t> indicesHit(const GridRect& rect) const;
    // The position an arrow key moves to from `current`; none when there is no card that way.
    std::optional<std::size_t> neighbour(std::optional<std::size_t> current, GridMove move) const;

private:
    bool pending_ = false;
};

// What a library's first reading brings the grid, made with it off the main thread: the card shape
// of every item and, when the count of cards first shown is known, room for their shapes in order
// and their layout, its pages already touched (a million frames are some 50 MB, whose fresh pages
// cost more than the masonry).
struct FirstGrid {
    ItemShapes shapes;
    std::vector<CardShape> shownRoom; // empty, with room for the cards shown
    GridFrames framesRoom;
    std::vector<double> bandsRoom[2];
    void makeRoom(std::size_t cards);
};

// The item's lower-cased search text: title, tags, board, notes, source, format and read words.
std::string gridSearchText(const LibraryItem& item);
// The items in that order; equal keys keep their list order.
std::vector<LibraryItem> sortGridItems(std::vector<LibraryItem> items, GridSort sort);
// The grid's reference pass: the route's scope, the query's words and the sort.
std::vector<LibraryItem> filterGridItems(const std::vector<LibraryItem>& items, const Route& route,
                                         std::string_view query, GridSort sort,
                                         const std::vector<std::string>& recentIds);

} // namespace roza

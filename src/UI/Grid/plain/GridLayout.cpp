#include "UI/Grid/plain/GridLayout.h"

#include "base/Collator.h"
#include "base/JSONValue.h"
#include "base/PagePrefault.h"
#include "base/Text.h"
#include "base/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace roza {

std::optional<GridFit> gridFitFromRaw(std::string_view raw) {
    if (raw == "masonry") return GridFit::responsive;
    if (raw == "uniform") return GridFit::fixed;
    return std::nullopt;
}

std::string_view rawValue(GridFit fit) { return fit == GridFit::fixed ? "uniform" : "masonry"; }

GridViewSettings GridViewSettings::of(const LibraryViewState& view) {
    GridViewSettings settings;
    settings.sort = view.sort;
    settings.fit = view.layout == LibraryViewState::Fit::uniform ? GridFit::fixed : GridFit::responsive;
    settings.tiles = view.cols;
    return settings;
}

CardShape CardShape::forItem(const LibraryItem& item) {
    if (item.kind == "image" || item.kind == "video") {
        if (item.width > 0 && item.height > 0) {
            double r = double(item.width) / double(item.height);
            return ratio(r <= kFloorRatio ? kFloorRatio : r);
        }
        return unknownMedia();
    }
    if (item.kind == "link") return link();
    if (item.kind == "font") return font();
    if (item.kind == "icon") return icon();
    return unknownMedia();
}

const std::vector<CardShape>& ItemShapes::of(const ItemList& items, bool spread) {
    shapes_.resize(items.size(), CardShape::unknownMedia());
    std::vector<std::size_t> changed;
    for (std::size_t run = items.nextUnsharedChunk(items_, 0); run < items.chunkCount();
         run = items.nextUnsharedChunk(items_, run + 1))
        changed.push_back(run);
    const auto make = [&](std::size_t k) {
        const std::size_t first = changed[k] * ItemList::kChunk;
        const std::size_t end = std::min(items.size(), first + ItemList::kChunk);
        for (std::size_t at = first; at < end; ++at) shapes_[at] = CardShape::forItem(items[at]);
    };
    // Each shape reads its item, wherever it lies: a million of them take some 100 ms on one thread,
    // which the drawing threads share. Fewer runs are shaped on this thread in a few milliseconds,
    // with no wait on drawing threads that a busy machine may keep from running.
    constexpr std::size_t kRunsOnThisThread = 512;
    if (changed.size() > kRunsOnThisThread || (spread && changed.size() > 1))
        ThreadPool::drawing().parallelFor(changed.size(), make);
    else
        for (std::size_t k = 0; k < changed.size(); ++k) make(k);
    items_ = items;
    return shapes_;
}

void FirstGrid::makeRoom(std::size_t cards) {
    // The room is reserved and its pages faulted in on the pool a few MB at a time: written over on
    // this one thread, a million cards' room (some 60 MB) held the first reading 10 ms longer from
    // the window. The pages stay with the room.
    shownRoom.reserve(cards);
    framesRoom.reserve(cards);
    for (std::vector<double>& band : bandsRoom) band.reserve(GridLayout::bandBlocks(cards));
    constexpr std::size_t kSlice = std::size_t(4) << 20;
    std::vector<std::pair<char*, std::size_t>> slices;
    const auto cut = [&](void* start, std::size_t bytes) {
        for (std::size_t at = 0; at < bytes; at += kSlice)
            slices.emplace_back(static_cast<char*>(start) + at, std::min(kSlice, bytes - at));
    };
    cut(shownRoom.data(), cards * sizeof(CardShape));
    cut(framesRoom.data(), cards * GridFrames::kBytesEach);
    for (std::vector<double>& band : bandsRoom) cut(band.data(), GridLayout::bandBlocks(cards) * sizeof(double));
    ThreadPool::userInitiated().parallelFor(slices.size(), [&](std::size_t at) {
        auto [start, bytes] = slices[at];
        if (!populatePages(start, bytes)) std::memset(start, 0, bytes);
    });
}

int GridLayout::columnCount(int tiles, double innerWidth) {
    double fit = std::floor((innerWidth + 16) / 136);
    int byWidth = fit >= 1 ? (fit > 1e6 ? 1000000 : int(fit)) : 1;
    return std::min(byWidth, std::max(tiles, 1));
}

int GridLayout::responsiveTileCount(double width, bool roomy) {
    double t = std::round((width - 32 + 16) / 236); // std::round takes halves away from zero
    int floor = roomy ? 6 : 5;
    if (!(t > floor)) return floor;
    return t > 1e6 ? 1000000 : int(t);
}

GridLayout GridLayout::make(const std::vector<CardShape>& shapes, const std::vector<std::string>& ids, int tiles,
                            bool fixed, const std::unordered_map<std::string, double>& measured, double width) {
    return make(shapes, ids, tiles, fixed, measured, width, GridLayout());
}

GridLayout GridLayout::make(const std::vector<CardShape>& shapes, const std::vector<std::string>& ids, int tiles,
                            bool fixed, const std::unordered_map<std::string, double>& measured, double width,
                            GridLayout&& replaced) {
    const std::size_t count = shapes.size();
    const bool fresh = count > replaced.frames.capacity();
    GridLayout layout = begin(shapes, tiles, fixed, width, std::move(replaced));
    // A list longer than any laid out before writes into fresh pages: a million frames and bands are
    // some 50 MB, whose 12,000 faults, taken one by one as the loop first writes each page, cost the
    // window's thread tens of milliseconds. The pool's threads fault them in ahead of it.
    std::optional<PagePrefault> prefault;
    if (fresh)
        prefault.emplace(
            std::vector<PagePrefault::Range>{{layout.frames.data(), count * GridFrames::kBytesEach},
                                             {layout.bottomsSoFar.data(), bandBlocks(count) * sizeof(double)},
                                             {layout.topsFromHere.data(), bandBlocks(count) * sizeof(double)}});
    layout.layOutUntil(shapes, ids, measured, count);
    layout.finish();
    return layout;
}

GridLayout GridLayout::begin(const std::vector<CardShape>& shapes, int tiles, bool fixed, double width,
                             GridLayout&& replaced) {
    GridLayout layout;
    // The room stays that of the longest list laid out, which a filter comes back to.
    layout.frames = std::move(replaced.frames);
    layout.bottomsSoFar = std::move(replaced.bottomsSoFar);
    layout.topsFromHere = std::move(replaced.topsFromHere);
    layout.run.notedHeights = std::move(replaced.run.notedHeights);
    layout.run.notedIcons = std::move(replaced.run.notedIcons);
    layout.frames.clear();
    layout.bottomsSoFar.clear();
    layout.topsFromHere.clear();
    layout.run.notedHeights.clear();
    layout.run.notedIcons.clear();
    const double W = std::max(width - 32, 0.0);
    const std::size_t count = shapes.size();
    layout.frames.reserve(count);
    layout.bottomsSoFar.reserve(bandBlocks(count));
    layout.topsFromHere.reserve(bandBlocks(count));

    const std::size_t icons = std::size_t(std::count_if(
        shapes.begin(), shapes.end(), [](const CardShape& shape) { return shape.kind() == CardShape::Case::icon; }));
    layout.run.tiles = tiles;
    layout.run.fixed = fixed;
    layout.run.width = width;
    layout.run.count = count;
    layout.run.icons = icons;
    // The icons stand in rows of K above the masonry, X apart.
    layout.iconColumns = 1;
    layout.run.iconStep = 0;
    layout.masonryTop = 16;
    if (icons > 0) {
        const double C = std::max(W - 8, 64.0);
        const int K = std::max(int(std::floor((C + 12) / 76)), 1);
        const double R = double((icons + std::size_t(K) - 1) / std::size_t(K));
        layout.iconColumns = K;
        layout.run.iconStep = (C - (K - 1) * 12) / K + 12;
        layout.masonryTop = R * 64 + 8 + (R - 1) * 12 + 16;
    }
    layout.columns = 1;
    layout.columnWidth = 0;
    if (icons < count) {
        layout.columns = columnCount(tiles, W);
        layout.columnWidth = std::max((W - (layout.columns - 1) * 16) / layout.columns, 0.0);
    }
    layout.frames.setSteps(layout.columnWidth, layout.run.iconStep);
    layout.run.heights.assign(std::size_t(layout.columns), 0.0);
    layout.run.iconsSoFar = 0;
    layout.run.laidFrom = 0;
    layout.pending_ = true;
    return layout;
}

void GridLayout::layOutUntil(const std::vector<CardShape>& shapes, const std::vector<std::string>& ids,
                             const std::unordered_map<std::string, double>& measured, std::size_t until,
                             std::optional<double> pastBottom) {
    until = std::min(until, std::min(run.count, shapes.size()));
    std::size_t i = frames.size();
    if (i >= until) return;
    // The frames are added as they are laid: a layout stopped early past a band writes no more.
    frames.reserve(run.count);
    bottomsSoFar.reserve(bandBlocks(run.count));
    const std::size_t K = std::size_t(iconColumns);
    const double X = run.iconStep;
    const double c = columnWidth;
    const bool fixed = run.fixed;
    std::vector<double>& heights = run.heights;
    std::size_t icon = run.iconsSoFar;
    for (; i < until; ++i) {
        if (i % kNoteEvery == 0) {
            if (run.notedIcons.size() == i / kNoteEvery) {
                run.notedHeights.insert(run.notedHeights.end(), heights.begin(), heights.end());
                run.notedIcons.push_back(icon);
            }
            // Every column reaches below the bottom asked for, and every icon stands: the frames from
            // here on start below it.
            if (pastBottom && icon == run.icons &&
                masonryTop + *std::min_element(heights.begin(), heights.end()) > *pastBottom)
                break;
        }
        const CardShape& shape = shapes[i];
        GridRect frame;
        if (shape.kind() == CardShape::Case::icon) {
            frame = {20 + double(icon % K) * X, 20 + double(icon / K) * 76, 64, 64};
            frames.pushIcon(icon % K, frame.y);
            ++icon;
        } else {
            std::size_t t = 0;
            for (std::size_t j = 1; j < heights.size(); ++j)
                if (heights[j] < heights[t] - 0.5) t = j;
            double h = c;
            if (!fixed) {
                switch (shape.kind()) {
                case CardShape::Case::ratio:
                    h = c / shape.value();
                    break;
                case CardShape::Case::link:
                    h = c / 1.91 + kBodyEmphasisLine + 16;
                    break;
                case CardShape::Case::font:
                    h = kCaptionLine + 16 + 80;
                    break;
                case CardShape::Case::unknownMedia: {
                    h = c / (4.0 / 3.0);
                    if (i < ids.size()) {
                        auto found = measured.find(ids[i]);
                        if (found != measured.end()) h = c / std::max(found->second, CardShape::kFloorRatio);
                    }
                    break;
                }
                case CardShape::Case::icon:
                    break;
                }
            }
            frame = {(c + 16) * double(t) + 16, masonryTop + heights[t], c, h};
            frames.pushCard(t, frame.y, h);
            heights[t] += h + 16;
        }
        // The block's band: the lowest bottom of the frames up to this place, the last of the block so far.
        if (i % kBandBlock == 0)
            bottomsSoFar.push_back(std::max(frame.maxY(), i ? bottomsSoFar.back() : frame.maxY()));
        else
            bottomsSoFar.back() = std::max(bottomsSoFar.back(), frame.maxY());
    }
    run.iconsSoFar = icon;
}

void GridLayout::finish() {
    if (!pending_ || frames.size() < run.count) return;
    const std::size_t count = frames.size();
    // The lowest top from each block on: made anew from the end down to the blocks laid again, and
    // before them only as far as it changes. A block kept has its frames' tops, and once the lowest top
    // from it on is what it was, so is that from each block before it.
    const std::size_t blocks = bandBlocks(count);
    const std::size_t kept = std::min({run.laidFrom / kBandBlock, topsFromHere.size(), blocks});
    topsFromHere.resize(blocks);
    const auto topFrom = [&](std::size_t block) {
        const std::size_t first = block * kBandBlock, end = std::min(count, first + kBandBlock);
        double top = block + 1 < blocks ? topsFromHere[block + 1] : frames[first].minY();
        for (std::size_t i = first; i < end; ++i) top = std::min(top, frames[i].minY());
        return top;
    };
    for (std::size_t block = blocks; block-- > kept;) topsFromHere[block] = topFrom(block);
    for (std::size_t block = kept; block-- > 0;) {
        const double top = topFrom(block);
        if (top == topsFromHere[block]) break;
        topsFromHere[block] = top;
    }
    double bottom = masonryTop;
    if (run.icons < run.count) {
        const double tallest = *std::max_element(run.heights.begin(), run.heights.end());
        bottom = masonryTop + std::max(tallest - 16, 0.0) + 16;
    }
    contentHeight = bottom + 16;
    pending_ = false;
}

bool GridLayout::resumeFrom(std::size_t place, std::size_t count, std::size_t icons, int tiles, bool fixed,
                            double width) {
    if (run.width != width || run.tiles != tiles || run.fixed != fixed) return false;
    // The icons' rows, and whether any card stands below them, decide every frame's place.
    const std::size_t K = std::size_t(iconColumns);
    if ((icons + K - 1) / K != (run.icons + K - 1) / K || (icons < count) != (run.icons < run.count) ||
        (icons > 0) != (run.icons > 0))
        return false;
    place = std::min(place, frames.size());
    if (run.notedIcons.empty()) return false;
    const std::size_t noted = std::min(place / kNoteEvery, run.notedIcons.size() - 1);
    const std::size_t from = noted * kNoteEvery;
    const std::size_t columnCount = run.heights.size();
    run.heights.assign(run.notedHeights.begin() + std::ptrdiff_t(noted * columnCount),
                       run.notedHeights.begin() + std::ptrdiff_t((noted + 1) * columnCount));
    run.iconsSoFar = run.notedIcons[noted];
    // The note at `from` is written again as the frames are laid on from there.
    run.notedHeights.resize(noted * columnCount);
    run.notedIcons.resize(noted);
    frames.truncate(from);
    bottomsSoFar.resize(bandBlocks(from)); // `from` begins a block: a note falls on a block's first place
    run.count = count;
    run.icons = icons;
    run.laidFrom = pending_ ? std::min(run.laidFrom, from) : from;
    pending_ = true;
    return true;
}

namespace {

// The places that may hold frames meeting the band from top to bottom: none before the first block whose
// frames so far reach the top, none from the first block whose frames from there on start below the bottom.
std::pair<std::size_t, std::size_t> placesInBand(const GridLayout& layout, double top, double bottom) {
    const std::size_t n = layout.frames.size();
    const std::size_t blocks = GridLayout::bandBlocks(n);
    if (layout.bottomsSoFar.size() != blocks) return {0, n};
    const auto& bottoms = layout.bottomsSoFar;
    const std::size_t from =
        std::size_t(std::lower_bound(bottoms.begin(), bottoms.end(), top) - bottoms.begin()) * GridLayout::kBandBlock;
    // While laid in part, no band of the tops is made yet: the frames from `from` on are looked at.
    if (layout.pending() || layout.topsFromHere.size() != blocks) return {std::min(from, n), n};
    const auto& tops = layout.topsFromHere;
    const std::size_t to = std::min(n, std::size_t(std::upper_bound(tops.begin(), tops.end(), bottom) - tops.begin()) *
                                           GridLayout::kBandBlock);
    return {std::min(from, n), std::max(std::min(from, n), to)};
}

} // namespace

std::vector<std::size_t> GridLayout::indicesNear(const GridRect& rect) const {
    std::vector<std::size_t> out;
    const auto [from, to] = placesInBand(*this, rect.minY(), rect.maxY());
    for (std::size_t i = from; i < to; ++i) {
        const GridRect& f = frames[i];
        if (f.maxY() >= rect.minY() && f.minY() <= rect.maxY() && f.maxX() >= rect.minX() && f.minX() <= rect.maxX())
            out.push_back(i);
    }
    return out;
}

std::vector<std::size_t> GridLayout::indicesHit(const GridRect& rect) const {
    std::vector<std::size_t> out;
    const auto [from, to] = placesInBand(*this, rect.minY(), rect.maxY());
    for (std::size_t i = from; i < to; ++i)
        if (frames[i].intersects(rect)) out.push_back(i);
    return out;
}

std::optional<std::size_t> GridLayout::neighbour(std::optional<std::size_t> current, GridMove move) const {
    if (frames.empty()) return std::nullopt;
    if (!current || *current >= frames.size()) return std::size_t(0);
    const double cx = frames[*current].midX();
    const double cy = frames[*current].midY();
    std::optional<std::size_t> best;
    double bestScore = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i == *current) continue;
        const double dx = frames[i].midX() - cx;
        const double dy = frames[i].midY() - cy;
        bool candidate = false;
        double score = 0;
        switch (move) {
        case GridMove::left:
            candidate = dx < -4;
            score = std::abs(dx) * 1000 + std::abs(dy);
            break;
        case GridMove::right:
            candidate = dx > 4;
            score = std::abs(dx) * 1000 + std::abs(dy);
            break;
        case GridMove::up:
            candidate = dy < -4;
            score = std::abs(dy) * 1000 + std::abs(dx);
            break;
        case GridMove::down:
            candidate = dy > 4;
            score = std::abs(dy) * 1000 + std::abs(dx);
            break;
        }
        if (!candidate) continue;
        if (!best || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

namespace {

std::string noteText(const JSONValue& note) {
    if (const std::string* text = note.stringValue()) return *text;
    if (note.objectValue()) {
        if (const JSONValue* member = note.valueForKey("text"))
            if (const std::string* text = member->stringValue()) return *text;
    }
    return {};
}

// Of texts or of an item's tags (views into its block).
template <class Texts> std::string joined(const Texts& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ' ';
        out += parts[i];
    }
    return out;
}

bool isPictureVideoOrLink(const LibraryItem& item) {
    return item.kind == "image" || item.kind == "video" || item.kind == "link";
}

} // namespace

std::string gridSearchText(const LibraryItem& item) {
    std::vector<std::string> notes;
    notes.reserve(item.notes.size());
    for (const auto& note : item.notes) notes.push_back(noteText(note));
    std::vector<std::string> parts = {item.title,  joined(item.tags), item.folder.value_or(""), joined(notes),
                                      item.source, item.format,       item.ocr.value_or("")};
    return fullLowercased(joined(parts));
}

std::vector<LibraryItem> sortGridItems(std::vector<LibraryItem> items, GridSort sort) {
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    switch (sort) {
    case GridSort::newest:
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return items[a].addedAt > items[b].addedAt; });
        break;
    case GridSort::oldest:
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return items[a].addedAt < items[b].addedAt; });
        break;
    case GridSort::name: {
        // Titles in the order of the person's language, as the window's own search orders them; opened
        // for each sort, since the language is read from the environment as it stands.
        const Collator collator = Collator::open(Collator::userLocale());
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return collator.compare(items[a].title, items[b].title) < 0;
        });
        break;
    }
    }
    std::vector<LibraryItem> out;
    out.reserve(items.size());
    for (std::size_t i : order) out.push_back(std::move(items[i]));
    return out;
}

std::vector<LibraryItem> filterGridItems(const std::vector<LibraryItem>& items, const Route& route,
                                         std::string_view query, GridSort sort,
                                         const std::vector<std::string>& recentIds) {
    std::vector<std::string> words;
    {
        const std::string lowered = fullLowercased(query);
        std::string piece;
        for (std::size_t at = 0; at < lowered.size();) {
            const Scalar c = decodeUtf8At(lowered, at);
            if (isWhiteSpace(c)) {
                if (!piece.empty()) words.push_back(std::move(piece));
                piece.clear();
            } else {
                appendUtf8(piece, c);
            }
        }
        if (!piece.empty()) words.push_back(std::move(piece));
    }

    std::vector<LibraryItem> scoped;
    switch (route.kind()) {
    case Route::Case::board:
        for (const auto& item : items)
            if (!item.deleted && item.folder && canonicallyEqual(*item.folder, route.name())) scoped.push_back(item);
        break;
    case Route::Case::tag:
        for (const auto& item : items) {
            if (item.deleted) continue;
            if (std::any_of(item.tags.begin(), item.tags.end(),
                            [&](std::string_view tag) { return canonicallyEqual(tag, route.name()); }))
                scoped.push_back(item);
        }
        break;
    case Route::Case::all:
        for (const auto& item : items)
            if (!item.deleted && (!words.empty() || isPictureVideoOrLink(item))) scoped.push_back(item);
        break;
    case Route::Case::unsorted:
        for (const auto& item : items)
            if (!item.deleted && isPictureVideoOrLink(item) && (!item.folder || item.folder->empty()))
                scoped.push_back(item);
        break;
    case Route::Case::recent: {
        std::unordered_map<std::string, const LibraryItem*> live;
        for (const auto& item : items)
            if (!item.deleted) live[item.id] = &item; // the later of two with one id wins
        for (const auto& id : recentIds)
            if (auto found = live.find(id); found != live.end()) scoped.push_back(*found->second);
        break;
    }
    case Route::Case::saved:
        for (const auto& item : items)
            if (item.starred && !item.deleted) scoped.push_back(item);
        break;
    case Route::Case::trash:
        for (const auto& item : items)
            if (item.deleted) scoped.push_back(item);
        break;
    }

    if (!words.empty()) {
        std::vector<LibraryItem> kept;
        for (auto& item : scoped) {
            std::string text;
            bool textMade = false;
            bool passes = true;
            for (const auto& word : words) {
                if (word.front() == '#') {
                    const std::string_view rest = std::string_view(word).substr(1);
                    passes = std::any_of(item.tags.begin(), item.tags.end(),
                                         [&](std::string_view tag) { return bytesContain(fullLowercased(tag), rest); });
                } else {
                    if (!textMade) {
                        text = gridSearchText(item);
                        textMade = true;
                    }
                    passes = bytesContain(text, word);
                }
                if (!passes) break;
            }
            if (passes) kept.push_back(std::move(item));
        }
        scoped = std::move(kept);
    }

    if (route.kind() == Route::Case::recent && sort == GridSort::newest) return scoped;
    return sortGridItems(std::move(scoped), sort);
}

} // namespace roza

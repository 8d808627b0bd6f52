/*
 * Works out what the sidebar shows from the values handed in: counts, board lines, a new board
 * order, names, colours and menu places. Apart from Counter, the rules keep nothing between calls.
 * Counter remembers the last list, one Part for each run of its items and the totals, and brings
 * the totals forward by taking out the old Parts of changed runs and adding their new ones. counts
 * makes a full pass through the same countRun, so both ways follow one definition of what is
 * counted. Counter holds no lock, so calls on one Counter must not overlap.
 */
#include "UI/Sidebar/plain/SidebarRules.h"

#include "base/LetGo.h"
#include "base/Text.h"
#include "base/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace roza {

namespace {

// Indexed by the enum's value in text(), so the names must stand in the order of
// SidebarRowID::Case. A case inserted there without its name here would shift the names after it.
constexpr std::array<std::string_view, 13> kRowCaseNames = {"all",   "unsorted", "recent", "saved", "tags",
                                                            "trash", "askAI",    "board",  "group", "addBoard",
                                                            "tag",   "newTag",   "field"};

// Through a view, which tells texts of another length apart before it reads their bytes.
bool isMedia(const LibraryItem& item) {
    const std::string_view kind = item.kind;
    return kind == "image" || kind == "video" || kind == "link";
}

// White space without the new lines, which only the final trim takes.
bool isSpaceNotNewline(Scalar c) {
    return isWhiteSpace(c) && c != '\n' && c != '\r' && c != 0x0B && c != 0x0C && c != 0x85 && c != 0x2028 &&
           c != 0x2029;
}

// A web address, by its start once spaces are trimmed, in any letter case.
bool isLink(std::string_view text) {
    // New lines are not trimmed here, so a text that begins with one is not taken for a web
    // address and gets the shorter limit.
    const std::string lowered = fullLowercased(trimmedWhere(text, isSpaceNotNewline));
    return lowered.starts_with("http://") || lowered.starts_with("https://");
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A name written as a quoted literal: quotation marks, backslashes and control characters escaped.
std::string quotedLiteral(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // char may be signed; read as unsigned, the UTF-8 bytes from 0x80 up are not mistaken for
        // control characters below 0x20 and pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            // The longest result, for byte 0x7F, is six characters and the closing zero, so it
            // fits.
            char escaped[12];
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

std::string SidebarRowID::text() const {
    const std::string_view caseName = kRowCaseNames[static_cast<std::size_t>(kind)];
    if (kind == Case::board || kind == Case::group || kind == Case::tag)
        return std::string(caseName) + "(" + quotedLiteral(name) + ")";
    return std::string(caseName);
}

SidebarRowID BoardListLine::row() const {
    switch (kind) {
    case Case::board:
        return SidebarRowID::board(name);
    case Case::group:
        return SidebarRowID::group(group.name);
    case Case::addBoard:
        return SidebarRowID::of(SidebarRowID::Case::addBoard);
    // The field kinds share one identity, which stays unique because at most one field is open in
    // the sidebar.
    default:
        return SidebarRowID::of(SidebarRowID::Case::field);
    }
}

// Counts the places from start up to, but not including, end. It writes only to its own Part, so
// several runs can be counted at once on different threads.
SidebarRules::Counter::Part SidebarRules::Counter::countRun(const ItemList& items, std::size_t start, std::size_t end) {
    Part out;
    // Items of one board often come together: the last board's counter is kept at hand, and the
    // names are keyed by the items' own texts until the end.
    std::unordered_map<std::string_view, std::size_t> byBoard;
    const std::string* lastBoard = nullptr;
    // Points into the map. An unordered_map leaves its elements in place when it grows, so the
    // pointer stays good while other boards are added.
    std::size_t* lastCount = nullptr;
    // A library of 100,000 items is far larger than the caches and each item lies on its own: the
    // fields read are asked for a few items ahead, so the memory works while the loop counts.
    constexpr std::size_t kAhead = 12;
    for (std::size_t at = start; at < end; ++at) {
        if (at + kAhead < end) {
            const LibraryItem& ahead = items[at + kAhead];
            // Each field from its first to its last byte (a short text lies inside its string).
            const auto fetch = [](const auto& field) {
                __builtin_prefetch(&field);
                __builtin_prefetch(reinterpret_cast<const char*>(&field + 1) - 1);
            };
            fetch(ahead.kind);
            fetch(ahead.folder);
            fetch(ahead.deleted);
        }
        const LibraryItem& item = items[at];
        if (item.deleted) continue;
        const bool media = isMedia(item);
        // Only media add to all and unsorted, while the board count below takes live items of
        // every kind. Three live items of another kind on board A give all 0 and A 3.
        out.all += media;
        // A media item whose board name is empty counts here and again under the empty name below;
        // one with no board counts only here.
        if (!item.folder || item.folder->empty()) out.unsorted += media;
        if (!item.folder) continue;
        const std::string& board = *item.folder;
        if (!lastBoard || board != *lastBoard) {
            lastCount = &byBoard[board];
            lastBoard = &board;
        }
        ++*lastCount;
    }
    out.boards.reserve(byBoard.size());
    // The names are copied only here, once per board, because the Part outlives the item texts
    // that the keys point into.
    for (const auto& [board, count] : byBoard) out.boards.emplace_back(board, count);
    return out;
}

// Adds a Part to the totals or takes it out again. A Part may be taken out only if that same Part
// was added before: its boards are then sure to be found, and the unsigned counts cannot wrap
// below zero.
void SidebarRules::Counter::take(const Part& part, bool adding) {
    if (adding) {
        totals_.all += part.all;
        totals_.unsorted += part.unsorted;
        for (const auto& [board, count] : part.boards) totals_.boards[board] += count;
        return;
    }
    totals_.all -= part.all;
    totals_.unsorted -= part.unsorted;
    for (const auto& [board, count] : part.boards) {
        auto found = totals_.boards.find(board);
        // A board that falls to zero is erased, so the totals equal those of a fresh count, which
        // has no entries for boards without items.
        if ((found->second -= count) == 0) totals_.boards.erase(found);
    }
}

// Between calls, parts_[i] holds the counts of run i of counted_, and totals_ is the sum of those
// Parts. If a list goes from 10 runs to 8 and only run 3 of the rest differs, the Parts of runs 3,
// 8 and 9 are taken out, then run 3 is counted and added.
const SidebarRules::Counts& SidebarRules::Counter::count(const ItemList& items) {
    const std::size_t runs = items.chunkCount(), before = parts_.size();
    // Sized for the longer of the two lists, so that the Parts of runs the new list no longer has
    // can still be taken out.
    parts_.resize(std::max(runs, before));
    std::vector<std::size_t> fresh; // the runs counted anew
    // The runs shared with the list counted last are passed over without a look at each.
    const auto next = [&](std::size_t run) { return run < runs ? items.nextUnsharedChunk(counted_, run) : run; };
    // Relies on nextUnsharedChunk giving the run count once no unshared run is left; from there
    // the runs beyond the end of a shorter list are visited one by one.
    for (std::size_t run = next(0); run < parts_.size(); run = next(run + 1)) {
        // The old Part must leave the totals here, before the counting below writes over it.
        if (run < before) take(parts_[run], false);
        if (run < runs) fresh.push_back(run);
    }
    const auto countSlice = [&](std::size_t slice) {
        const std::size_t last = std::min(fresh.size(), (slice + 1) * kRunsInSlice);
        for (std::size_t at = slice * kRunsInSlice; at < last; ++at) {
            const std::size_t start = fresh[at] * ItemList::kChunk;
            // Each slice writes to its own places in parts_, which is not resized meanwhile, so
            // the threads need no lock. The shared totals are left to the calling thread.
            parts_[fresh[at]] = countRun(items, start, std::min(items.size(), start + ItemList::kChunk));
        }
    };
    // A whole list of a million items takes some 80 ms on one thread: many runs are counted on the pool.
    const std::size_t slices = (fresh.size() + kRunsInSlice - 1) / kRunsInSlice;
    // The slice count is rounded up: 32 changed runs make one slice and stay on this thread, 33
    // make two and go to the pool. The code after this needs parallelFor to return only when the
    // slices are done.
    if (slices > 1)
        ThreadPool::userInitiated().parallelFor(slices, countSlice);
    else if (slices == 1)
        countSlice(0);
    for (std::size_t run : fresh) take(parts_[run], true);
    // The places past the new end can go only now, as the loop above still needed their Parts.
    parts_.resize(runs);
    // The list counted before may hold the last share of a list a reading has replaced (a million
    // items to free): it is let go on the pool, not on the window's thread that asks for the counts.
    ItemList earlier = std::exchange(counted_, items);
    letGoOnPool(earlier);
    // This is the Counter's own object, which the next count changes in place; a caller that wants
    // to compare old and new must copy it.
    return totals_;
}

SidebarRules::Counts SidebarRules::counts(const ItemList& items) {
    // Takes the whole list as a single run on the calling thread.
    const Counter::Part whole = Counter::countRun(items, 0, items.size());
    Counts out{whole.all, whole.unsorted, {}};
    for (const auto& [board, count] : whole.boards) out.boards.emplace(board, count);
    return out;
}

// This and the next two each make a full pass over the items, so a caller that needs several of
// the figures should call counts once.
std::size_t SidebarRules::mediaCount(const ItemList& items) { return counts(items).all; }

std::size_t SidebarRules::unsortedCount(const ItemList& items) { return counts(items).unsorted; }

std::map<std::string, std::size_t> SidebarRules::boardCounts(const ItemList& items) { return counts(items).boards; }

std::map<std::string, std::size_t> SidebarRules::tagCounts(const ItemList& items) {
    std::map<std::string, std::size_t> counts;
    for (const LibraryItem& item : items)
        if (!item.deleted)
            for (std::string_view tag : item.tags) ++counts[std::string(tag)];
    return counts;
}

std::vector<BoardListLine> SidebarRules::boardLines(const std::vector<std::string>& boards,
                                                    const std::vector<BoardGroup>& groups,
                                                    const std::set<std::string>& folded,
                                                    const std::optional<SidebarEditing>& editing) {
    using C = BoardListLine::Case;
    using E = SidebarEditing::Case;
    // Kind and name must both match, so renaming a board does not open a field on a group with the
    // same name.
    const auto renaming = [&](E kind, const std::string& name) {
        return editing && editing->kind == kind && editing->name == name;
    };
    const auto boardLine = [&](const std::string& name, bool nested) {
        BoardListLine line;
        // A rename swaps only the line's kind; its place, name and nesting stay, so the field
        // opens where the board stood.
        line.kind = renaming(E::renameBoard, name) ? C::renameBoardField : C::board;
        line.name = name;
        line.nested = nested;
        return line;
    };
    std::vector<BoardListLine> lines;
    std::set<std::string> grouped;
    // Folded groups are included, so their boards do not turn up among the ungrouped ones. With
    // boards A, B, C and a folded group G of B and C, the lines are A, G and Add board.
    for (const BoardGroup& group : groups) grouped.insert(group.boards.begin(), group.boards.end());
    for (const std::string& board : boards)
        if (!grouped.contains(board)) lines.push_back(boardLine(board, false));
    if (editing && editing->kind == E::newGroup) lines.push_back({C::groupField, {}, false, {}});
    for (const BoardGroup& group : groups) {
        if (renaming(E::renameGroup, group.name))
            lines.push_back({C::renameGroupField, group.name, false, {}});
        else
            lines.push_back({C::group, group.name, false, group});
        if (folded.contains(group.name)) continue;
        // Follows the group's own list and order without looking into `boards`; a board held by
        // two open groups gets a line under each.
        for (const std::string& board : group.boards) lines.push_back(boardLine(board, true));
    }
    lines.push_back({editing && editing->kind == E::newBoard ? C::newBoardField : C::addBoard, {}, false, {}});
    return lines;
}

std::optional<std::vector<std::string>> SidebarRules::movedBoards(const std::vector<std::string>& order,
                                                                  const std::string& board, const std::string& target,
                                                                  bool after) {
    if (board == target || !listed(order, board) || !listed(order, target)) return std::nullopt;
    // The board is taken out before the target is looked up, so the index needs no correction. In
    // A, B, C, D, moving A after C leaves B, C, D and gives B, C, A, D.
    std::vector<std::string> moved;
    moved.reserve(order.size());
    for (const std::string& name : order)
        if (name != board) moved.push_back(name);
    // The target is sure to be found: it was in the order and is not the board taken out. That
    // makes at + 1 a valid place, at the latest the end.
    auto at = std::find(moved.begin(), moved.end(), target);
    moved.insert(after ? at + 1 : at, board);
    // Moving A before B in A, B, C rebuilds the same order, which is reported as no move.
    if (moved == order) return std::nullopt;
    return moved;
}

DropEdge SidebarRules::dropEdge(double y, double rowHeight) {
    // The exact middle counts as after: in a row 32 high, 15.9 is before and 16 is after.
    return y < rowHeight / 2 ? DropEdge::before : DropEdge::after;
}

std::optional<SidebarRowID> SidebarRules::selectedRow(const Route& route, std::string_view search) {
    using R = Route::Case;
    using S = SidebarRowID::Case;
    // The order of these checks is the rule: a board stays selected during a search, a tag route
    // selects no row, and the remaining routes lose their row once the search holds more than
    // white space.
    if (route.kind() == R::board) return SidebarRowID::board(route.name());
    if (route.kind() == R::tag) return std::nullopt;
    if (!trimmed(search).empty()) return std::nullopt;
    switch (route.kind()) {
    case R::all:
        return SidebarRowID::of(S::all);
    case R::unsorted:
        return SidebarRowID::of(S::unsorted);
    case R::recent:
        return SidebarRowID::of(S::recent);
    case R::saved:
        return SidebarRowID::of(S::saved);
    case R::trash:
        return SidebarRowID::of(S::trash);
    default:
        return std::nullopt;
    }
}

std::string SidebarRules::clipName(std::string_view text) {
    const bool link = isLink(text);
    // Cut at a character boundary: a cut through a flag or an accented letter would save a broken name.
    return clippedScalars(text, link ? kLinkLimit : kNameLimit);
}

std::optional<int> SidebarRules::lettersLeft(std::string_view text) {
    if (isLink(text)) return std::nullopt;
    return lettersLeft(scalarCount(text), kNameLimit);
}

std::optional<int> SidebarRules::lettersLeft(std::size_t count, std::size_t limit) {
    constexpr std::size_t shownFor = 8;
    // Written as a sum because the values are unsigned and limit - shownFor would wrap for a limit
    // under 8. With a limit of 40, 31 typed gives none, 32 gives 8, and 40 gives 0.
    if (count + shownFor < limit) return std::nullopt;
    // Comes before the subtraction, which would wrap for a text past the limit.
    if (count > limit) return 0;
    return static_cast<int>(limit - count);
}

std::optional<std::string> SidebarRules::trimmedName(std::string_view text) {
    std::string name = trimmed(text);
    if (name.empty()) return std::nullopt;
    return name;
}

const std::array<std::string_view, 15>& SidebarRules::boardColorNames() {
    // Static, so the reference handed out stays valid after the call. The order is the one
    // nextBoardColor steps through.
    static constexpr std::array<std::string_view, 15> names = {"red",   "vermilion", "orange",  "brown",  "gold",
                                                               "lime",  "green",     "emerald", "teal",   "ocean",
                                                               "azure", "blue",      "violet",  "purple", "magenta"};
    return names;
}

std::string SidebarRules::boardColorName(const std::optional<std::string>& name) {
    if (!name) return "purple";
    if (*name == "amber") return "gold";
    if (*name == "pink") return "magenta";
    // Both are kept as they are although the cycle lacks them, so nextBoardColor must cope with a
    // colour it cannot find there.
    if (*name == "graphite" || *name == "stone") return *name;
    const auto& cycle = boardColorNames();
    if (std::find(cycle.begin(), cycle.end(), *name) != cycle.end()) return *name;
    return "purple";
}

std::string SidebarRules::nextBoardColor(const std::optional<std::string>& name) {
    const auto& cycle = boardColorNames();
    const std::string read = boardColorName(name);
    const auto found = std::find(cycle.begin(), cycle.end(), read);
    // A colour outside the cycle is treated as the first, so graphite steps to vermilion. The
    // remainder below wraps the last, magenta, round to red, and a missing name reads as purple
    // and steps to magenta.
    const std::size_t at = found == cycle.end() ? 0 : static_cast<std::size_t>(found - cycle.begin());
    return std::string(cycle[(at + 1) % cycle.size()]);
}

// --- menus -----------------------------------------------------------------------------------------------

SidebarRules::MenuPlacement SidebarRules::placeMenu(const MenuBox& anchor, const MenuBox& bounds, double width,
                                                    double height, bool preferBelow) {
    constexpr double margin = 12;
    constexpr double gap = 6;
    const MenuBox inner{bounds.x + margin, bounds.y + margin, bounds.width - 2 * margin, bounds.height - 2 * margin};
    // With bounds from 0 to 600 and a control from 400 to 430, there is 382 above and 152 below. A
    // menu 150 high opens at 436 with preferBelow and at 244 without it.
    const double roomAbove = (anchor.y - gap) - inner.y;
    const double roomBelow = inner.bottom() - (anchor.bottom() + gap);
    // The preferred side wins whenever the menu fits there; otherwise the roomier side is taken,
    // and equal room goes to the preferred one.
    const bool upward =
        preferBelow ? (roomBelow < height && roomBelow < roomAbove) : (roomAbove >= height || roomBelow <= roomAbove);
    MenuPlacement placed;
    placed.upward = upward;
    placed.frame.width = width;
    if (upward) {
        // The room is negative when the control lies too near the edge, hence the floor of 0. The
        // top is worked out from the cut height, so the menu's lower edge stays 6 above the
        // control.
        placed.frame.height = std::min(std::max(roomAbove, 0.0), height);
        placed.frame.y = anchor.y - gap - placed.frame.height;
    } else {
        placed.frame.height = std::min(std::max(roomBelow, 0.0), height);
        placed.frame.y = anchor.bottom() + gap;
    }
    // The right limit is applied last, so a menu wider than the inner bounds keeps its right edge
    // inside and runs over on the left. std::clamp would be undefined there, its low bound being
    // above its high one.
    placed.frame.x = std::min(std::max(anchor.x, inner.x), inner.right() - width);
    const double middle = anchor.x + anchor.width / 2;
    // Aims at the control's middle: a control at 100, 40 wide, under a menu at 100, 200 wide,
    // gives 20 / 200 = 0.1. The zero check avoids a division by zero.
    placed.growX = width == 0 ? 0 : std::clamp((middle - placed.frame.x) / width, 0.0, 1.0);
    return placed;
}

bool SidebarRules::menuJustClosedOn(const MenuBox& anchor, double now, double closedAt, double x, double y) {
    constexpr double guard = 0.4;
    constexpr double slack = 1;
    // Both times must come from the same clock; a gap of exactly 0.4 s is already too long.
    if (now - closedAt >= guard) return false;
    return x >= anchor.x - slack && x <= anchor.right() + slack && y >= anchor.y - slack &&
           y <= anchor.bottom() + slack;
}

std::string SidebarRules::tagDeleteMessage(std::size_t count) {
    // Only exactly one takes the singular; zero falls through to the plural wording.
    if (count == 1) return "It comes off 1 item. The item isn't deleted.";
    return "It comes off " + groupedWhole(static_cast<std::int64_t>(count)) + " items. The items aren't deleted.";
}

std::string SidebarRules::movedMessage(std::size_t count, const std::string& shownBoard) {
    if (count == 1) return "Moved to " + shownBoard;
    return "Moved " + groupedWhole(static_cast<std::int64_t>(count)) + " to " + shownBoard;
}

} // namespace roza

#pragma once

// What leaves the shelf other than by a send: the one object an item stands for when it is dragged
// out or copied, the files its menu shows or looks at, which of its actions can run now, and the
// items a drag out carries with the offsets of their pictures. Pure rules over the shelf's model.

#include "UI/Shelf/plain/ShelfModel.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace roza::ShelfOut {

// The object an item goes out as, the first that applies: its first dragged file, its first web
// address that parses, the picture file the drag's bytes were saved to, its dragged text.
struct Object {
    enum class Kind { file, address, text };
    Kind kind = Kind::file;
    std::string value;
    friend bool operator==(const Object&, const Object&) = default;
};
std::optional<Object> pasteboardObject(const ShelfItem& item);

// The item's file: its first dragged path, else its saved picture; none for a link or a text.
std::optional<std::string> filePath(const ShelfItem& item);
// The staged items' files, in staging order.
std::vector<std::string> filePaths(const ShelfModel& model);
// What a look at the shelf opens: the staged items' files, newest first; when there is none, the
// newest item's first address (when it parses).
std::vector<std::string> lookPaths(const ShelfModel& model);
std::optional<std::string> lookAddress(const ShelfModel& model);

// The shelf is staged and holds something: what the menu's item actions need.
bool holdsStaged(const ShelfModel& model);
// "Clear shelf": something is held and no send is running or just done (a failed one may be cleared).
bool canClear(const ShelfModel& model);
// "Hide shelf" acts unless a send is running or just done.
bool canHide(const ShelfModel& model);

// A drag out of the pile: the items that can go, newest first, each with its picture's offset
// (right and down) from the first's, 4 points per step of the walk and at most 12; and their keys.
struct Travelling {
    struct Leg {
        const ShelfItem* item = nullptr;
        Object object;
        double offset = 0;
    };
    std::vector<Leg> legs;
    std::set<std::string> keys;
};
Travelling travelling(const ShelfModel& model);

} // namespace roza::ShelfOut

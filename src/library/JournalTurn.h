#pragma once

// A thread's journal turn of one library: the library as it was read for change, the items it
// patched and the changes it declared by name, from its first read or patch until it lets go of the
// library line. A save takes the turn to learn what to compare. Turns and the author live in the
// thread itself: only the thread that holds the library's line touches them.

#include "library/Journal.h"
#include "library/Manifest.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace roza::Journal {

struct Turn {
    std::shared_ptr<const Manifest> before; // as read for change, later as last saved in the turn
    std::vector<Declared> declared;
    std::vector<std::pair<ItemList::Node, ItemList::Node>> pairs; // patched items, before and after
    std::shared_ptr<const Manifest> listsBefore;                  // the lists (no items) before the first patch
};

// This thread's turn of the folder; made when missing and `make` is set.
std::shared_ptr<Turn> turn(const std::filesystem::path& folder, bool make);

// What a save compares: the library before (nothing: record a turn line only), the library after
// and what was declared. Taking it empties the turn's declarations, pairs and lists.
struct TakenTurn {
    std::shared_ptr<const Manifest> before;
    std::shared_ptr<const Manifest> after;
    std::vector<Declared> declared;
};
TakenTurn takeTurn(const std::shared_ptr<const Manifest>& saved, const std::filesystem::path& folder);

// Who makes this thread's changes ("window", "panel", "sync", …); nothing clears it.
void setThreadAuthor(std::optional<std::string> author);
// The thread's author, "app" when none was set.
std::string threadAuthor();

// Sets the thread's author for a scope and puts back the one before.
class AuthorScope {
public:
    explicit AuthorScope(std::string author);
    ~AuthorScope();
    AuthorScope(const AuthorScope&) = delete;
    AuthorScope& operator=(const AuthorScope&) = delete;

private:
    std::optional<std::string> previous_;
};

} // namespace roza::Journal
